#pragma once
// The pointer a game controller moves: the left stick's deflection (past a dead zone) or the
// d-pad sets a speed that grows while the stick is held, so small moves stay precise and long
// ones are quick. Pure arithmetic on the back end's clock.
#include <cstdint>

namespace ruko {

class TGamepadPointer
{
  public:
    // Stick axes as SDL gives them, -32768..32767 (y grows downwards).
    void SetStick(int x, int y);
    // D-pad directions held.
    void SetPad(bool left, bool right, bool up, bool down);
    bool Moving() const;
    // Advances `ms` milliseconds: the whole points to move by (fractions carry over).
    void Step(int64_t ms, int& dx, int& dy);

    static constexpr int DeadZone = 8000;
    static constexpr double SlowSpeed = 150; // points per second at full deflection, at first
    static constexpr double FastSpeed = 900; // ... after AccelerateMs held
    static constexpr int64_t AccelerateMs = 1000;

  private:
    int stickX_ = 0, stickY_ = 0;
    bool left_ = false, right_ = false, up_ = false, down_ = false;
    int64_t heldMs_ = 0;
    double carryX_ = 0, carryY_ = 0;
};

} // namespace ruko
