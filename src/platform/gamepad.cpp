/*
 * Turns stick and d-pad state into whole-point pointer moves. SetStick and SetPad only store
 * input. Step, given the elapsed time, combines both into a direction clamped to -1..1 per axis.
 * It scales that by a speed rising linearly from SlowSpeed to FastSpeed over AccelerateMs of
 * continuous movement, and carries fractions between calls. Stopping resets the hold time and the
 * carry.
 */
#include "platform/gamepad.h"

#include <algorithm>
#include <cmath>

namespace ruko {
namespace {

// The deflection past the dead zone, -1..1, squared (keeping its sign) for fine control near
// the centre.
double Deflection(int axis)
{
    const int magnitude = std::abs(axis);
    if (magnitude <= TGamepadPointer::DeadZone) return 0;
    double d = std::min(1.0, static_cast<double>(magnitude - TGamepadPointer::DeadZone) /
                                 (32767 - TGamepadPointer::DeadZone));
    // An axis of about 20383 lies halfway between DeadZone and 32767, giving about 0.5, which is
    // returned as about 0.25.
    return axis < 0 ? -d * d : d * d;
}

} // namespace

void TGamepadPointer::SetStick(int x, int y)
{
    stickX_ = x;
    stickY_ = y;
}

void TGamepadPointer::SetPad(bool left, bool right, bool up, bool down)
{
    left_ = left;
    right_ = right;
    up_ = up;
    down_ = down;
}

bool TGamepadPointer::Moving() const
{
    // Opposite d-pad directions held together cancel out, as they do in Step.
    return Deflection(stickX_) != 0 || Deflection(stickY_) != 0 || left_ != right_ || up_ != down_;
}

void TGamepadPointer::Step(int64_t ms, int& dx, int& dy)
{
    dx = dy = 0;
    if (!Moving()) {
        heldMs_ = 0;
        carryX_ = carryY_ = 0;
        return;
    }
    ms = std::clamp<int64_t>(ms, 0, 250); // a stall does not throw the pointer across the screen
    double x = Deflection(stickX_) + (right_ ? 1 : 0) - (left_ ? 1 : 0);
    double y = Deflection(stickY_) + (down_ ? 1 : 0) - (up_ ? 1 : 0);
    x = std::clamp(x, -1.0, 1.0);
    y = std::clamp(y, -1.0, 1.0);
    heldMs_ = std::min(heldMs_ + ms, AccelerateMs);
    // After 500 ms held, the speed is 150 + 750 * 0.5 = 525 points per second.
    const double speed = SlowSpeed + (FastSpeed - SlowSpeed) * static_cast<double>(heldMs_) / AccelerateMs;
    carryX_ += x * speed * static_cast<double>(ms) / 1000;
    carryY_ += y * speed * static_cast<double>(ms) / 1000;
    // trunc rounds toward zero, so a carry of -1.7 moves -1 and keeps -0.7 for the next step.
    dx = static_cast<int>(std::trunc(carryX_));
    dy = static_cast<int>(std::trunc(carryY_));
    carryX_ -= dx;
    carryY_ -= dy;
}

} // namespace ruko
