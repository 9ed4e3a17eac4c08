#pragma once
// The one door to the machine. Everything above src/platform/ reaches the window, the clock, the
// input devices and the host's folders through TPlatform; only the SDL back end includes SDL.
//
// Two back ends exist: the SDL window (CreateSdlPlatform) and the headless runner
// (CreateHeadlessPlatform), which has no window, a virtual clock and scripted input. Both are
// driven from the main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rect.h"
#include "platform/audio.h"
#include "platform/cursorfile.h"
#include "platform/filedialog.h"
#include "platform/inputscript.h"
#include "platform/viewport.h"
#include "platform/windowplace.h"

namespace ruko {

// A full-screen mode as the display offers it.
struct TDisplayMode
{
    int Width = 0;
    int Height = 0;
    int Bits = 0;    // bits per pixel
    int Refresh = 0; // Hz, 0 when unknown
    bool operator==(const TDisplayMode&) const = default;
};

// A 32-bit frame: each pixel is 0x00RRGGBB in host order. Not owned.
struct TFrameView
{
    const uint32_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    int PitchBytes = 0;
};

// What the window shows around the picture.
struct TWindowSetup
{
    std::string CaptionCp932;
    int ScreenWidth = 640; // the picture size
    int ScreenHeight = 480;
    bool ToolbarVisible = false; // the strip with the buttons "終了" and "画面切替" above the picture
    TScaleMode Scale = TScaleMode::Sharp;
    // Where the window was last time (size and place; the full-screen choice is the shell's to
    // apply); an unknown size gives the picture's own, an unknown place the centre.
    TWindowPlace Place{};
    bool Gamepad = true; // game controllers move the pointer and click
};

// Height of the toolbar strip: the 18-pixel buttons plus 2 pixels above and below.
constexpr int ToolbarButtonWidth = 67;
constexpr int ToolbarButtonHeight = 18;
constexpr int DockHeight = ToolbarButtonHeight + 4;

enum class TEventKind
{
    KeyDown,      // Key: Windows virtual-key number 0..255; auto-repeat already dropped
    KeyUp,        // Key
    MouseMove,    // X, Y in picture coordinates (zoom and letterboxing undone; may lie outside)
    MouseDown,    // Button, X, Y
    MouseUp,      // Button, X, Y
    WheelUp,      //
    WheelDown,    //
    Activate,     // the window gained the input focus
    Deactivate,   // the window lost it
    Quit,         // the user closed the window
    ExitButton,   // toolbar "終了"
    ScreenButton, // toolbar "画面切替"
    TextInput,    // Text: typed or committed text, UTF-8 (the pieces of one commit joined)
    TextEditing   // Text: the input method's composition, UTF-8 ("" ends it); Start, Length in
                  // characters as SDL counts them (Length -1 when not given; a cursor not
                  // given is the text's end)
};

enum class TMouseButton
{
    Left,
    Right,
    Middle
};

struct TPlatformEvent
{
    TEventKind Kind = TEventKind::Quit;
    int Key = 0;
    TMouseButton Button = TMouseButton::Left;
    int X = 0;
    int Y = 0;
    std::string Text{};
    int Start = 0;
    int Length = -1;
};

enum class TBoxAnswer
{
    Ok,
    Cancel,
    Yes,
    No
};

class TPlatform
{
  public:
    virtual ~TPlatform() = default;

    virtual bool IsHeadless() const = 0;

    // --- Clock. Milliseconds on a monotonic clock (virtual when headless: it moves only in Wait).
    virtual int64_t Now() = 0;
    // Waits up to `ms` milliseconds; input arriving meanwhile is queued for PollEvent.
    virtual void Wait(int ms) = 0;

    // --- Window. OpenWindow centres the window on the usable desktop area; the client area is the
    // picture plus the toolbar strip when visible (or setup.Place's size and place, fitted to the
    // desktop). Calling it again resizes and re-centres. The user may resize the window: the
    // picture keeps its aspect, scaled as setup.Scale says, with black borders where needed.
    virtual void OpenWindow(const TWindowSetup& setup) = 0;
    virtual void SetCaption(const std::string& captionCp932) = 0;
    // Shows `frame` scaled by zoomPercent, then fitted to the window; only the `dirty` rectangles
    // of it have changed since the last call (all of it when `dirty` is empty).
    virtual void Present(const TFrameView& frame, const std::vector<TRect>& dirty, int zoomPercent) = 0;
    // Desktop full screen with the picture centred at its own size scaled to fit; false when the
    // display cannot do it (the window stays as it was).
    virtual bool SetFullScreen(bool full) = 0;
    virtual bool IsFullScreen() const = 0;
    // The window's windowed size and place and whether it is in full screen now, to keep for the
    // next start; nullopt without a window.
    virtual std::optional<TWindowPlace> WindowPlace() const { return std::nullopt; }
    // Modes of the display the window is on, in the display's order; empty when unknown.
    virtual std::vector<TDisplayMode> DisplayModes() = 0;
    virtual int DesktopBits() = 0;

    // --- Input.
    virtual bool PollEvent(TPlatformEvent& event) = 0;
    // Pointer position in picture coordinates, and warping it there.
    virtual void GetMouse(int& x, int& y) = 0;
    virtual void WarpMouse(int x, int y) = 0;
    // The pointer shape over the picture: a decoded cursor file, or null for the standard one.
    // Headless runs have no pointer and ignore it.
    virtual void SetCursorImage(const TCursorImage*) {}
    // Text input: off until asked for (letter keys then reach the title, never an input
    // method). While on, typed text arrives as TextInput events and the composition as
    // TextEditing events, the input method's candidates placed at `caret` (picture coordinates).
    // Turning it off ends a composition.
    virtual void SetTextInput(bool on, const TRect& caret) = 0;
    virtual bool TextInputOn() const = 0;
    // Where the input method's candidates go: the caret in window coordinates (empty while text
    // input is off). Headless: the caret as given.
    virtual TRect TextInputPlace() const = 0;
    // The desktop clipboard as UTF-8 text ("" when it holds none). Headless: in memory, set by
    // the input script's "clipboard" lines.
    virtual std::string GetClipboardText() = 0;
    virtual void SetClipboardText(const std::string& utf8) = 0;

    // --- Boxes. Texts are CP932. The shell draws them (shell/messagebox.h wraps the back end);
    // the back ends alone show nothing and answer from the input script ("answer" lines), else
    // OK, No or Cancel.
    virtual void WarningBox(const std::string& captionCp932, const std::string& textCp932)
    {
        (void)captionCp932, (void)textCp932;
        (void)TakeScriptedAnswer();
    }
    virtual bool AskYesNo(const std::string& captionCp932, const std::string& textCp932)
    {
        (void)captionCp932, (void)textCp932;
        std::optional<TBoxAnswer> answer = TakeScriptedAnswer();
        return answer && (*answer == TBoxAnswer::Yes || *answer == TBoxAnswer::Ok);
    }
    virtual TBoxAnswer AskOkCancel(const std::string& captionCp932, const std::string& textCp932)
    {
        (void)captionCp932, (void)textCp932;
        std::optional<TBoxAnswer> answer = TakeScriptedAnswer();
        return answer && (*answer == TBoxAnswer::Yes || *answer == TBoxAnswer::Ok) ? TBoxAnswer::Ok
                                                                                   : TBoxAnswer::Cancel;
    }
    // The next "answer" line of the input script that is due; none in a window.
    virtual std::optional<TBoxAnswer> TakeScriptedAnswer() { return std::nullopt; }
    // Whether the input script still holds pointer or key events (queued or to come); false in
    // a window.
    virtual bool ScriptedInputLeft() { return false; }

    // --- Desktop services. Headless does nothing and answers false.
    virtual bool OpenUrl(const std::string& urlUtf8) = 0;
    // A file or folder dialog: the chosen host path (a folder with a trailing '/'), nullopt when
    // cancelled. `filterUtf8` is the title's "Description|*.ext;*.ext|..." list. Headless runs
    // take the answer from the next "choose" line of the input script, else cancel.
    virtual std::optional<std::string> ChooseFile(TFileDialogKind kind, const std::string& filterUtf8) = 0;
    // The window's picture area as it is shown now, as rows of XRGB pixels without padding; false
    // when impossible.
    virtual bool CaptureWindow(std::vector<uint32_t>& pixels, int& width, int& height) = 0;

    // --- Sound. The one audio output; closed until the shell opens it at start-up.
    virtual TAudioOutput& Audio() = 0;

    // --- Losing the display. When the window system goes away, `fileWork` runs once, from inside
    // the call that found it out, and then the process ends with status 1 and one line on stderr;
    // nothing is drawn after. The teardown cannot run: its libraries have lost their connection.
    virtual void OnDisplayLost(std::function<void()> fileWork) { (void)fileWork; }
};

// The SDL window back end. Raises ERukoError when SDL cannot start a video driver.
// With virtualClock the clock behaves as the headless one (time moves only by Wait), so a
// windowed run can be repeated frame for frame.
std::unique_ptr<TPlatform> CreateSdlPlatform(bool virtualClock);

// The headless back end: the virtual clock starts at 0; `input` is the parsed input script.
std::unique_ptr<TPlatform> CreateHeadlessPlatform(TInputScript input);

} // namespace ruko
