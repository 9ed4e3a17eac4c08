#pragma once
// What sound, movie and cinema share in playing: the file, the run-state, the volume fades of the
// media item, repeat, the end reported once, and auto-scrap, under the names of the properties
// that read and write them. The kinds differ in two places: a movie's fade-out takes its item
// over (the item goes when the fade ends: TFadeOut::TakesItem), while a sound keeps its item and
// gives its name up (SCRAP_…) when it starts fading out, so a new sound of that name can start.
#include "components/component.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ruko {

class TDMediaItem;

// The fade of one media item (not owned). Step answers true when the fade has finished.
class TRukoMixer
{
  public:
    TRukoMixer(TDMediaItem& item, int32_t to, int32_t duration) : To(to), Item(&item), Duration(duration) {}
    virtual ~TRukoMixer() = default;
    virtual bool Step() { return false; }
    virtual bool IsFadeOut() const { return false; }
    // The volume now: falling fades (and rising ones of MIDI items) move over the whole span;
    // rising ones of other items start halfway, where they become audible.
    int32_t Current() const;

    int32_t StartTime = 0;
    int32_t From = 0;
    int32_t To;
    TDMediaItem* Item;
    int32_t Duration;
    bool Started = false;

  protected:
    int64_t Elapsed() const;
    bool Over() const;
};

// Starts its item silent and raises it to `To`.
class TRukoMixerFadein final : public TRukoMixer
{
  public:
    using TRukoMixer::TRukoMixer;
    bool Step() override;
};

// Lowers its item from its volume to silence.
class TRukoMixerFadeout final : public TRukoMixer
{
  public:
    TRukoMixerFadeout(TDMediaItem& item, int32_t duration) : TRukoMixer(item, -10000, duration) {}
    bool Step() override;
    bool IsFadeOut() const override { return true; }
};

// `Volume` as an attenuation: a MIDI item's spans the whole scale, every other item's the upper
// half (silent at 0).
int32_t MappedVolume(int32_t volume, bool midi);

class TMediaPlayback
{
  public:
    // How a fade-out holds the item it stops (the first hook).
    enum class TFadeOut : uint8_t
    {
        KeepsItem, // the kind keeps its item and removes it when the component goes
        TakesItem, // the fade takes the item over and removes it when it ends or is dropped
    };
    explicit TMediaPlayback(TFadeOut fadeOut) : fadeOut_(fadeOut) {}
    ~TMediaPlayback();
    TMediaPlayback(const TMediaPlayback&) = delete;
    TMediaPlayback& operator=(const TMediaPlayback&) = delete;

    std::string Source;
    TRunState RunState = TRunState::Stopped;
    bool Repeat = false;
    bool AutoScrap = false;
    std::string OnPlayEnd;
    bool Ended = false; // the end has been reported
    bool Paused = false;
    int32_t Volume = 1000;
    int32_t Balance = 0;
    int32_t Delay = 0; // the fade time (ms)
    int32_t Position = 0;
    bool RewindOnLoad = false;
    bool MuteOnLoad = false;
    std::unique_ptr<TRukoMixer> Fade;

    // What reaching the end asks of the component.
    enum class TEnd : uint8_t
    {
        None,   // reported already
        Scrap,  // auto-scrap: the component goes
        Report, // the end handler runs
    };
    // The medium is at its end and does not repeat: reported once per end.
    TEnd ReachEnd();

    // Fades `item` in to `volume` over Delay.
    void StartFadeIn(TDMediaItem& item, int32_t volume);
    // Fades `item` out over Delay and rewinds; with TakesItem the kind forgets the item.
    void StartFadeOut(TDMediaItem& item);
    // Steps the fade: true when a fade-out has just finished, so the component goes.
    bool StepFade();
    // Drops the fade; a fade-out holding its item removes it.
    void DropFade();
    // Drops a fade-in only: a fade-out goes on with the item it holds.
    void DropFadeIn();

  private:
    TFadeOut fadeOut_;
};

} // namespace ruko
