/*
 * Plays a film onto a control as that control's motion. The constructor puts the film in motion
 * playing with the control as its target. Step advances a millisecond clock, turns it into a film
 * frame, wraps or ends at the film's length, and applies the frame only when it changes or must be
 * redrawn. Countdown starts at 2, so the first Step captures the origin and base priority and
 * forces the frame, and time does not advance during the first two steps. PlayShared instead lets
 * one film serve many controls, each with its own remembered state.
 */
#include "cinema/motion.h"

#include "archive/vrfiles.h"
#include "base/fileio.h"
#include "base/numbers.h"

#include <cmath>

namespace ruko {

namespace {

constexpr double MsPerFilmFrame = 16.666666666666668;

} // namespace

TFilmMotion::TFilmMotion(TRukoControl& control) : Film(std::make_unique<TFilmManager>())
{
    Film->MotionPlaying = true;
    Film->Target = &control;
    Film->BaseList = control.Owner;
}

void TFilmMotion::Restart()
{
    // Countdown back to 2 makes the next Step capture the origin and priority again.
    Time = 0;
    Countdown = 2;
    EndedFlag = false;
}

void TFilmMotion::SetTime(int32_t ms)
{
    Time = ms;
    // Clearing the end flag lets the next Step compute a frame from the new time.
    EndedFlag = false;
}

bool TFilmMotion::Step(TRukoControl& control, int32_t elapsedMs)
{
    // A script moved the control: a relative motion moves with it; every motion applies its
    // frame again, since the move cleared the position the motion had written.
    bool force = false;
    // Moves are only looked for after the first two steps, once seenLeft_ and seenTop_ hold a real
    // position.
    if (Countdown <= 0 && (control.Left != seenLeft_ || control.Top != seenTop_)) {
        if (Film->Relative) {
            Film->MotionOrigin = {control.Left, control.Top};
            EndedFlag = false;
        }
        force = true;
    }
    seenLeft_ = control.Left;
    seenTop_ = control.Top;
    if (EndedFlag) {
        if (force) Film->SetFrame(Frame);
        return false;
    }
    if (Countdown == 2) {
        Film->MotionOrigin = Film->Relative ? TFilmPoint{control.Left, control.Top} : TFilmPoint{};
        Film->BasePriority = control.Priority;
    }
    // While Countdown is still 1 or 2, the step shows the frame at the current Time without adding
    // elapsed time.
    if (Countdown < 1) Time = ClampToInt32(int64_t{Time} + elapsedMs);
    Frame = SaturateToInt32(std::nearbyint(Time / MsPerFilmFrame));
    const int32_t count = Film->Length;
    bool ended = false;
    if (Frame >= count) {
        if (control.Repeat()) {
            // Repeating wraps the frame and adds LoopStart, capped at the last frame: length 60,
            // LoopStart 10, frame 65 gives 5 + 10 = 15.
            Frame = count > 0
                        ? int32_t(std::min<int64_t>(int64_t{Frame} % count + Film->LoopStart, count - 1))
                        : 0;
            // Time is reset to match the wrapped frame (15 gives 250 ms), so the clock continues
            // from there.
            Time = SaturateToInt32(std::nearbyint(Frame * MsPerFilmFrame));
        } else {
            Frame = count - 1;
            EndedFlag = true;
            // Only this step reports the end; later steps return false from the EndedFlag branch.
            ended = true;
        }
    }
    if (Countdown == 2 || Frame != Film->CurrentFrame || force) Film->SetFrame(Frame);
    if (Countdown > 0) --Countdown;
    return ended;
}

bool TFilmMotion::PlayShared(TRukoControl& control, int32_t ms, TSharedState& state)
{
    const int32_t count = Film->Length;
    // The frame comes from the caller's clock, and a frame past the end reports true without
    // applying anything.
    const int32_t frame = SaturateToInt32(std::nearbyint(ms / MsPerFilmFrame));
    if (frame >= count) return true;
    const TFilmPoint origin = Film->Relative ? TFilmPoint{control.Left, control.Top} : TFilmPoint{};
    // A negative state frame marks this control's first call, so its priority is captured once.
    if (state.Frame < 0) state.BasePriority = control.Priority;
    // Each control remembers what it was given: another control playing the same frame does not
    // stand for this one.
    if (frame == state.Frame && origin.X == state.OriginX && origin.Y == state.OriginY) return false;
    // The film is retargeted on every call because the same film plays onto several controls.
    Film->Target = &control;
    Film->BaseList = control.Owner;
    Film->MotionOrigin = origin;
    Film->BasePriority = state.BasePriority;
    Film->SetFrame(frame);
    state.Frame = frame;
    state.OriginX = origin.X;
    state.OriginY = origin.Y;
    return false;
}

std::unique_ptr<TRukoMotion> MakeFilmMotion(TRukoControl& control, const std::string& file)
{
    // Existence is checked in the archive when a FileManager exists, else on the host; errors from
    // loading propagate to the caller.
    if (FileManager ? !FileManager->Exists(file) : !HostFileExists(file)) return nullptr;
    auto motion = std::make_unique<TFilmMotion>(control);
    motion->Film->LoadFromFile(file);
    return motion;
}

} // namespace ruko
