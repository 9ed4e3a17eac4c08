/*
 * Fills a TGameHooks table with lambdas that tie the shell's start-up, frame and teardown steps to
 * the engine, the file manager and the table manager. Each lambda captures a pointer to the given
 * TRunObjects, so that object must outlive the hooks. CreateVariableStore builds the TEngine from
 * its options, then wires the engine's built-in services to the platform and to the display.
 * CreateProject dereferences run->Engine without a check, so CreateVariableStore must run before
 * it. The file-level Display pointer is shared by the display services; until ConnectDisplay sets
 * it, they return defaults or do nothing.
 */
#include "shell/enginehooks.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/fileio.h"
#include "base/globals.h"
#include "base/text.h"
#include "engine/componentlink.h"
#include "engine/runtime.h"
#include "engine/savescreen.h"
#include "platform/hostenv.h"
#include "platform/trace.h"
#include "records/dbfunctions.h"
#include "shell/messages.h"
#include "shell/runobjects.h"
#include "shell/titlefonts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace ruko {
namespace {

// 2000-01-01 00:00:00, the calendar of every headless run.
constexpr std::time_t HeadlessEpoch = 946684800;

// The window's display while the screen manager exists.
TDisplayControl* Display = nullptr;

// A dialog's answer as the title sees it: CP932 text of the host path.
std::optional<std::string> Chosen(const std::optional<std::string>& hostPath)
{
    // A cancelled dialog stays empty; a chosen path is turned from UTF-8 into CP932.
    if (!hostPath) return std::nullopt;
    return Utf8ToCp932(*hostPath);
}

// The in-memory archive first, then the base folder and the archives the command line names.
void RegisterDataSources(TRunObjects& run, TStartContext& context)
{
    run.Files.Create();
    TPlatform* platform = &context.Platform;
    TFileManagerHost host;
    // An Ok answer gives Ok; any other answer gives Cancel, or Abort when unattended. The
    // unattended test is taken before asking, so a question that uses up the last scripted answer
    // still counts as answered by the script.
    host.AskOkCancel = [platform](const std::string& text, const std::string& caption) {
        // Headless with no scripted answer left, nobody can insert a disc or confirm the end: the
        // run gives up instead of asking again for ever, on a clock that does not move.
        const bool unattended = platform->IsHeadless() && !platform->ScriptedInputLeft();
        if (platform->AskOkCancel(caption, text) == TBoxAnswer::Ok) return TPromptAnswer::Ok;
        return unattended ? TPromptAnswer::Abort : TPromptAnswer::Cancel;
    };
    host.ShowInfo = [platform](const std::string& text, const std::string& caption) {
        platform->WarningBox(caption, text);
    };
    // The host is installed before any archive is added below, so prompts raised while registering
    // already reach the platform.
    FileManager->SetHost(std::move(host));
    FileManager->SetTempFolder(context.Temp.Path());
    // Fonts first: every source registered from here on offers its ".rft" files.
    StartFonts(run, context);
    FileManager->OnAdd = OfferTitleFonts;
    FileManager->AddArchive("");
    // The running program's own file, reached through the Linux /proc link, is passed as the
    // program path.
    FileManager->RegisterDataSources("/proc/self/exe", context.Parameters);
    // The tables are created only after every data source has been registered.
    run.Tables.Create();
}

// Hands the table functions the file manager and an availability test that is false while no
// engine exists; when DBManager is null, the call does nothing.
void CallTables(TRunObjects& run, TFuncCall& call)
{
    TTableFiles files;
    files.Files = FileManager;
    files.Available = [&run](const std::string& name) {
        return run.Engine && run.Engine->FileAvailable(name);
    };
    if (DBManager) CallTableFunction(*DBManager, call, files);
}

} // namespace

// Each hook only forwards to the run objects, the engine or the platform; the shell decides when
// to call them.
void InstallEngineHooks(TGameHooks& hooks, TRunObjects& objects)
{
    // The lambdas capture this pointer, not a copy, so they see the Engine that
    // CreateVariableStore sets later.
    TRunObjects* run = &objects;
    hooks.RegisterDataSources = [run](TStartContext& context) { RegisterDataSources(*run, context); };
    hooks.DeleteWorkFiles = [] {
        if (FileManager) FileManager->DeleteStaleWorkFiles();
    };
    hooks.FreeDataSources = [run] { run->FreeDataSources(); };
    // The engine's status is written before the files marked for deletion at exit are removed.
    hooks.FinalFileWork = [run] {
        if (run->Engine) run->Engine->WriteStatus();
        run->RemoveFilesDeletedAtExit();
    };
    hooks.CreateVariableStore = [run](TStartContext& context) {
        TEngineOptions options;
        options.Seed = context.Seed;
        options.DumpVarsFile = context.DumpVarsFile;
        options.DataFolder = context.BaseFolder;
        TPlatform* platform = &context.Platform;
        options.ShowWarning = [platform](const std::string& text, const std::string& caption) {
            platform->WarningBox(caption, text);
        };
        options.SetTitle = [platform](const std::string& title) { platform->SetCaption(title); };
        // The close callback is copied into the lambdas, so they keep no reference to the start
        // context.
        std::function<void(bool)> closeWindow = context.CloseWindow;
        // RequestClose sets TerminateRequested before closing with failed = false;
        // CloseAfterFailure closes with failed = true.
        options.RequestClose = [closeWindow] {
            TerminateRequested = true;
            if (closeWindow) closeWindow(false);
        };
        options.CloseAfterFailure = [closeWindow] {
            if (closeWindow) closeWindow(true);
        };
        // Tracing is checked once, when the store is created; if it is off then, Trace stays
        // empty.
        if (TraceEnabled())
            options.Trace = [](uint32_t time, const std::string& page, int line) {
                TraceCommand(time, page, line);
            };
        // Each notice goes both to stderr, turned into UTF-8, and into the trace.
        options.Notice = [](uint32_t time, const std::string& message) {
            std::fprintf(stderr, "rukoplay: %s\n", Cp932ToUtf8(message).c_str());
            TraceNote(time, message);
        };
        // The scenario stops silently in a window; the reason still helps whoever runs the
        // title, and a headless run ends there with a failure instead of a blank picture.
        options.OnError = [platform, closeWindow](const std::string& message) {
            // Example: message "M" with English text "E" prints "the scenario stopped: M (E)";
            // with no English text it prints only "M".
            std::string english = EnglishOfMessage(message);
            std::fprintf(stderr, "rukoplay: the scenario stopped: %s%s%s%s\n", Cp932ToUtf8(message).c_str(),
                         english.empty() ? "" : " (", english.c_str(), english.empty() ? "" : ")");
            if (platform->IsHeadless() && closeWindow) closeWindow(true);
        };
        // The two folders are copied so the save lambda does not depend on the context object.
        const std::string saveDir = context.SaveDir, dataFolder = context.BaseFolder;
        options.LocateSaveFile = [saveDir, dataFolder](const std::string& title, int32_t identCode) {
            TSaveLocation where;
            // Example: SaveDir "/tmp/s" and "/tmp/s/" both give "/tmp/s/save.dat"; back() is only
            // reached when the string is not empty.
            if (!saveDir.empty()) {
                where.Path = saveDir + (saveDir.back() == '/' ? "" : "/") + "save.dat";
            } else {
                where.Path = UserTitleSaveFile(Cp932ToUtf8(title), identCode);
                // Titles used to keep their saves beside them; the first run takes them along.
                where.Import = dataFolder + "save.dat";
            }
            return where;
        };
        // The engine exists before its services are filled in, and the store is created only at
        // the end, once every service is set.
        run->Engine = std::make_unique<TEngine>(std::move(options));
        TEngine& engine = *run->Engine;
        TBuiltinServices& services = engine.Services();
        // The platform's int coordinates are copied into the engine's int32_t out-parameters.
        services.GetMouse = [platform](int32_t& x, int32_t& y) {
            int mx = 0, my = 0;
            platform->GetMouse(mx, my);
            x = mx;
            y = my;
        };
        services.WarpMouse = [platform](int32_t x, int32_t y) { platform->WarpMouse(x, y); };
        // While Display is null: not full screen, no modes, index -1, and setters do nothing.
        services.IsFullScreen = [] { return Display && Display->IsFullScreen(); };
        services.SetFullScreen = [](bool full) {
            if (Display) Display->SetFullScreen(full);
        };
        services.DisplayModes = [] {
            // Each mode becomes {width, height, bits, refresh}.
            std::vector<std::array<int32_t, 4>> modes;
            if (Display)
                for (const TDisplayMode& m : Display->DisplayModes())
                    modes.push_back({m.Width, m.Height, m.Bits, m.Refresh});
            return modes;
        };
        services.DisplayModeIndex = [] { return Display ? Display->DisplayModeIndex() : -1; };
        services.SetDisplayModeIndex = [](int32_t index) {
            if (Display) Display->SetDisplayModeIndex(index);
        };
        services.Components = &ComponentLink();
        services.Tables = [run](TFuncCall& call) { CallTables(*run, call); };
        // SaveScreen gets the services table through a pointer, so it reads whatever the table
        // holds when it is called.
        TBuiltinServices* all = &services;
        services.SaveScreen = [all](const std::string& name, int32_t width, int32_t height, bool back,
                                    int32_t keep) {
            return SaveScreen(*all, name, width, height, back, keep);
        };
        // A path asked for twice is kept once, in the order first asked.
        services.DeleteAtExit = [run](const std::string& hostPath) {
            std::vector<std::string>& files = run->DeletedAtExit;
            if (std::find(files.begin(), files.end(), hostPath) == files.end()) files.push_back(hostPath);
        };
        services.ShowInfo = [platform](const std::string& text, const std::string& caption) {
            platform->WarningBox(caption, text);
        };
        services.AskYesNo = [platform](const std::string& text, const std::string& caption) {
            return platform->AskYesNo(caption, text);
        };
        services.OpenUrl = [platform](const std::string& url) { return platform->OpenUrl(url); };
        services.FolderExists = [](const std::string& folder) { return HostFolderExists(folder); };
        services.SpecialFolder = [](const std::string& name) { return UserSpecialFolder(name); };
        services.SelectOpenFile = [platform](const std::string& filter) {
            return Chosen(platform->ChooseFile(TFileDialogKind::Open, Cp932ToUtf8(filter)));
        };
        services.SelectSaveFile = [platform](const std::string& filter) {
            return Chosen(platform->ChooseFile(TFileDialogKind::Save, Cp932ToUtf8(filter)));
        };
        services.SelectDirectory = [platform] {
            return Chosen(platform->ChooseFile(TFileDialogKind::Folder, std::string()));
        };
        services.FontNames = InstalledFontNames;
        services.ProgramFolder = context.ExecutableFolder;
        services.PCTickCount = [platform] { return platform->Now(); };
        // Only headless runs replace LocalTime.
        if (platform->IsHeadless()) {
            // A headless run repeats exactly: its calendar starts at a fixed moment and moves
            // with the virtual clock.
            services.LocalTime = [platform] {
                // Example: Now() = 90500 ms gives 90 whole seconds, so 2000-01-01 00:01:30.
                // gmtime_r ignores the host time zone.
                std::time_t seconds = HeadlessEpoch + static_cast<std::time_t>(platform->Now() / 1000);
                std::tm local{};
                gmtime_r(&seconds, &local);
                return local;
            };
        }
        engine.CreateVariableStore();
    };
    // Copies the engine project's fields into the shell's TProjectInfo.
    hooks.CreateProject = [run](TStartContext&) -> std::optional<TProjectInfo> {
        run->Engine->CreateProject();
        const TProject& project = *run->Engine->Project();
        TProjectInfo info;
        info.TitleCp932 = project.Title;
        info.ScreenWidth = project.ScreenWidth;
        info.ScreenHeight = project.ScreenHeight;
        info.Toolbar = project.ShowToolbar;
        info.PauseWhenInactive = project.PauseWhenInactive;
        info.FullScreenWidth = project.FullScreenWidth;
        info.FullScreenHeight = project.FullScreenHeight;
        return info;
    };
    // Passing nullptr clears the pointer again; the form view does so before it destroys its
    // screen.
    hooks.ConnectDisplay = [](TDisplayControl* display) { Display = display; };
    hooks.StepEngine = [run] {
        if (run->Engine) run->Engine->Step();
    };
    // False when no engine exists; otherwise the engine's own answer.
    hooks.ApplyProjectRequests = [run] { return run->Engine && run->Engine->ApplyRequests(); };
    hooks.FreeProject = [run] { run->FreeProject(); };
    hooks.FreeVariableStore = [run] { run->FreeVariableStore(); };
}

} // namespace ruko
