// A game controller plays the boxes title (tests/shell/boxtitle) in a window on SDL's display-less driver:
// the stick takes the pointer from the window's centre (over the green box) left onto the red box, and A
// clicks it there: the red box changes colour and the title counts the click.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/globals.h"
#include "platform/hostenv.h"
#include "shell/framepng.h"
#include "shell/player.h"

using namespace ruko;

namespace {

int Play(std::vector<std::string> args)
{
    TerminateRequested = false;
    GameTime = FrameDelta = LastTick = FrameCount = 0;
    args.insert(args.begin(), "rukoplay");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return RunPlayer(static_cast<int>(argv.size()), argv.data());
}

// The controller's hand, moved by game time from inside SDL's joystick update (the player's own
// thread, each time it asks SDL for events), so the run repeats exactly.
struct THand
{
    SDL_Joystick* Joystick = nullptr;
    enum class TStep
    {
        Wait,
        Left,
        Press,
        Release,
        Done
    } Step = TStep::Wait;
    int PressedAt = 0;
    int PointerXWhenPressed = -1;
};
THand Hand;

void MoveHand(void*)
{
    int x = 0;
    SDL_GetMouseState(&x, nullptr);
    switch (Hand.Step) {
    case THand::TStep::Wait:
        if (GameTime >= 600) {
            SDL_JoystickSetVirtualAxis(Hand.Joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
            Hand.Step = THand::TStep::Left;
        }
        break;
    case THand::TStep::Left:
        // The red box spans x 80..240 of the picture (and of the window, which is its size);
        // SDL knows no pointer (0) until the controller first moves it from the centre.
        if (x > 0 && x < 160) {
            SDL_JoystickSetVirtualAxis(Hand.Joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
            Hand.Step = THand::TStep::Press;
        }
        break;
    case THand::TStep::Press:
        SDL_JoystickSetVirtualButton(Hand.Joystick, SDL_CONTROLLER_BUTTON_A, 1);
        Hand.PressedAt = GameTime;
        Hand.PointerXWhenPressed = x;
        Hand.Step = THand::TStep::Release;
        break;
    case THand::TStep::Release:
        if (GameTime >= Hand.PressedAt + 60) {
            SDL_JoystickSetVirtualButton(Hand.Joystick, SDL_CONTROLLER_BUTTON_A, 0);
            Hand.Step = THand::TStep::Done;
        }
        break;
    case THand::TStep::Done:
        break;
    }
}

TEST(GamepadTitle, TheStickMovesThePointerOntoABoxAndAClicksIt)
{
    // Built beside the test programs by tests/shell/e2e.cmake.
    const std::string demo = ExecutableFolder() + "boxtitle/";
    if (!HostFileExists(demo + "ruko.rpb")) GTEST_SKIP() << "the boxes title is not built at " << demo;
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    desc.Update = MoveHand;
    int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    Hand = THand{};
    Hand.Joystick = SDL_JoystickOpen(device);
    ASSERT_NE(Hand.Joystick, nullptr) << SDL_GetError();

    TTempFolder folder;
    const std::string vars = folder.Path() + "vars.json", last = folder.Path() + "last.png";
    int status = Play({"--virtual-clock", "--until", "2500", "--save-dir", folder.Path() + "saves",
                       "--dump-vars", vars, "--snapshot", last, demo});
    SDL_JoystickClose(Hand.Joystick);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    ASSERT_EQ(status, 0);

    EXPECT_EQ(Hand.Step, THand::TStep::Done) << "the pointer never reached the red box";
    EXPECT_GE(Hand.PointerXWhenPressed, 80);
    std::string text;
    ASSERT_TRUE(ReadHostFile(vars, text));
    EXPECT_NE(text.find("\"clicks\": 1"), std::string::npos) << text;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadFramePng(last, pixels, width, height));
    ASSERT_EQ(width, 640);
    // Inside the red box, away from its border and from the green box over it: no longer red.
    EXPECT_NE(pixels[static_cast<size_t>(150) * width + 120], 0xFF0000u);
    EXPECT_NE(pixels[static_cast<size_t>(150) * width + 120], 0u);
}

} // namespace
