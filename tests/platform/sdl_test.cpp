// The SDL back end on SDL's display-less driver: events pushed into SDL's queue come out in
// picture coordinates, with the toolbar strip's clicks and key repeats taken care of.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

using namespace ruko;

// Every place the back end gives the input method, in order: this definition stands in for SDL's
// for the code linked into this program, and passes each call on.
std::vector<SDL_Rect> SentPlaces;
extern "C" void SDL_SetTextInputRect(const SDL_Rect* rect)
{
    if (rect) SentPlaces.push_back(*rect);
    using Real = void (*)(const SDL_Rect*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_SetTextInputRect"));
    if (real) real(rect);
}

namespace {

class SdlPlatformTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        try {
            platform = CreateSdlPlatform(true);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no SDL video driver: " << e.what();
        }
        TWindowSetup setup;
        setup.CaptionCp932 = "Tale";
        setup.ScreenWidth = 320;
        setup.ScreenHeight = 240;
        setup.ToolbarVisible = true;
        platform->OpenWindow(setup);
        Drain();
    }

    void Drain()
    {
        TPlatformEvent e;
        while (platform->PollEvent(e)) {
        }
    }

    static void Button(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    static void Key(bool down, SDL_Scancode scancode, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = scancode;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }

    std::vector<TPlatformEvent> Events()
    {
        std::vector<TPlatformEvent> events;
        TPlatformEvent e;
        while (platform->PollEvent(e))
            events.push_back(e);
        return events;
    }

    static void Text(const char* text)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }

    static void Editing(const char* text, int start, int length)
    {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING_EXT;
        e.editExt.text = SDL_strdup(text);
        e.editExt.start = start;
        e.editExt.length = length;
        SDL_PushEvent(&e);
    }

    std::unique_ptr<TPlatform> platform;
};

} // namespace

TEST_F(SdlPlatformTest, ClicksBelowTheStripArriveInPictureCoordinates)
{
    Button(true, 10, DockHeight + 5, SDL_BUTTON_RIGHT);
    std::vector<TPlatformEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, TEventKind::MouseDown);
    EXPECT_EQ(events[0].Button, TMouseButton::Right);
    EXPECT_EQ(events[0].X, 10);
    EXPECT_EQ(events[0].Y, 5);

    // At 200 % the window shows the picture's top-left quarter: window pixels halve.
    std::vector<uint32_t> black(320 * 240, 0);
    platform->Present({black.data(), 320, 240, 320 * 4}, {}, 200);
    Button(false, 100, DockHeight + 50);
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, TEventKind::MouseUp);
    EXPECT_EQ(events[0].X, 50);
    EXPECT_EQ(events[0].Y, 25);
}

TEST_F(SdlPlatformTest, StripButtonsActWhenReleasedOverTheButtonPressed)
{
    const int y = DockHeight / 2;
    Button(true, 10, y);
    Button(false, 12, y);
    Button(true, ToolbarButtonWidth + 10, y);
    Button(false, ToolbarButtonWidth + 10, y);
    Button(true, 10, y); // pressed on "終了", released on "画面切替": nothing
    Button(false, ToolbarButtonWidth + 10, y);
    std::vector<TPlatformEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Kind, TEventKind::ExitButton);
    EXPECT_EQ(events[1].Kind, TEventKind::ScreenButton);
}

TEST_F(SdlPlatformTest, TextInputIsOffUntilABoxAsksAndTextArrivesOnlyThen)
{
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_FALSE(platform->TextInputOn());
    Text("dropped");
    EXPECT_TRUE(Events().empty());

    platform->SetTextInput(true, TRect(10, 20, 11, 36));
    EXPECT_TRUE(SDL_IsTextInputActive());
    // A long commit comes in pieces: one text again.
    Text("0123456789012345678901234567890");
    Text("\xE6\x97\xA5");
    Editing("\xE3\x81\xAB\xE3\x81\xBB", 1, -1);
    Text("x");
    std::vector<TPlatformEvent> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Kind, TEventKind::TextInput);
    EXPECT_EQ(events[0].Text, "0123456789012345678901234567890\xE6\x97\xA5");
    EXPECT_EQ(events[1].Kind, TEventKind::TextEditing);
    EXPECT_EQ(events[1].Text, "\xE3\x81\xAB\xE3\x81\xBB");
    EXPECT_EQ(events[1].Start, 1);
    EXPECT_EQ(events[1].Length, -1);
    EXPECT_EQ(events[2].Text, "x");

    platform->SetTextInput(false, TRect());
    EXPECT_FALSE(SDL_IsTextInputActive());
    Editing("dropped", 0, 0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(SdlPlatformTest, ACompositionWithoutACursorKeepsTheCaretAfterItsText)
{
    platform->SetTextInput(true, TRect(0, 0, 1, 8));
    Editing("\xE3\x81\xAB\xE3\x81\xBBn", -1, -1);
    Editing("\xE6\x97\xA5\xE6\x9C\xAC", 0, 2);
    std::vector<TPlatformEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Start, 3);
    EXPECT_EQ(events[0].Length, -1);
    EXPECT_EQ(events[1].Start, 0);
    EXPECT_EQ(events[1].Length, 2);
}

TEST_F(SdlPlatformTest, CompositionTextsAreFreedUsedOrDropped)
{
    // Each SDL_TEXTEDITING_EXT text is the receiver's to SDL_free: watch SDL's free for the two
    // texts pushed, one while text input is off (dropped) and one while it is on.
    static std::vector<void*> texts;
    static SDL_free_func realFree;
    SDL_malloc_func realMalloc;
    SDL_calloc_func realCalloc;
    SDL_realloc_func realRealloc;
    SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
    texts = {SDL_strdup("abc"), SDL_strdup("def")};
    SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, [](void* p) {
        std::erase(texts, p);
        realFree(p);
    });
    SDL_Event e{};
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.text = static_cast<char*>(texts[0]);
    SDL_PushEvent(&e);
    EXPECT_TRUE(Events().empty());
    platform->SetTextInput(true, TRect(0, 0, 1, 8));
    e.editExt.text = static_cast<char*>(texts[1]);
    SDL_PushEvent(&e);
    const std::vector<TPlatformEvent> events = Events();
    SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, realFree);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Text, "def");
    EXPECT_TRUE(texts.empty());
}

TEST_F(SdlPlatformTest, TheInputRectangleFollowsZoomAndFullScreen)
{
    // The toolbar strip lies above the picture in the window.
    platform->SetTextInput(true, TRect(10, 20, 11, 36));
    TRect rect = platform->TextInputPlace();
    EXPECT_EQ(rect, TRect(10, 20 + DockHeight, 11, 36 + DockHeight));
    std::vector<uint32_t> black(320 * 240, 0);
    platform->Present({black.data(), 320, 240, 320 * 4}, {}, 200);
    EXPECT_EQ(platform->TextInputPlace(), TRect(20, 40 + DockHeight, 22, 72 + DockHeight));
    // A box at the ends of the coordinates: zoomed without overflow, to a place that stays finite.
    platform->SetTextInput(true, TRect(INT32_MIN, 0, INT32_MAX, 16));
    rect = platform->TextInputPlace();
    EXPECT_LT(rect.Left, -1000000);
    EXPECT_GT(rect.Right, 1000000);
    platform->SetTextInput(true, TRect(10, 20, 11, 36));
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    ASSERT_TRUE(platform->SetFullScreen(true));
    platform->Present({black.data(), 320, 240, 320 * 4}, {}, 100);
    // Scaled to fit the desktop and centred, without the strip.
    const double scale = std::min(desktop.w / 320.0, desktop.h / 240.0);
    const double left = (desktop.w - 320 * scale) / 2, top = (desktop.h - 240 * scale) / 2;
    rect = platform->TextInputPlace();
    EXPECT_NEAR(rect.Left, left + 10 * scale, 1);
    EXPECT_NEAR(rect.Top, top + 20 * scale, 1);
    EXPECT_NEAR(rect.Bottom, top + 36 * scale, 1);
    platform->SetTextInput(false, TRect());
    EXPECT_TRUE(platform->TextInputPlace().IsEmpty());
}

TEST_F(SdlPlatformTest, TheInputMethodHearsTheCaretAgainWhenTheWindowMovesOrResizes)
{
    auto windowEvent = [this](SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = id;
        SDL_PushEvent(&e);
        Drain();
    };
    SentPlaces.clear();
    platform->SetTextInput(true, TRect(10, 20, 11, 36));
    platform->SetTextInput(true, TRect(10, 20, 11, 36));
    ASSERT_EQ(SentPlaces.size(), 1u);
    // The place in the window is the same; the window's place on the screen is not.
    windowEvent(SDL_WINDOWEVENT_MOVED);
    windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    ASSERT_EQ(SentPlaces.size(), 3u);
    for (const SDL_Rect& r : SentPlaces)
        EXPECT_TRUE(r.x == 10 && r.y == 20 + DockHeight && r.w == 1 && r.h == 16);
    platform->SetTextInput(false, TRect());
    windowEvent(SDL_WINDOWEVENT_MOVED);
    EXPECT_EQ(SentPlaces.size(), 3u);
}

TEST_F(SdlPlatformTest, KeysArriveAsVirtualKeysWithoutRepeats)
{
    Key(true, SDL_SCANCODE_RETURN);
    Key(true, SDL_SCANCODE_RETURN, true);
    Key(true, SDL_SCANCODE_RETURN, true);
    Key(false, SDL_SCANCODE_RETURN);
    Key(true, SDL_SCANCODE_AUDIONEXT); // no virtual key
    std::vector<TPlatformEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Kind, TEventKind::KeyDown);
    EXPECT_EQ(events[0].Key, 0x0D);
    EXPECT_EQ(events[1].Kind, TEventKind::KeyUp);
}

TEST_F(SdlPlatformTest, CursorImagesReplaceTheStandardPointerUntilCleared)
{
    SDL_Cursor* standard = SDL_GetCursor();
    TCursorImage image;
    image.Width = 2;
    image.Height = 2;
    image.HotX = 5; // outside the image: clamped
    image.HotY = -1;
    image.Argb = {0xFF000000, 0, 0, 0xFFFFFFFF};
    // Whether the video driver can make colour cursors at all decides what "shown" means.
    SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* probeCursor = probe ? SDL_CreateColorCursor(probe, 0, 0) : nullptr;
    const bool driverMakesCursors = probeCursor != nullptr;
    if (probeCursor) SDL_FreeCursor(probeCursor);
    SDL_FreeSurface(probe);

    platform->SetCursorImage(&image);
    SDL_Cursor* first = SDL_GetCursor();
    if (driverMakesCursors) {
        EXPECT_NE(first, standard);
    } else {
        EXPECT_EQ(first, standard);
    }
    // A second image replaces the first (which is freed, not left current).
    platform->SetCursorImage(&image);
    if (driverMakesCursors) {
        EXPECT_NE(SDL_GetCursor(), standard);
    }
    platform->SetCursorImage(nullptr);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
    platform->SetCursorImage(&image);
    TCursorImage empty; // nothing to show: the standard pointer
    platform->SetCursorImage(&empty);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}
