#pragma once
// The sound component. A sound names a game file; the run-state request (SetRunState) makes its
// media item through the manager its extension chooses, plays it, fades it in or out, and stops
// it. Volumes: `Volume` 0..1000 as the script sees it, mapped to attenuations in hundredths of a
// decibel (MappedVolume).
#include "components/component.h"
#include "components/mediaplayback.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ruko {

class TMediaManager;

class TRukoSound final : public TRukoComponent
{
  public:
    explicit TRukoSound(TRukoBaseList* owner) : TRukoComponent(owner) {}
    ~TRukoSound() override;

    // Keeps its item while fading out; gives its name up instead.
    TMediaPlayback Playback{TMediaPlayback::TFadeOut::KeepsItem};
    TDMediaItem* Item = nullptr;
    int32_t RepeatPos = 0;
    // A CD track asked to play: there is no CD audio, so it ends at the next step.
    bool TrackSkipped = false;
    bool AniPaused = false;

    uint8_t GetCompoType() const override { return LT_SOUND; }
    void SetSource(const std::string& s);
    void SetRunState(TRunState r) override;
    TRunState GetRunState() const override { return Playback.RunState; }
    void StartPlayback() override;
    int Step() override;
    int32_t GetMappedVolume() const;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    void AfterLoad() override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    void RemoveItem();
    void ApplyPause();
    void StartFadeIn();
    int32_t GetLength() const;

    // What a loaded record asks for once the list it came in is the running one.
    struct TLoaded
    {
        std::string Source;
        int32_t Position = 0;
        int32_t Delay = 0;
        TRunState State = TRunState::Stopped;
        bool Paused = false, AniPaused = false, Ended = false;
    };
    std::unique_ptr<TLoaded> loaded_;
};

// The manager that plays `source` by its extension (lower case): ".mid", ".sgt" MIDI; ".wma",
// ".asf", ".wmv" Windows Media; ".ogg", ".wav" Ogg; none for anything else (also "CD_" tracks).
TMediaManager* ManagerForSource(TComponentHost& host, const std::string& source);

} // namespace ruko
