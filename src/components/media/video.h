#pragma once
// The movie component: an image whose picture is a movie. In overlay mode (the default) the movie
// is drawn over the finished picture at the rectangle PlaceOverlay gives its item; otherwise the
// item hands each frame over and the component copies it into FrameSurface, its picture, so the
// image rules (zoom, rotation, alpha) apply.
#include "components/image.h"
#include "components/mediaplayback.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ruko {

class TVideoItem;

class TRukoVideo final : public TRukoCustomImage
{
  public:
    explicit TRukoVideo(TRukoBaseList* owner) : TRukoCustomImage(owner) {}
    ~TRukoVideo() override;

    // Hands its item over to the fade that stops it.
    TMediaPlayback Playback{TMediaPlayback::TFadeOut::TakesItem};
    TVideoItem* Item = nullptr;
    std::unique_ptr<TDIBX> FrameSurface;
    std::string IdleCommand;
    bool Overlay = true;

    uint8_t GetCompoType() const override { return LT_VIDEO; }
    const std::string& SourceName() const override { return Playback.Source; }
    bool Repeat() const override { return Playback.Repeat; }
    bool AutoScrap() const override { return Playback.AutoScrap; }
    const std::string& OnPlayEnd() const override { return Playback.OnPlayEnd; }
    const std::string& OnIdle() const override { return IdleCommand; }
    bool NeedsOwnLayout() const override { return false; }

    void SetSource(const std::string& s);
    void SetRunState(TRunState r) override;
    TRunState GetRunState() const override { return Playback.RunState; }
    void StartPlayback() override;
    void CabinetEnter() override;
    void CabinetLeave() override;
    int Step() override;
    // Gives the item the part of the movie that shows and where (picture coordinates); hides it
    // when nothing shows or the zoom is not a finite positive number.
    void PlaceOverlay();
    int32_t GetMappedVolume() const { return MappedVolume(Playback.Volume, false); }

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    void AfterLoad() override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    bool Running() const { return !Playback.Paused && !AniPaused; }
    void RemoveItem();
    void StartFadeIn();
    // Width and Height from the movie's size and the zoom (0 × 0 without a movie).
    void SizeToMovie();
    void CopyFrame();
    int32_t GetLength() const;
    void SetRunningFlag(bool& flag, bool value);

    // What a loaded record asks for once the list it came in is the running one.
    struct TLoaded
    {
        std::string Source;
        int32_t Position = 0;
        int32_t Delay = 0;
        TRunState State = TRunState::Stopped;
        bool Paused = false;
    };
    std::unique_ptr<TLoaded> loaded_;
};

} // namespace ruko
