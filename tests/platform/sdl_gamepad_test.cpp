// A game controller through SDL's virtual joystick, on SDL's display-less driver: the stick moves
// the pointer (faster the longer it is held), A and B click where it is, the other buttons give
// the wheel, the exit question and the screen switch; controllers come and go while the window
// is open.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/gamepad.h"
#include "platform/platform.h"

using namespace ruko;

namespace {

class SdlGamepadTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The display-less driver's window never has the keyboard focus, without which SDL
        // holds back controller input (as a desktop does for a window in the background).
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        try {
            platform = CreateSdlPlatform(true);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no SDL video driver: " << e.what();
        }
        TWindowSetup setup;
        setup.CaptionCp932 = "Pad";
        setup.ScreenWidth = 320;
        setup.ScreenHeight = 240;
        platform->OpenWindow(setup);
        Frames(1);
    }

    void TearDown() override
    {
        if (joystick) SDL_JoystickClose(joystick);
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        platform.reset();
    }

    // Plugs a controller in: SDL's virtual joystick with the standard buttons and axes.
    void Attach()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(device)) << "the virtual joystick has no controller mapping";
    }

    // Frames of 15 ms on the virtual clock; the events they brought.
    std::vector<TPlatformEvent> Frames(int count)
    {
        std::vector<TPlatformEvent> events;
        for (int i = 0; i < count; ++i) {
            platform->Wait(15);
            TPlatformEvent e;
            while (platform->PollEvent(e))
                events.push_back(e);
        }
        return events;
    }

    void Button(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }

    static std::vector<TPlatformEvent> Of(const std::vector<TPlatformEvent>& events, TEventKind kind)
    {
        std::vector<TPlatformEvent> found;
        for (const TPlatformEvent& e : events)
            if (e.Kind == kind) found.push_back(e);
        return found;
    }

    std::unique_ptr<TPlatform> platform;
    int device = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(SdlGamepadTest, TheStickMovesThePointerFasterTheLongerItIsHeld)
{
    Attach();
    Frames(2);
    platform->WarpMouse(100, 100);
    Frames(1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    std::vector<TPlatformEvent> first = Of(Frames(10), TEventKind::MouseMove);
    ASSERT_FALSE(first.empty());
    int x0 = first.front().X, x1 = first.back().X;
    EXPECT_GT(x1, 100);
    EXPECT_EQ(first.back().Y, 100);
    std::vector<TPlatformEvent> later = Of(Frames(10), TEventKind::MouseMove);
    ASSERT_FALSE(later.empty());
    // The same time held later covers more ground.
    EXPECT_GT(later.back().X - x1, x1 - x0);
    // Let go: the pointer stays.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
    Frames(1);
    EXPECT_TRUE(Of(Frames(5), TEventKind::MouseMove).empty());
}

TEST_F(SdlGamepadTest, ButtonsClickWhereThePointerIsAndAskForTheShellsActions)
{
    Attach();
    Frames(2);
    // The d-pad moves too.
    platform->WarpMouse(50, 60);
    Frames(1);
    Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    std::vector<TPlatformEvent> moved = Of(Frames(6), TEventKind::MouseMove);
    Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    Frames(1);
    ASSERT_FALSE(moved.empty());
    const int x = moved.back().X, y = moved.back().Y;
    EXPECT_EQ(x, 50);
    EXPECT_GT(y, 60);

    Button(SDL_CONTROLLER_BUTTON_A, true);
    std::vector<TPlatformEvent> press = Of(Frames(1), TEventKind::MouseDown);
    Button(SDL_CONTROLLER_BUTTON_A, false);
    std::vector<TPlatformEvent> release = Of(Frames(1), TEventKind::MouseUp);
    ASSERT_EQ(press.size(), 1u);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(press[0].Button, TMouseButton::Left);
    EXPECT_EQ(press[0].X, x);
    EXPECT_EQ(press[0].Y, y);

    Button(SDL_CONTROLLER_BUTTON_B, true);
    press = Of(Frames(1), TEventKind::MouseDown);
    Button(SDL_CONTROLLER_BUTTON_B, false);
    Frames(1);
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].Button, TMouseButton::Right);

    struct TCase
    {
        SDL_GameControllerButton Button;
        TEventKind Kind;
    };
    for (TCase c : {TCase{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, TEventKind::WheelUp},
                    TCase{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, TEventKind::WheelDown},
                    TCase{SDL_CONTROLLER_BUTTON_START, TEventKind::ExitButton},
                    TCase{SDL_CONTROLLER_BUTTON_BACK, TEventKind::ScreenButton}}) {
        Button(c.Button, true);
        std::vector<TPlatformEvent> got = Frames(1);
        Button(c.Button, false);
        Frames(1);
        ASSERT_EQ(got.size(), 1u) << SDL_GameControllerGetStringForButton(c.Button);
        EXPECT_EQ(got[0].Kind, c.Kind) << SDL_GameControllerGetStringForButton(c.Button);
    }
}

TEST_F(SdlGamepadTest, AControllerPluggedOutStopsMovingThePointer)
{
    Attach();
    Frames(2);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    Frames(3);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    SDL_JoystickDetachVirtual(device);
    device = -1;
    Frames(2);
    EXPECT_TRUE(Of(Frames(5), TEventKind::MouseMove).empty());
}

TEST(GamepadPointer, TheDeadZoneHoldsStillAndFullDeflectionAccelerates)
{
    TGamepadPointer pointer;
    pointer.SetStick(TGamepadPointer::DeadZone, -TGamepadPointer::DeadZone);
    EXPECT_FALSE(pointer.Moving());
    int dx = 0, dy = 0;
    pointer.Step(100, dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    pointer.SetStick(32767, 0);
    int total = 0;
    for (int i = 0; i < 10; ++i) {
        pointer.Step(100, dx, dy);
        total += dx;
        EXPECT_EQ(dy, 0);
    }
    // From 150 to 900 points a second over the first second: more than the slow speed alone.
    EXPECT_GT(total, 150);
    EXPECT_LT(total, 900);
    pointer.Step(1000, dx, dy); // a stall counts as 250 ms at most
    EXPECT_EQ(dx, 225);
}

} // namespace
