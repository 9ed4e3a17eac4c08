#pragma once
// The movie component: an image whose picture is a movie. In overlay mode (the default) the movie
// is drawn over the finished picture at the rectangle PlaceOverlay gives its item; otherwise the
// item hands each frame over and the component copies it into FrameSurface, its picture, so the
// image rules (zoom, rotation, alpha) apply.
#include "components/image.h"
#include "components/sound.h"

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

    std::string Source;
    uint8_t RunState = 2;
    TVideoItem* Item = nullptr;
    std::unique_ptr<TDIBX> FrameSurface;
    bool RepeatFlag = false;
    bool Paused = false;
    int32_t Volume = 1000;
    int32_t Balance = 0;
    std::unique_ptr<TRukoMixer> Fade;
    int32_t Delay = 0;
    int32_t Position = 0;
    bool AutoScrapFlag = false;
    std::string PlayEndCommand;
    std::string IdleCommand;
    bool RewindOnLoad = false;
    bool MuteOnLoad = false;
    bool Overlay = true;

    uint8_t GetCompoType() const override { return LT_VIDEO; }
    const std::string& SourceName() const override { return Source; }
    bool Repeat() const override { return RepeatFlag; }
    bool AutoScrap() const override { return AutoScrapFlag; }
    const std::string& OnPlayEnd() const override { return PlayEndCommand; }
    const std::string& OnIdle() const override { return IdleCommand; }
    bool NeedsOwnLayout() const override { return false; }

    void SetSource(const std::string& s);
    void SetRunState(int r) override;
    int GetRunState() const override { return RunState; }
    void StartPlayback() override;
    void CabinetEnter() override;
    void CabinetLeave() override;
    int Step() override;
    // Gives the item the part of the movie that shows and where (picture coordinates); hides it
    // when nothing shows or the zoom is not a finite positive number.
    void PlaceOverlay();
    int32_t GetMappedVolume() const { return MappedVolume(Volume, false); }

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    void AfterLoad() override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    bool Running() const { return !Paused && !AniPaused; }
    void RemoveItem();
    void DropFade();
    void StartFadeIn();
    // Width and Height from the movie's size and the zoom (0 × 0 without a movie).
    void SizeToMovie();
    void CopyFrame();
    int32_t GetLength() const;
    void SetRunningFlag(bool& flag, bool value);

    bool ended_ = false; // the end was reported
    // What a loaded record asks for once the list it came in is the running one.
    struct TLoaded
    {
        std::string Source;
        int32_t Position = 0;
        int32_t Delay = 0;
        uint8_t State = 2;
        bool Paused = false;
    };
    std::unique_ptr<TLoaded> loaded_;
};

} // namespace ruko
