#include "media/videoitem.h"

#include <algorithm>
#include <cstdio>

#include "archive/vrfiles.h"
#include "base/debugreport.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "media/decoder.h"
#include "media/moviedecoder.h"
#include "media/sourcedecoder.h"
#include "media/wavout.h"

namespace ruko {

TVideoManager* VideoMan = nullptr;

namespace {

int64_t FramesToMs(int64_t frames)
{
    return (frames * 1000 + AudioRate / 2) / AudioRate;
}

// A sound that runs out within this much of the picture's end defines the movie's length, and
// loops by itself (seamlessly) when the movie repeats.
constexpr int64_t SoundLengthSlackMs = 100;
// How long pictures may go on after the length a container states.
constexpr int64_t MaxOverrunMs = 2000;

} // namespace

TMovieItem::TMovieItem(TVideoManager& manager, const std::string& name, bool grabFrames)
    : TVideoItem(manager), videos_(manager), grab_(grabFrames)
{
    if (!FileManager) return;
    try {
        decoder_ = std::make_unique<TMovieDecoder>(FileManager->OpenRange(name));
    } catch (const ERukoError& e) {
        // The scenario goes on with a silent item that has already ended.
        std::fprintf(stderr, "%s\n", Cp932ToUtf8(e.what()).c_str());
        if (DebugReporting() && FileManager->Exists(name))
            DebugReport("movie \"" + Cp932ToUtf8(name) + "\" does not decode: " + Cp932ToUtf8(e.what()));
        return;
    }
    length_ = decoder_->LengthMs();
    if (videos_.Mixer) {
        try {
            // A movie without sound (or with sound we cannot decode) runs on the game clock.
            sound_ = videos_.Mixer->AddBuffer(OpenFfmpegDecoder(FileManager->OpenRange(name)));
            soundLength_ = FramesToMs(sound_->StreamSize() / WavBytesPerFrame);
            length_ = std::max(length_, soundLength_);
        } catch (const ERukoError&) {
            sound_ = nullptr;
        }
    }
    // The first frame shows before the movie plays.
    decoder_->ShowAt(0);
    newFrame_ = true;
}

TMovieItem::~TMovieItem()
{
    if (sound_) videos_.Mixer->RemoveBuffer(sound_);
}

bool TMovieItem::SoundLive() const
{
    return sound_ && sound_->Started() && !sound_->IsDone();
}

int64_t TMovieItem::Clock() const
{
    if (SoundLive()) {
        anchorMs_ = FramesToMs(sound_->GetPlayPos() / WavBytesPerFrame);
        anchorTime_ = GameTime;
        return anchorMs_;
    }
    if (!Running()) return anchorMs_;
    return anchorMs_ + std::max<int64_t>(0, int64_t{GameTime} - anchorTime_);
}

int64_t TMovieItem::Length() const
{
    if (!decoder_) return 0;
    // A container that does not tell its length ends where its pictures end.
    if (decoder_->AtEnd()) return std::max({length_, decoder_->EndMs(), soundLength_});
    return length_;
}

bool TMovieItem::Finished(int64_t t) const
{
    if (!decoder_) return true;
    // Containers often state a length that ends before the last picture: the movie goes on until
    // its pictures have ended too, but not for ever behind a damaged stamp.
    if (length_ > 0 && t >= length_ + MaxOverrunMs) return true;
    return t >= length_ && decoder_->AtEnd() && t >= decoder_->EndMs();
}

void TMovieItem::SetLoop(bool loop)
{
    loop_ = loop;
    if (sound_) sound_->Loop = loop && soundLength_ + SoundLengthSlackMs >= length_;
}

void TMovieItem::SetPan(int32_t pan)
{
    pan_ = SetBufferPan(sound_, pan);
}

void TMovieItem::SetVolume(int32_t volume)
{
    volume_ = volume;
    SetBufferVolume(sound_, volume, videos_.Law);
}

int32_t TMovieItem::GetPosition() const
{
    int64_t t = Clock();
    if (!loop_ && Finished(t)) t = Length();
    return static_cast<int32_t>(std::clamp<int64_t>(t, 0, INT32_MAX));
}

void TMovieItem::Restart(int64_t ms)
{
    anchorMs_ = ms;
    anchorTime_ = GameTime;
    if (!sound_) return;
    sound_->SetReadPos(WavMsToBytes(std::min(ms, soundLength_)));
    if (Running() && ms < soundLength_) sound_->Play();
}

void TMovieItem::SetPosition(int32_t ms)
{
    if (!decoder_) return;
    Restart(std::max(ms, 0));
    newFrame_ = true;
}

int32_t TMovieItem::GetLength() const
{
    return static_cast<int32_t>(std::clamp<int64_t>(Length(), 0, INT32_MAX));
}

bool TMovieItem::IsEnd() const
{
    if (!decoder_) return true;
    return !loop_ && started_ && Finished(Clock());
}

bool TMovieItem::IsPlaying() const
{
    return decoder_ && Running() && !IsEnd();
}

void TMovieItem::Play()
{
    if (!decoder_) return;
    const bool resumed = !Running();
    if (resumed) {
        anchorMs_ = Clock();
        anchorTime_ = GameTime;
    }
    started_ = true;
    paused_ = false;
    if (sound_ && anchorMs_ < soundLength_) sound_->Play();
}

void TMovieItem::Pause()
{
    // Paused by its owner: not to be resumed with the others.
    SuspendMark = false;
    if (Running()) {
        anchorMs_ = Clock();
        anchorTime_ = GameTime;
    }
    paused_ = true;
    if (sound_) sound_->Pause();
}

int32_t TMovieItem::GetSourceHeight() const
{
    return decoder_ ? decoder_->Height() : 0;
}

int32_t TMovieItem::GetSourceWidth() const
{
    return decoder_ ? decoder_->Width() : 0;
}

void TMovieItem::Advance()
{
    if (!decoder_) return;
    int64_t t = Clock();
    // A sound that loops by itself wraps the clock before it gets here.
    if (loop_ && started_ && Finished(t)) {
        Restart(0);
        t = 0;
    }
    if (decoder_->ShowAt(t)) newFrame_ = true;
}

bool TMovieItem::NeedPaint()
{
    Advance();
    return newFrame_;
}

void TMovieItem::SetRect(const TRect& dest, const TRect& view)
{
    dest_ = dest;
    view_ = view;
}

const uint32_t* TMovieItem::GetFrame()
{
    if (!decoder_ || !grab_) return nullptr;
    Advance();
    return decoder_->Pixels();
}

const uint32_t* TMovieItem::OverlayFrame(TRect& dest, TRect& view)
{
    if (!decoder_ || grab_ || !visible_ || dest_.IsEmpty() || view_.IsEmpty()) return nullptr;
    dest = dest_;
    view = view_;
    Advance();
    return decoder_->Pixels();
}

TVideoItem* TVideoManager::Add(const std::string& name, bool grabFrames)
{
    return static_cast<TVideoItem*>(Append(std::make_unique<TMovieItem>(*this, name, grabFrames)));
}

void TVideoManager::FrameDoneAll()
{
    for (int i = 0; i < Count(); ++i)
        static_cast<TVideoItem*>(Items(i))->FrameDone();
}

std::vector<TRect> DrawVideoOverlays(uint32_t* pixels, int32_t width, int32_t height)
{
    std::vector<TRect> drawn;
    if (!VideoMan || !pixels) return drawn;
    for (int i = 0; i < VideoMan->Count(); ++i) {
        auto* item = static_cast<TVideoItem*>(VideoMan->Items(i));
        TRect dest, view;
        const uint32_t* frame = item->OverlayFrame(dest, view);
        if (!frame) continue;
        const int32_t sw = item->GetSourceWidth(), sh = item->GetSourceHeight();
        view = IntersectRect(view, TRect(0, 0, sw, sh));
        const TRect area = IntersectRect(dest, TRect(0, 0, width, height));
        if (view.IsEmpty() || area.IsEmpty()) continue;
        // Nearest source pixel of each destination pixel's centre.
        const int64_t dw = dest.Width(), dh = dest.Height();
        for (int32_t y = area.Top; y < area.Bottom; ++y) {
            const int64_t sy = view.Top + ((2 * (y - dest.Top) + 1) * int64_t{view.Height()}) / (2 * dh);
            const uint32_t* src = frame + sy * sw;
            uint32_t* out = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int32_t x = area.Left; x < area.Right; ++x)
                out[x] = src[view.Left + ((2 * (x - dest.Left) + 1) * int64_t{view.Width()}) / (2 * dw)];
        }
        drawn.push_back(area);
    }
    return drawn;
}

} // namespace ruko
