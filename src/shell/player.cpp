#include "shell/player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "archive/hostpath.h"
#include "archive/vrfiles.h"
#include "base/debugreport.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "platform/endsignals.h"
#include "platform/hostenv.h"
#include "platform/inputscript.h"
#include "platform/trace.h"
#include "shell/cmdline.h"
#include "shell/formview.h"
#include "shell/framepng.h"
#include "shell/messagebox.h"
#include "shell/options.h"
#include "shell/recent.h"
#include "shell/runconfigs.h"
#include "shell/runobjects.h"
#include "shell/startwindow.h"
#include "shell/textlog.h"

namespace ruko {
namespace {

// Headless runs without a limit stop here, so a title that never ends cannot hang a test.
constexpr int64_t DefaultHeadlessUntil = 60000;

int UsageFailure(const std::string& message)
{
    std::fprintf(stderr, "rukoplay: %s\n", message.c_str());
    return 2;
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool WriteSnapshot(const TFormView& view, TScreenManager* screen, const std::string& path)
{
    (void)view;
    std::string why;
    if (screen && WriteFramePng(path, screen->Surface().View(), &why)) return true;
    std::fprintf(stderr, "rukoplay: cannot write snapshot %s: %s\n", path.c_str(),
                 screen ? why.c_str() : "no picture");
    return false;
}

bool CaptureWindowPng(TPlatform& platform, const std::string& path)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    return platform.CaptureWindow(pixels, width, height) &&
           WriteFramePng(path, {pixels.data(), width, height, width * 4});
}

// The window, or the headless runner, with message boxes drawn by the player; null (said on
// stderr) when no window can be had.
std::unique_ptr<TBoxedPlatform> MakePlatform(const TCommandLine& line, TInputScript input)
{
    try {
        auto platform = std::make_unique<TBoxedPlatform>(
            line.Headless ? CreateHeadlessPlatform(std::move(input)) : CreateSdlPlatform(line.VirtualClock));
        platform->SetBoxSnapshot(line.SnapshotBox);
        return platform;
    } catch (const ERukoError& e) {
        std::fprintf(stderr, "rukoplay: %s\n", Cp932ToUtf8(e.what()).c_str());
        return nullptr;
    }
}

// "/config [DATA-FOLDER]": the settings dialog alone, for the data folder's game.ini, else the
// executable's.
int RunConfig(const TCommandLine& line, TInputScript input)
{
    InstallEndSignals();
    std::unique_ptr<TBoxedPlatform> platform = MakePlatform(line, std::move(input));
    if (!platform) return 1;
    TConfigRun run;
    run.Folder = line.Parameters.size() > 1 ? WithSlash(line.Parameters[1]) : ExecutableFolder();
    run.Frames = line.Frames;
    run.Until = line.Until;
    if (line.Headless && !line.Frames && !line.Until) run.Until = DefaultHeadlessUntil;
    run.EndRequested = [] { return EndSignalReceived() != 0; };
    run.Snapshot = line.Snapshot;
    run.SnapshotsAt = line.SnapshotsAt;
    int status = RunConfigDialog(*platform, run);
    return platform->BoxSnapshotsOk() ? status : std::max(status, 1);
}

// A "game.dat" named first stands for the folder that holds it, as a desktop hands over either.
std::string DataFolderOf(const std::string& parameter)
{
    if (HostFolderExists(parameter) || !HostFileExists(parameter)) return parameter;
    const size_t slash = parameter.rfind('/');
    if (!SameText(std::string_view(parameter).substr(slash == std::string::npos ? 0 : slash + 1), "game.dat"))
        return parameter;
    return slash == std::string::npos ? std::string(".") : parameter.substr(0, std::max<size_t>(slash, 1));
}

// Neither an archive appended to the player nor a title in its folder: a player started on its
// own, as the desktop menu starts the installed one.
bool NoTitleBesidePlayer(const std::string& executableFolder)
{
    return !TVrFileManager::HasTrailerMarker(CanonicalHostPath("/proc/self/exe")) &&
           ResolveGamePath(executableFolder, "install.dat").empty();
}

// The title's folder goes first in the recent list; a failure is said and the run goes on.
void RecordRecent(const std::string& folder, const std::string& titleCp932)
{
    TRecentTitle title;
    title.Name = Cp932ToUtf8(titleCp932);
    title.Folder = CanonicalHostPath(folder);
    title.LastPlayed = static_cast<int64_t>(std::time(nullptr));
    const std::string path = RecentTitlesPath();
    if (!RecordRecentTitle(path, title))
        std::fprintf(stderr, "rukoplay: cannot write the list of recent titles %s\n", path.c_str());
}

} // namespace

int RunPlayer(int argc, char** argv)
{
    TCommandLine line;
    TInputScript input;
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.Help) {
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        }
        if (line.Version) {
            std::fputs(VersionLine().c_str(), stdout);
            return 0;
        }
        if (!line.InputScript.empty()) {
            if (!line.Headless) throw EUsageError{"--input needs --headless"};
            input = LoadInputScript(line.InputScript);
        }
    } catch (const EUsageError& e) {
        return UsageFailure(e.Message);
    } catch (const EInputScript& e) {
        return UsageFailure(e.Message);
    }
    if (!line.Parameters.empty()) line.Parameters.front() = DataFolderOf(line.Parameters.front());

    // Started with no title: the start window, when a window can open (or headless runs ask for
    // it); the title chosen plays as if it had been named on the command line.
    const std::string executableFolder = ExecutableFolder();
    std::unique_ptr<TBoxedPlatform> platform;
    bool fromStartWindow = false;
    if (line.Parameters.empty() && !line.TestPattern && (!line.Headless || line.StartWindow) &&
        NoTitleBesidePlayer(executableFolder)) {
        InstallEndSignals();
        platform = MakePlatform(line, std::move(input));
        if (!platform) return 1;
        TStartRun start;
        start.Titles = LoadRecentTitles(RecentTitlesPath());
        start.DemoFolder = InstalledDemoFolder(executableFolder);
        start.SnapshotBox = line.SnapshotBox;
        start.Snapshot = line.Snapshot;
        start.EndRequested = [] { return EndSignalReceived() != 0; };
        TStartResult chosen = RunStartWindow(*platform, start);
        if (!chosen.Folder) return chosen.FilesOk ? 0 : 1;
        line.Parameters = {*chosen.Folder};
        fromStartWindow = true;
    }

    // The single-copy guard comes first: a second copy on the same title ends silently, unless
    // it was asked for files, whose absence a script would otherwise take for a pass.
    TRunLock runLock;
    std::string mutexBase = line.Parameters.empty() ? executableFolder : line.Parameters.front();
    // "/config" guards the folder whose settings it edits, as a run of that title does: the word
    // itself would make every settings dialog on this machine refuse every other.
    const bool config = !line.Parameters.empty() && SameText(line.Parameters.front(), "/config");
    if (config) mutexBase = line.Parameters.size() > 1 ? line.Parameters[1] : executableFolder;
    if (!runLock.Acquire(RunMutexNameForHostPath(mutexBase))) {
        std::vector<std::string> outputs = RequestedOutputs(line);
        if (outputs.empty()) return 0;
        std::fprintf(stderr, "rukoplay: %s is already being played by another copy; %s not written\n",
                     mutexBase.c_str(),
                     outputs.size() == 1 ? outputs.front().c_str() : "the output files are");
        return 3;
    }
    if (config) return RunConfig(line, std::move(input));

    if (!line.Trace.empty() && !OpenTrace(line.Trace))
        return UsageFailure("cannot write the trace file " + line.Trace);
    TTextLog textLog;
    if (!line.TextLog.empty() && !textLog.Open(line.TextLog))
        return UsageFailure("cannot write the text log " + line.TextLog);

    SetDebugMode(line.Debug);
    InstallEndSignals();
    TTempFolder temp;
    if (!platform) platform = MakePlatform(line, std::move(input));
    if (!platform) return 1;

    if (!line.AudioOut.empty()) {
        try {
            platform->Audio().SetCapture(line.AudioOut);
        } catch (const ERukoError& e) {
            return UsageFailure(Cp932ToUtf8(e.what()));
        }
    }

    // Declared after the platform and before the window: the teardown that frees them may still
    // show a box, and the window's teardown reaches them through the hooks.
    TRunObjects objects;
    TGameHooks hooks;
    // Without hooks nothing of the title is loaded and the shell shows its test picture.
    if (!line.TestPattern) InstallGameHooks(hooks, objects);
    TGameOptions options;
    uint32_t seed = line.Seed ? *line.Seed
                    : line.Headless || line.VirtualClock
                        ? 0
                        : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    TStartContext context{*platform,
                          options,
                          line.Parameters,
                          line.Parameters.empty() ? executableFolder : WithSlash(line.Parameters.front()),
                          executableFolder,
                          seed,
                          temp,
                          line.DumpVars,
                          line.FontFiles,
                          line.FontAliases,
                          line.SoundFont,
                          line.SaveDir,
                          textLog.IsOpen() ? &textLog : nullptr};
    context.Scale = line.Scale;
    context.Gamepad = line.Gamepad;
    // A window keeps its size, place and full-screen choice for the next run of the title.
    if (!line.Headless && !line.VirtualClock) context.WindowIni = UserWindowIniPath(mutexBase);

    std::function<void()> finalFileWork = hooks.FinalFileWork;
    platform->OnDisplayLost([&, finalFileWork] {
        BeginOrderlyEnd();
        if (finalFileWork) finalFileWork();
        CloseTrace();
        temp.Remove();
        runLock.Release();
    });

    TFormView view(*platform, std::move(hooks));
    if (!view.FormCreate(context)) {
        BeginOrderlyEnd();
        view.FreeGame();
        CloseTrace();
        return 1;
    }
    // Titles played from the start window, or named for a window, are offered there next time;
    // runs made by scripts (headless, on the virtual clock, writing files) are not the user's.
    const bool playedByUser = !line.Headless && !line.VirtualClock && RequestedOutputs(line).empty();
    if (view.HasProject() && HostFolderExists(line.Parameters.empty() ? "" : line.Parameters.front()) &&
        (fromStartWindow || playedByUser))
        RecordRecent(line.Parameters.front(), view.Project().TitleCp932);

    bool snapshotsOk = true;
    std::vector<bool> taken(line.SnapshotsAt.size(), false);
    TRunLimits limits;
    limits.Frames = line.Frames;
    limits.Until = line.Until;
    if (line.Headless && !line.Frames && !line.Until) limits.Until = DefaultHeadlessUntil;
    limits.EndOnTerminate = line.Headless;
    limits.EndRequested = [] { return EndSignalReceived() != 0 || DebugStopRequested(); };
    limits.AfterFrame = [&] {
        for (size_t i = 0; i < line.SnapshotsAt.size(); ++i) {
            if (taken[i] || GameTime < line.SnapshotsAt[i].Time) continue;
            taken[i] = true;
            snapshotsOk &= WriteSnapshot(view, view.ScreenMan(), line.SnapshotsAt[i].Path);
        }
    };
    try {
        view.Run(limits);
    } catch (const std::exception& e) {
        // Commands catch their own errors; what reaches here is a fault of the player itself.
        std::fprintf(stderr, "rukoplay: %s\n", Cp932ToUtf8(e.what()).c_str());
        snapshotsOk = false;
    }
    BeginOrderlyEnd();

    for (size_t i = 0; i < line.SnapshotsAt.size(); ++i) {
        if (taken[i]) continue;
        std::fprintf(stderr, "rukoplay: the run ended at %d ms, before %lld ms; %s not written\n", GameTime,
                     static_cast<long long>(line.SnapshotsAt[i].Time), line.SnapshotsAt[i].Path.c_str());
        snapshotsOk = false;
    }
    if (!line.Snapshot.empty()) snapshotsOk &= WriteSnapshot(view, view.ScreenMan(), line.Snapshot);
    if (!line.ScreenshotWindow.empty() && !CaptureWindowPng(*platform, line.ScreenshotWindow)) {
        std::fprintf(stderr, "rukoplay: cannot capture the window into %s\n", line.ScreenshotWindow.c_str());
        snapshotsOk = false;
    }
    const bool failed = view.ClosedOnFailure();
    view.FreeGame();
    CloseTrace();
    return snapshotsOk && !failed && platform->BoxSnapshotsOk() ? 0 : 1;
}

} // namespace ruko
