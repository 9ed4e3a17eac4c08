#pragma once
// The motion of a control: a film played onto it (motion playing), its clock and its end.
#include "cinema/filmmanager.h"
#include "components/component.h"

#include <memory>
#include <string>

namespace ruko {

class TFilmMotion final : public TRukoMotion
{
  public:
    explicit TFilmMotion(TRukoControl& control);

    std::unique_ptr<TFilmManager> Film;
    int32_t Time = 0; // ms
    int32_t Countdown = 2;
    int32_t Frame = 0;
    bool EndedFlag = false;

    bool Step(TRukoControl& control, int32_t elapsedMs) override;
    void Restart() override;
    bool Ended() const override { return EndedFlag; }
    void SetTime(int32_t ms) override;
    int32_t FrameCount() const override { return Film->Length; }
    bool PlayShared(TRukoControl& control, int32_t ms, TSharedState& state) override;

  private:
    // The control's place at the previous step: a difference is a move by a script.
    int32_t seenLeft_ = 0, seenTop_ = 0;
};

// The motion factory the shell installs: the film `file` played onto `control`; none when the
// file is not found. A damaged film raises.
std::unique_ptr<TRukoMotion> MakeFilmMotion(TRukoControl& control, const std::string& file);

} // namespace ruko
