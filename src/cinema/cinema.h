#pragma once
// The cinema component (LT_CINEMA): plays a film. A film with transitions, tracks on the other
// base window or a background colour plays in the cinema's own nested component list (`Inner`),
// whose picture the cinema copies onto its base window; any other film makes its components in
// the cinema's list, as its children.
#include "cinema/filmmanager.h"
#include "components/component.h"
#include "components/mediaplayback.h"

#include <memory>
#include <string>

namespace ruko {

class TRukoCinema final : public TRukoControl
{
  public:
    explicit TRukoCinema(TRukoBaseList* owner);
    ~TRukoCinema() override;

    // Declared before Film: the film's tracks free their components in it first.
    std::unique_ptr<TRukoBaseList> Inner;
    std::unique_ptr<TFilmManager> Film;
    // A film has no media item of its own: no run-state and no fades.
    TMediaPlayback Playback{TMediaPlayback::TFadeOut::KeepsItem};
    int32_t Time = 0; // ms
    std::string IdleCommand;
    int32_t Countdown = 0;
    int32_t Fps = 60;

    uint8_t GetCompoType() const override { return LT_CINEMA; }
    bool IsPaused() const override { return Playback.Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }
    const std::string& OnPlayEnd() const override { return Playback.OnPlayEnd; }
    bool AutoScrap() const override { return Playback.AutoScrap; }
    bool Repeat() const override { return Playback.Repeat; }
    // True when the film plays in `Inner`.
    bool PlaysInner() const { return Film && Film->BaseList == Inner.get(); }

    void SetSource(const std::string& name);
    void SetVolume(int32_t v);
    int Step() override;
    void Paint(TCustomDIBX& surface) override;
    TRukoControl* HitTest(int32_t x, int32_t y, uint32_t acceptedMask) override;
    // The pointer goes on into `Inner`, in its coordinates, before the cinema's own events.
    void LButtonDown(int32_t x, int32_t y) override;
    void LButtonUp(int32_t x, int32_t y) override;
    void RButtonDown(int32_t x, int32_t y) override;
    void RButtonUp(int32_t x, int32_t y) override;
    void MouseMove(int32_t x, int32_t y) override;
    void MouseLeave(TRukoControl* next) override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // Steps `Inner` and reports what changed in it to the cinema's base window.
    void StepInner();
    void SetIndex(int32_t frame);
    enum class TPointer
    {
        Move,
        LeftDown,
        RightDown,
        Up,
    };
    // Hands the pointer, moved into `Inner`'s coordinates, to `Inner` when the film plays there.
    void PassToInner(TPointer what, int32_t x, int32_t y);
};

class TComponentKinds;
// Gives LT_CINEMA its class (cinemakinds.cpp).
void RegisterCinemaKinds(TComponentKinds& kinds);

} // namespace ruko
