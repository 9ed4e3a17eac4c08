/*
 * Implements the volume fades and the playback state the media components share. A fade is stepped
 * once per frame against GameTime. Its first step records the start time and starting volume, and
 * later steps set the item's volume from Current until Over. TMediaPlayback owns at most one fade,
 * and DropFade removes the item of a fade-out when its kind hands items to the fade.
 */
#include "components/mediaplayback.h"

#include <algorithm>

#include "base/globals.h"
#include "media/mediaitem.h"

namespace ruko {

// --- fades -------------------------------------------------------------------------------------

int64_t TRukoMixer::Elapsed() const
{
    return int64_t{GameTime} - StartTime;
}

bool TRukoMixer::Over() const
{
    // Compared unsigned, so a clock that went back counts as over; a fade without time is over.
    return Duration <= 0 || static_cast<uint32_t>(Elapsed()) >= static_cast<uint32_t>(Duration);
}

int32_t TRukoMixer::Current() const
{
    if (Over()) return To;
    const int64_t e = Elapsed();
    const bool midi = Item->IsMidi();
    // Span is half the difference except for MIDI items, and a rising non-MIDI fade adds it once
    // as an offset. From -10000 to 0 over 1000 ms, that fade starts at -5000 and is at -2500 at
    // 500 ms.
    const int64_t span = midi ? int64_t{To} - From : (int64_t{To} - From) / 2;
    if (From > To || midi) return static_cast<int32_t>(From + e * span / Duration);
    return static_cast<int32_t>(From + span + e * span / Duration);
}

bool TRukoMixerFadein::Step()
{
    if (!Started) {
        Started = true;
        // A fade-in always starts from silence, whatever volume the item had.
        From = -10000;
        StartTime = GameTime;
        // With no fade time the item plays at the target volume, and the fade reports finished on
        // its first step.
        if (Duration <= 0) {
            Item->SetVolume(To);
            Item->Play();
            return true;
        }
        Item->SetVolume(-10000);
        Item->Play();
        return false;
    }
    if (!Over()) {
        Item->SetVolume(Current());
        return false;
    }
    Item->SetVolume(To);
    return true;
}

bool TRukoMixerFadeout::Step()
{
    if (!Started) {
        Started = true;
        // A fade-out starts from the item's present volume. With no duration it finishes on its
        // first step without changing the volume.
        From = Item->GetVolume();
        To = -10000;
        StartTime = GameTime;
        return Duration <= 0;
    }
    if (Over()) return true;
    Item->SetVolume(Current());
    return false;
}

int32_t MappedVolume(int32_t volume, bool midi)
{
    // MIDI maps 0..1000 linearly to -10000..0, so 500 becomes -5000. For other items 500 becomes
    // -2500, 1 becomes -4995, 0 or less becomes -10000 and anything over 1000 becomes 0.
    if (midi) return std::clamp(volume, 0, 1000) * 10 - 10000;
    if (volume <= 0) return -10000;
    if (volume > 1000) return 0;
    return 5 * volume - 5000;
}

// --- playback ----------------------------------------------------------------------------------

TMediaPlayback::~TMediaPlayback()
{
    DropFade();
}

TMediaPlayback::TEnd TMediaPlayback::ReachEnd()
{
    // Once per end: the item goes on reporting it.
    if (Ended) return TEnd::None;
    Ended = true;
    return AutoScrap ? TEnd::Scrap : TEnd::Report;
}

void TMediaPlayback::StartFadeIn(TDMediaItem& item, int32_t volume)
{
    Fade = std::make_unique<TRukoMixerFadein>(item, volume, Delay);
}

void TMediaPlayback::StartFadeOut(TDMediaItem& item)
{
    Fade = std::make_unique<TRukoMixerFadeout>(item, Delay);
    Position = 0;
}

bool TMediaPlayback::StepFade()
{
    if (!Fade || !Fade->Step()) return false;
    const bool out = Fade->IsFadeOut();
    // The fade is dropped before answering, so with TakesItem a finished fade-out's item is
    // removed, and the next StepFade does nothing.
    DropFade();
    return out;
}

void TMediaPlayback::DropFade()
{
    // Fade is emptied before the item is removed; the moved-out fade is destroyed when this
    // function returns.
    std::unique_ptr<TRukoMixer> fade = std::move(Fade);
    if (fade && fade->IsFadeOut() && fadeOut_ == TFadeOut::TakesItem) fade->Item->Manager.Remove(fade->Item);
}

void TMediaPlayback::DropFadeIn()
{
    if (Fade && !Fade->IsFadeOut()) Fade.reset();
}

} // namespace ruko
