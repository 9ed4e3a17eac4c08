/*
 * Drives TFormView on the headless platform with hooks that each append a name to calls. It checks
 * the order of start-up, frames and teardown, option loading, run-loop timing and end conditions,
 * and window event handling. Start builds a TStartContext from the temporary folder, so a game.ini
 * written there is read at start-up. Tests that need another outcome replace single hooks after
 * LoggingHooks builds the logging set.
 */
#include "shell/formview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/error.h"
#include "base/fileio.h"
#include "base/globals.h"
#include "base/text.h"
#include "platform/hostenv.h"
#include "scopedenv.h"
#include "shell/messagebox.h"
#include "shell/options.h"

using namespace ruko;

namespace {

// Runs the view on the headless platform with hooks that log their calls.
class FormViewTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // These globals outlive each test, so the counters and the terminate flag are reset before
        // every test.
        TerminateRequested = false;
        GameTime = FrameDelta = LastTick = FrameCount = 0;
    }

    TGameHooks LoggingHooks(TProjectInfo project = {})
    {
        TGameHooks h;
        // log returns a hook that ignores any arguments and records only its name, so one helper
        // fits hooks of every signature.
        auto log = [this](const char* name) { return [this, name](auto&&...) { calls.push_back(name); }; };
        h.RegisterDataSources = log("sources");
        h.CreateVariableStore = log("variables");
        h.InitializeSound = log("sound");
        h.InitializeComponents = log("components");
        // Returns the project passed to LoggingHooks, so a test can set fields such as
        // PauseWhenInactive or the screen size.
        h.CreateProject = [this, project](TStartContext&) -> std::optional<TProjectInfo> {
            calls.push_back("project");
            return project;
        };
        h.InitializeMedia = log("media");
        h.DeleteWorkFiles = log("workfiles");
        h.TakeInputSnapshot = log("snapshot");
        // With terminateAtStep set, the engine step raises the global terminate flag, as a
        // scenario end would.
        h.StepEngine = [this] {
            calls.push_back("engine");
            if (terminateAtStep) TerminateRequested = true;
        };
        h.UpdateComponents = log("update");
        // std::exchange reports loadApplied once and clears it, so only one frame sees the load.
        h.ApplyProjectRequests = [this] {
            calls.push_back("requests");
            return std::exchange(loadApplied, false);
        };
        h.DrawComponents = [this](TFrameSurface&) {
            calls.push_back("draw");
            return TDrawResult{{{0, 0, 1, 1}}, {}, 100};
        };
        h.UpdateVideo = log("video");
        h.KeyDown = [this](int vk) { calls.push_back("key" + std::to_string(vk)); };
        h.MouseDown = [this](TMouseButton, int x, int y) {
            calls.push_back("down" + std::to_string(x) + "," + std::to_string(y));
        };
        h.PauseMedia = log("pause");
        h.ResumeMedia = log("resume");
        h.ReleaseAllInput = log("release");
        h.FreeProject = log("~project");
        h.FreeVariableStore = log("~variables");
        h.FinalizeComponents = log("~components");
        h.FinalizeMedia = log("~media");
        h.FreeDataSources = log("~sources");
        return h;
    }

    bool Start(TFormView& view)
    {
        // The folder path is passed twice and the folder object once; options is passed so tests
        // can read what start-up loaded into it.
        TStartContext context{*platform, options, {}, folder.Path(), folder.Path(), 0, folder, {}};
        return view.FormCreate(context);
    }

    // Boxes as the player shows them: drawn, and one line each on stderr.
    std::unique_ptr<TPlatform> platform = std::make_unique<TBoxedPlatform>(CreateHeadlessPlatform({}));
    TGameOptions options;
    TTempFolder folder;
    std::vector<std::string> calls;
    bool terminateAtStep = false;
    // A test sets this so that the next ApplyProjectRequests reports that a game load happened.
    bool loadApplied = false;
};

} // namespace

TEST_F(FormViewTest, StartsFramesAndTearsDownInOrder)
{
    {
        // The inner scope destroys the view, which runs the teardown hooks before calls is
        // checked.
        TFormView view(*platform, LoggingHooks());
        ASSERT_TRUE(Start(view));
        view.DoFrame();
    }
    // One frame runs work files, input snapshot, engine step, component update, project requests,
    // draw and video in that order; teardown logs no sound hook.
    EXPECT_EQ(calls, (std::vector<std::string>{"sources", "variables", "sound", "components", "project",
                                               "media", "workfiles", "snapshot", "engine", "update",
                                               "requests", "draw", "video", "~project", "~variables",
                                               "~components", "~media", "~sources"}));
    EXPECT_EQ(FrameCount, 1);
}

// Both sound paths play through the one output, so it opens whatever "DirectSound" says.
TEST_F(FormViewTest, SoundOpensWhateverTheOptionsSayAndItsFailureIsIgnored)
{
    TGameHooks hooks = LoggingHooks();
    // A sound hook that raises an error does not fail start-up.
    hooks.InitializeSound = [](TStartContext&) { RaiseError("no device"); };
    TFormView view(*platform, hooks);
    EXPECT_TRUE(Start(view));

    calls.clear();
    // With DirectSound turned off, the sound hook still runs exactly once.
    options.UseDirectSound = false;
    TFormView quiet(*platform, LoggingHooks());
    ASSERT_TRUE(Start(quiet));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound"), 1);
}

TEST_F(FormViewTest, OptionsComeFromGameIniInTheTitleFolder)
{
    ASSERT_TRUE(
        WriteHostFileAtomic(folder.Path() + "game.ini", "[Sound]\r\nDirectSound=0\r\nDelayTime=250\r\n"));
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    // DelayTime=250 in the file yields 200 in the options, while DirectSound=0 is taken as
    // written.
    EXPECT_EQ(options.SoundDelayTime, 200);
    EXPECT_FALSE(options.UseDirectSound);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound"), 1);
}

// The settings dialog keeps its keys in a per-user file when the folder cannot take them.
TEST_F(FormViewTest, PerUserSettingsAreReadOverTheFoldersGameIni)
{
    // Pointing XDG_CONFIG_HOME into the temporary folder places the per-user file found by
    // UserGameIniPath there as well.
    test::TScopedEnv configHome("XDG_CONFIG_HOME", folder.Path() + "config");
    ASSERT_TRUE(
        WriteHostFileAtomic(folder.Path() + "game.ini", "[Sound]\r\nDirectSound=0\r\nDelayTime=250\r\n"));
    const std::string user = UserGameIniPath(folder.Path());
    // The per-user file's folder must exist before the atomic write.
    std::filesystem::create_directories(user.substr(0, user.rfind('/')));
    ASSERT_TRUE(WriteHostFileAtomic(user, "[Sound]\nDelayTime=400\n"));
    TFormView view(*platform, LoggingHooks());
    bool started = Start(view);
    ASSERT_TRUE(started);
    // The per-user DelayTime of 400 overrides the folder's value, while DirectSound=0 from the
    // folder still applies, so the two files merge key by key.
    EXPECT_EQ(options.SoundDelayTime, 400);
    EXPECT_FALSE(options.UseDirectSound);
}

TEST_F(FormViewTest, ScenarioEndSkipsTheRestOfTheFrameButStillAppliesItsRequests)
{
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    calls.clear();
    terminateAtStep = true;
    view.DoFrame();
    // "Save and quit" in one step: the save is applied before the run ends.
    EXPECT_EQ(calls, (std::vector<std::string>{"workfiles", "snapshot", "engine", "requests"}));
    // A frame in which the scenario ends is not counted.
    EXPECT_EQ(FrameCount, 0);
}

TEST_F(FormViewTest, DrawingIsSkippedOnceAfterAGameLoad)
{
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    loadApplied = true;
    calls.clear();
    view.DoFrame();
    // The frame that applied the load skips drawing, the next one draws once, and both frames are
    // counted.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "draw"), 0);
    view.DoFrame();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "draw"), 1);
    EXPECT_EQ(FrameCount, 2);
}

TEST_F(FormViewTest, HeadlessFramesAdvanceTheGameTimeBy15Ms)
{
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    int frames = 0;
    // The second field, 150, ends the run after 150 ms of game time. At 15 ms per frame that is 10
    // frames, and GameTime after frame n is n*15.
    view.Run({std::nullopt, 150, false,
              [&] {
                  ++frames;
                  EXPECT_EQ(FrameDelta, 15);
                  EXPECT_EQ(GameTime, frames * 15);
              },
              nullptr});
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(FrameCount, 10);
}

TEST_F(FormViewTest, HeadlessRunEndsWhenTheScenarioEnds)
{
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    terminateAtStep = true;
    // The scenario ends on the first engine step, which stops the run long before the 1000 limit,
    // so the engine runs once.
    view.Run({1000, std::nullopt, true, nullptr, nullptr});
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "engine"), 1);
}

// A signal asks between frames: the frame under way is finished, no further one starts, and the
// teardown runs as after closing the window.
TEST_F(FormViewTest, AnEndRequestStopsTheLoopAfterTheCurrentFrame)
{
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    int frames = 0;
    // The last field is asked between frames and returns true after the third frame's callback, so
    // exactly three frames run.
    view.Run({1000, std::nullopt, false, [&] { ++frames; }, [&] { return frames == 3; }});
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "engine"), 3);
    calls.clear();
    // FreeGame runs the same teardown hooks, in the same order, as destroying the view.
    view.FreeGame();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"~project", "~variables", "~components", "~media", "~sources"}));
}

TEST_F(FormViewTest, StartupFailureShowsTheMessageAndStops)
{
    TGameHooks hooks = LoggingHooks();
    hooks.CreateProject = [](TStartContext&) -> std::optional<TProjectInfo> {
        // The message is raised in CP932, yet the printed text must contain it as UTF-8, along
        // with the 警告 caption.
        RaiseError(Utf8ToCp932("プロジェクトがありません"));
    };
    TFormView view(*platform, hooks);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start(view));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("警告"), std::string::npos);
    EXPECT_NE(printed.find("プロジェクトがありません"), std::string::npos);
    // Start-up stops before media initialization and asks for the window to close.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "media"), 0);
    EXPECT_TRUE(view.CloseRequested());
}

TEST_F(FormViewTest, ProjectLeavingTheTerminateFlagSetEndsTheStartUp)
{
    TGameHooks hooks = LoggingHooks();
    hooks.CreateProject = [](TStartContext&) -> std::optional<TProjectInfo> {
        // Returning no project while the terminate flag is raised makes Start return false before
        // media initialization.
        TerminateRequested = true;
        return std::nullopt;
    };
    TFormView view(*platform, hooks);
    EXPECT_FALSE(Start(view));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "media"), 0);
}

TEST_F(FormViewTest, ExitQuestionAnsweredNoRestoresTheFlag)
{
    platform = std::make_unique<TBoxedPlatform>(
        CreateHeadlessPlatform(ParseInputScript("0 answer no\n0 answer yes\n")));
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    testing::internal::CaptureStderr();
    TerminateRequested = false;
    // Answering no leaves TerminateRequested false and requests no close; answering yes sets both.
    view.ConfirmExit();
    EXPECT_FALSE(TerminateRequested);
    EXPECT_FALSE(view.CloseRequested());
    view.ConfirmExit();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(TerminateRequested);
    EXPECT_TRUE(view.CloseRequested());
}

TEST_F(FormViewTest, InactiveWindowDropsPressesAndPausesWhenTheProjectAsks)
{
    TProjectInfo project;
    // With PauseWhenInactive set, Deactivate pauses media and releases held input, presses are
    // dropped while inactive, and Activate resumes.
    project.PauseWhenInactive = true;
    TFormView view(*platform, LoggingHooks(project));
    ASSERT_TRUE(Start(view));
    calls.clear();
    view.HandleEvent({TEventKind::Deactivate});
    view.HandleEvent({TEventKind::KeyDown, 13});
    view.HandleEvent({TEventKind::MouseDown, 0, TMouseButton::Left, 4, 5});
    view.HandleEvent({TEventKind::Activate});
    view.HandleEvent({TEventKind::KeyDown, 13});
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "release", "resume", "key13"}));
}

TEST_F(FormViewTest, ProjectsThatKeepRunningIgnoreFocusChanges)
{
    TFormView view(*platform, LoggingHooks());
    ASSERT_TRUE(Start(view));
    calls.clear();
    view.HandleEvent({TEventKind::Deactivate});
    view.HandleEvent({TEventKind::MouseDown, 0, TMouseButton::Left, 4, 5});
    // Without PauseWhenInactive, deactivation logs nothing and the mouse press is still delivered.
    EXPECT_EQ(calls, (std::vector<std::string>{"down4,5"}));
}

TEST_F(FormViewTest, WithoutAProjectTheDiagnosticPictureIsShown)
{
    TGameHooks hooks = LoggingHooks();
    // A null CreateProject hook still lets start-up succeed, with no project.
    hooks.CreateProject = nullptr;
    TFormView view(*platform, hooks);
    ASSERT_TRUE(Start(view));
    EXPECT_FALSE(view.HasProject());
    view.DoFrame();
    ASSERT_NE(view.ScreenMan(), nullptr);
    // One frame presents the diagnostic picture once, and its first pixel is 0xC0C0C0.
    EXPECT_EQ(view.ScreenMan()->PresentCount(), 1);
    EXPECT_EQ(view.ScreenMan()->Surface().Pixels[0], 0xC0C0C0u); // the first colour bar
}

TEST_F(FormViewTest, FullScreenButtonDoesNothingWithoutAUsableMode)
{
    TProjectInfo huge;
    // A 4000x3000 project has no usable full-screen mode here, so the button leaves the view
    // windowed.
    huge.ScreenWidth = 4000;
    huge.ScreenHeight = 3000;
    TFormView view(*platform, LoggingHooks(huge));
    ASSERT_TRUE(Start(view));
    view.HandleEvent({TEventKind::ScreenButton});
    EXPECT_FALSE(view.ScreenMan()->FullScreen());

    TFormView normal(*platform, LoggingHooks());
    ASSERT_TRUE(Start(normal));
    // For a default-size project, the button toggles full screen on and then off.
    normal.HandleEvent({TEventKind::ScreenButton});
    EXPECT_TRUE(normal.ScreenMan()->FullScreen());
    normal.HandleEvent({TEventKind::ScreenButton});
    EXPECT_FALSE(normal.ScreenMan()->FullScreen());
}
