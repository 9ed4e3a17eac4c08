/*
 * Drives the player's window. FormCreate runs the start-up hooks in order; Run calls Wake, which
 * paces frames and dispatches events; DoFrame steps the engine, the components and the drawing;
 * FreeGame tears everything down roughly in reverse. Every subsystem is reached through
 * TGameHooks, and a hook that is empty is skipped. The class shares several flags: the global
 * TerminateRequested, which both it and the engine write; closeRequested_, which ends the loop;
 * loopSuspended_ and active_, which follow focus; and switchingScreen_, which holds back frames
 * during a display switch. FormCreate must come before Run.
 */
#include "shell/formview.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "platform/hostenv.h"
#include "shell/options.h"
#include "shell/screenshot.h"

namespace ruko {
namespace {

// The arguments are forwarded unchanged; an empty std::function is skipped rather than called.
template <typename F, typename... A> void Call(const F& hook, A&&... args)
{
    if (hook) hook(std::forward<A>(args)...);
}

// Teardown goes on past a failing step, so later subsystems are still freed.
void CallQuietly(const std::function<void()>& hook)
{
    // Only std::exception is caught; its text is treated as CP932 and turned into UTF-8 for
    // stderr.
    try {
        if (hook) hook();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rukoplay: %s\n", Cp932ToUtf8(e.what()).c_str());
    }
}

// These texts are UTF-8 and are turned into CP932 where they are shown.
const char* const WarningCaptionUtf8 = "警告";
const char* const NoFileUtf8 = ":ファイルがありません";

// Virtual-key numbers of the player's own keys.
constexpr int VkReturn = 0x0D;
constexpr int VkMenu = 0x12; // either Alt
constexpr int VkSnapshot = 0x2C;
constexpr int VkF11 = 0x7A;
constexpr int VkF12 = 0x7B;

} // namespace

TFormView::TFormView(TPlatform& platform, TGameHooks hooks) : platform_(platform), hooks_(std::move(hooks)) {}

TFormView::~TFormView()
{
    // FreeGame checks started_, so calling it again here after an explicit teardown does nothing.
    FreeGame();
}

bool TFormView::FormCreate(TStartContext& context)
{
    // Set before anything can throw, so even a failed start-up is torn down later.
    started_ = true;
    // failed is OR-ed in, so a later plain close cannot hide an earlier failing one.
    context.CloseWindow = [this](bool failed) {
        closeRequested_ = true;
        closedOnFailure_ |= failed;
    };
    try {
        // No code of ours writes this log; a stale one from the original player would mislead.
        std::remove((context.BaseFolder + "rukoplay.log").c_str());
        // The options come first; the variable store is built after the data sources it reads
        // from.
        ReadGameIni(context.BaseFolder, context.Options);
        Call(hooks_.RegisterDataSources, context);
        Call(hooks_.CreateVariableStore, context);
        InitializeGame(context);
    } catch (const ERukoError& e) {
        ShowStartupFailure(e.what());
        return false;
    } catch (const std::exception& e) {
        ShowStartupFailure(Utf8ToCp932(e.what()));
        return false;
    }
    // A terminate during start-up closes without any warning box and still reports failure.
    if (TerminateRequested) {
        closeRequested_ = true;
        return false;
    }
    return true;
}

void TFormView::InitializeGame(TStartContext& context)
{
    // The audio output opens whatever "DirectSound" says: both sound paths play through it.
    if (hooks_.InitializeSound) {
        // Only ERukoError is swallowed; any other exception reaches FormCreate's handler.
        try {
            hooks_.InitializeSound(context);
        } catch (const ERukoError&) {
            // Without sound the title still plays.
        }
    }
    Call(hooks_.InitializeComponents, context);
    if (hooks_.CreateProject) {
        project_ = hooks_.CreateProject(context);
        // The project step can end the run; the window is then never opened.
        if (TerminateRequested) return;
    }
    if (project_) {
        info_ = *project_;
    } else {
        // No project yet: a title folder that is not there is still an error worth showing.
        if (!context.Parameters.empty() && !HostFolderExists(context.BaseFolder))
            RaiseError(Utf8ToCp932(context.Parameters.front()) + Utf8ToCp932(NoFileUtf8));
        diagnostic_ = true;
        info_ = TProjectInfo{};
        info_.TitleCp932 = "RukoPlayer";
    }
    if (hooks_.InitializeMedia) hooks_.InitializeMedia(context, info_);
    // Without a positive size, screen_ stays null; drawing, screenshots and full-screen switching
    // then do nothing.
    if (info_.ScreenWidth > 0 && info_.ScreenHeight > 0)
        screen_ = std::make_unique<TScreenManager>(platform_, info_.FullScreenWidth, info_.FullScreenHeight,
                                                   info_.ScreenWidth, info_.ScreenHeight);
    if (screen_) Call(hooks_.ConnectDisplay, this);
    TWindowSetup setup;
    setup.CaptionCp932 = info_.TitleCp932;
    // Clamped to at least one pixel, so the window still opens without a screen.
    setup.ScreenWidth = std::max(info_.ScreenWidth, 1);
    setup.ScreenHeight = std::max(info_.ScreenHeight, 1);
    setup.ToolbarVisible = info_.Toolbar;
    setup.Scale = context.Scale;
    setup.Gamepad = context.Gamepad;
    windowIni_ = context.WindowIni;
    // A missing or unreadable file keeps the default window place.
    if (std::string text; !windowIni_.empty() && ReadHostFile(windowIni_, text))
        setup.Place = ParseWindowPlace(text);
    platform_.OpenWindow(setup);
    // Full screen is applied only after the window exists.
    if (setup.Place.FullScreen) SetFullScreen(true);
}

void TFormView::KeepWindowPlace()
{
    std::optional<TWindowPlace> place = platform_.WindowPlace();
    if (windowIni_.empty() || !place) return;
    // Example: "/a/b/window.ini" gives "/a/b/"; a path with no '/' gives an empty folder, since
    // npos + 1 wraps to 0.
    std::string folder = windowIni_.substr(0, windowIni_.rfind('/') + 1);
    std::error_code ec;
    // A failure here is left to show up as the write failing below.
    std::filesystem::create_directories(folder, ec);
    if (!WriteHostFileAtomic(windowIni_, WindowPlaceText(*place)))
        std::fprintf(stderr, "rukoplay: cannot write %s: the window's size and place are not kept\n",
                     windowIni_.c_str());
    // Cleared so the place is written once only.
    windowIni_.clear();
}

void TFormView::ShowStartupFailure(const std::string& messageCp932)
{
    // The caption is converted; the message is already CP932. The close flag stops the loop from
    // running at all.
    platform_.WarningBox(Utf8ToCp932(WarningCaptionUtf8), messageCp932);
    closeRequested_ = true;
}

void TFormView::Run(const TRunLimits& limits)
{
    // The frame count restarts for each Run, and the pacer starts at the current time.
    runFrames_ = 0;
    pacer_.Start(platform_.Now());
    while (Wake(limits, true)) {
    }
}

bool TFormView::Wake(const TRunLimits& limits, bool wait)
{
    auto ending = [&] { return closeRequested_ || (limits.EndRequested && limits.EndRequested()); };
    if (ending()) return false;
    // While suspended the frames stop; the next interval after resuming is a stall.
    if (wait) platform_.Wait(loopSuspended_ ? 50 : pacer_.WaitMs(platform_.Now()));
    TPlatformEvent event;
    // Once a close is requested, the events still queued are left unhandled.
    while (!closeRequested_ && platform_.PollEvent(event))
        HandleEvent(event);
    if (ending()) return false;
    if (loopSuspended_) return true;
    int64_t now = platform_.Now();
    std::optional<int> interval = pacer_.Tick(now);
    // No frame is due yet.
    if (!interval) return true;
    // Example: an interval of 16 adds 16 ms to GameTime. The clocks move even while a display
    // switch holds back the frame.
    GameTime += *interval;
    FrameDelta = *interval;
    LastTick = static_cast<int32_t>(now);
    if (switchingScreen_) return true;
    DoFrame();
    ++runFrames_;
    if (limits.AfterFrame) limits.AfterFrame();
    // Limits are checked after the frame, so Frames = 1 runs exactly one frame.
    if (limits.Frames && runFrames_ >= *limits.Frames) return false;
    if (limits.Until && GameTime >= *limits.Until) return false;
    if (limits.EndOnTerminate && TerminateRequested) return false;
    return true;
}

void TFormView::DoFrame()
{
    // Nothing runs until either a project or the diagnostic picture exists.
    if (!project_ && !diagnostic_) return;
    Call(hooks_.DeleteWorkFiles);
    Call(hooks_.TakeInputSnapshot);
    Call(hooks_.StepEngine);
    // This early return skips the components, FrameCount and drawing.
    if (TerminateRequested) {
        // The step ended the run: the saves it asked for are still written ("save and quit").
        if (hooks_.ApplyProjectRequests) hooks_.ApplyProjectRequests();
        return;
    }
    Call(hooks_.UpdateComponents);
    ++FrameCount;
    // When requests were applied, drawSkip_ becomes 1 and is spent at once, so this frame is not
    // drawn.
    if (hooks_.ApplyProjectRequests && hooks_.ApplyProjectRequests()) drawSkip_ = 1;
    if (drawSkip_ > 0) {
        --drawSkip_;
        return;
    }
    // With FPSDivisor 1 the remainder is always 0, so every frame is drawn; with 2, every second
    // frame.
    drawDivider_ = (drawDivider_ + 1) % FPSDivisor;
    if (drawDivider_ != 0) return;
    if (!screen_) return;
    TDrawResult drawn;
    // Without a DrawComponents hook, a default TDrawResult is still presented.
    if (diagnostic_)
        drawn = pattern_.Draw(screen_->Surface(), GameTime);
    else if (hooks_.DrawComponents)
        drawn = hooks_.DrawComponents(screen_->Surface());
    screen_->Present(drawn);
    Call(hooks_.UpdateVideo);
}

void TFormView::HandleEvent(const TPlatformEvent& event)
{
    switch (event.Kind) {
    case TEventKind::KeyDown:
        if (event.Key == VkMenu) altDown_ = true;
        // The player's own keys never reach the title. Keys outside 0–255 are dropped, and
        // key-downs while inactive are dropped too, but key-ups always pass so held keys can be
        // released.
        if (PlayerKey(event.Key)) break;
        if (active_ && event.Key >= 0 && event.Key < 256) Call(hooks_.KeyDown, event.Key);
        break;
    case TEventKind::KeyUp:
        if (event.Key == VkMenu) altDown_ = false;
        if (event.Key >= 0 && event.Key < 256) Call(hooks_.KeyUp, event.Key);
        break;
    case TEventKind::MouseDown:
        if (active_) Call(hooks_.MouseDown, event.Button, event.X, event.Y);
        break;
    case TEventKind::MouseUp:
        Call(hooks_.MouseUp, event.Button, event.X, event.Y);
        break;
    case TEventKind::MouseMove:
        Call(hooks_.MouseMove, event.X, event.Y);
        break;
    case TEventKind::WheelUp:
        Call(hooks_.Wheel, true);
        break;
    case TEventKind::WheelDown:
        Call(hooks_.Wheel, false);
        break;
    case TEventKind::TextInput:
        if (active_) Call(hooks_.TextInput, event.Text);
        break;
    case TEventKind::TextEditing:
        Call(hooks_.TextEditing, event.Text, event.Start, event.Length);
        break;
    case TEventKind::Activate:
        Activate();
        break;
    case TEventKind::Deactivate:
        // The key-up of an Alt held while the focus went away never comes.
        altDown_ = false;
        Deactivate();
        break;
    case TEventKind::Quit:
        closeRequested_ = true;
        break;
    case TEventKind::ExitButton:
        ConfirmExit();
        break;
    case TEventKind::ScreenButton:
        SetFullScreen(!(screen_ && screen_->FullScreen()));
        break;
    }
}

bool TFormView::PlayerKey(int key)
{
    // Example: Alt pressed, then Enter, toggles full screen; Enter alone goes to the title.
    if (key == VkF11 || (key == VkReturn && altDown_)) {
        SetFullScreen(!(screen_ && screen_->FullScreen()));
        return true;
    }
    if (key == VkF12 || key == VkSnapshot) {
        TakeScreenshot();
        return true;
    }
    return false;
}

void TFormView::TakeScreenshot()
{
    if (!screen_) return;
    std::string why;
    std::optional<std::string> path =
        WriteScreenshot(screen_->Surface().View(), Cp932ToUtf8(info_.TitleCp932), why);
    if (path)
        std::fprintf(stderr, "rukoplay: screenshot %s\n", path->c_str());
    else
        std::fprintf(stderr, "rukoplay: no screenshot: %s\n", why.c_str());
}

void TFormView::Deactivate()
{
    // Focus loss changes nothing unless the project pauses when inactive.
    if (!project_ || !project_->PauseWhenInactive) return;
    loopSuspended_ = true;
    active_ = false;
    Call(hooks_.PauseMedia);
    Call(hooks_.ReleaseAllInput);
}

void TFormView::Activate()
{
    // Without a project, or with pausing on, the loop resumes; media resume only when there is a
    // project. In both branches LastTick restarts at now.
    if (!project_ || project_->PauseWhenInactive) {
        loopSuspended_ = false;
        active_ = true;
        LastTick = static_cast<int32_t>(platform_.Now());
        if (project_) Call(hooks_.ResumeMedia);
        return;
    }
    active_ = true;
    LastTick = static_cast<int32_t>(platform_.Now());
}

void TFormView::ConfirmExit()
{
    // The saved value is restored only on No, so a terminate that was requested earlier survives
    // the question.
    bool was = TerminateRequested;
    TerminateRequested = true;
    const std::string& title = info_.TitleCp932;
    if (platform_.AskYesNo(title, ExitQuestion(UserLanguageIsJapanese(), title)))
        closeRequested_ = true;
    else
        TerminateRequested = was;
}

void TFormView::SetFullScreen(bool full)
{
    // Does nothing without a screen or when already in the asked state; full screen also needs a
    // chosen mode (index ≥ 0).
    if (!screen_ || full == screen_->FullScreen()) return;
    if (full && screen_->ModeIndex() < 0) return;
    // While this is set, Wake skips DoFrame.
    switchingScreen_ = true;
    Call(hooks_.FreeDisplayResources);
    Call(hooks_.PauseMedia);
    // Index -1 selects the window.
    screen_->SetIndex(full ? screen_->ModeIndex() : -1);
    Call(hooks_.ReloadDisplayResources);
    Call(hooks_.ResumeMedia);
    // The new display shows nothing yet: present the whole picture once.
    platform_.Present(screen_->Surface().View(), {}, 100);
    switchingScreen_ = false;
}

void TFormView::ApplyScreenMode()
{
    // Acts only in full screen, with a chosen mode that differs from the current one.
    if (!screen_ || !screen_->FullScreen() || screen_->ModeIndex() < 0 ||
        screen_->ModeIndex() == screen_->Index())
        return;
    switchingScreen_ = true;
    Call(hooks_.FreeDisplayResources);
    Call(hooks_.PauseMedia);
    screen_->SetIndex(screen_->ModeIndex());
    Call(hooks_.ReloadDisplayResources);
    Call(hooks_.ResumeMedia);
    switchingScreen_ = false;
}

std::vector<TDisplayMode> TFormView::DisplayModes() const
{
    return screen_ ? screen_->Modes() : std::vector<TDisplayMode>();
}

void TFormView::SetDisplayModeIndex(int index)
{
    if (!screen_) return;
    screen_->SetModeIndex(index);
    // In full screen the new mode applies at once; in a window it is only stored.
    ApplyScreenMode();
}

void TFormView::SetMouseX(int x)
{
    int oldX, y;
    // The current position is read only to keep the other axis where it is.
    platform_.GetMouse(oldX, y);
    platform_.WarpMouse(x, y);
}

void TFormView::SetMouseY(int y)
{
    int x, oldY;
    platform_.GetMouse(x, oldY);
    platform_.WarpMouse(x, y);
}

void TFormView::FreeGame()
{
    // The guard makes the teardown run once per start.
    if (!started_) return;
    started_ = false;
    KeepWindowPlace();
    // Set before anything is freed, so hooks that check it see the run as ending.
    TerminateRequested = true;
    CallQuietly(hooks_.FreeProject);
    project_.reset();
    CallQuietly(hooks_.FreeVariableStore);
    CallQuietly(hooks_.FinalizeComponents);
    // The display pointer is cleared before the screen is destroyed.
    if (screen_ && hooks_.ConnectDisplay) CallQuietly([this] { hooks_.ConnectDisplay(nullptr); });
    screen_.reset();
    CallQuietly(hooks_.FinalizeMedia);
    // The data sources go last, after everything that could read them.
    CallQuietly(hooks_.FreeDataSources);
}

} // namespace ruko
