/*
 * Drives the scenario: the variable store is built first, then the project, whose creation wires a
 * call manager and a project host out of lambdas that reach back into the engine and into the
 * caller's options. Save and load requests raised by the scenario are only queued on the project;
 * ApplyRequests carries them out later through SaveGame and LoadGame. The status record is
 * restored once the project locates its save file, and rewritten by SaveStatus. FreeProject must
 * run before FreeVariableStore, because it clears the service hooks that point into the call
 * manager before that manager is destroyed.
 */
#include "engine/runtime.h"

#include <unistd.h>

#include <filesystem>

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"
#include "engine/dumpvars.h"
#include "engine/gamesave.h"
#include "engine/historycommands.h"
#include "engine/objcommands.h"
#include "engine/savedata.h"
#include "params/functable.h"
#include "params/paramcollection.h"
#include "records/dbmanager.h"
#include "records/history.h"
#include "records/readmarks.h"

#include <chrono>
#include <cstdio>

namespace ruko {
namespace {

// The exit page's share of the end of a run: besides the one step it gets, at most this long.
constexpr std::chrono::seconds ExitPageTime{2};

// Gives the text only when the command at index is a text insert; a null command (no command at
// that index) or any other code gives nullopt.
std::optional<std::string> TextInsertAt(const TPage& page, int32_t index)
{
    const TCommand* command = page.Commands.At(index);
    if (!command || command->GetCode() != ccTextIns) return std::nullopt;
    return command->StrAt(TComFields<ccTextIns>::Text);
}

} // namespace

// The scenario's pages as the message history reads them: the call manager's page cache, and
// the title's files.
class TEngine::THistoryPageSource final : public THistoryPages
{
  public:
    explicit THistoryPageSource(TCallMan& calls) : calls_(calls) {}

    bool Exists(const std::string& page) override { return FileManager && FileManager->Exists(page); }

    // Prefers the call manager's cached page. Otherwise it fetches the page and sets loaded to
    // true; it never sets loaded to false, so the caller must start it at false.
    std::optional<std::string> ScenarioText(const std::string& page, int32_t index, bool& loaded) override
    {
        TPage* found = calls_.CachedPage(page);
        if (!found) {
            found = calls_.GetPage(page, false);
            loaded = true;
        }
        return TextInsertAt(*found, index);
    }

    // Returns the index and text of every text insert on the page. Example: with inserts at
    // commands 1 and 3 out of 0 to 4, the result is {(1, text1), (3, text3)}. The indices stay the
    // same ones ScenarioText takes.
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string& page) override
    {
        // The cached page is the file as read: the same texts without reading it again.
        std::unique_ptr<TPage> own;
        const TPage* read = calls_.CachedPage(page);
        if (!read) {
            // The file-manager check comes before the load, so a run without one raises the
            // missing-file error instead of dereferencing null.
            if (!FileManager)
                RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), page.c_str()));
            // A page read here is owned by own and freed on return; it never enters the call
            // manager's cache.
            own = std::make_unique<TPage>();
            own->LoadFromBytes(page, FileManager->LoadFile(page));
            read = own.get();
        }
        std::vector<std::pair<int32_t, std::string>> texts;
        for (int32_t i = 0; i < read->Commands.Count(); ++i)
            if (std::optional<std::string> text = TextInsertAt(*read, i))
                texts.emplace_back(i, std::move(*text));
        return texts;
    }

  private:
    TCallMan& calls_;
};

TEngine::TEngine(TEngineOptions options) : options_(std::move(options))
{
    // The history link is bound at construction, so the built-ins can reach it before any project
    // exists.
    services_.History = &HistoryLink();
}

TEngine::~TEngine()
{
    // The project goes first: FreeProject dumps the variables and unhooks the built-ins while
    // ParamMan still exists.
    FreeProject();
    FreeVariableStore();
}

void TEngine::CreateVariableStore()
{
    paramMan_.Create();
    sysFuncMan_.Create();
    // The generator is seeded from the options before the built-ins are installed, so the same
    // seed gives the same random sequence on every run.
    services_.Random.Seed(options_.Seed);
    InstallBuiltins(*SysFuncMan, services_);
    // The system host is owned here and handed to ParamMan by raw pointer. FreeVariableStore
    // detaches it before freeing it.
    systemHost_ = MakeSystemHost(services_);
    ParamMan->SetHost(systemHost_.get());
}

void TEngine::CreateProject()
{
    TCallManHost calls;
    calls.LoadFile = [](const std::string& name) {
        if (!FileManager)
            RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), name.c_str()));
        return FileManager->LoadFile(name);
    };
    calls.FileAvailable = [this](const std::string& name) { return FileAvailable(name); };
    calls.ComponentName = ComponentNameOf;
    calls.FindComponent = ComponentHandleOf;
    // Each part is reset only when its global exists; a missing database or history manager is
    // skipped.
    calls.ResetWorld = [] {
        ResetComponents();
        if (DBManager) DBManager->RemoveGameTables();
        if (TextHistoryFormats) TextHistoryFormats->Clear();
    };
    calls.Trace = options_.Trace;
    calls.Notice = options_.Notice;
    calls.OnError = [this](const std::string& message) {
        // The failure flag is set before the callback runs, so ApplyRequests drops the saves once
        // the run is ending.
        scenarioFailed_ = true;
        if (options_.OnError) options_.OnError(message);
    };
    calls.RequestClose = options_.RequestClose;
    calls.StopWithWarning = [this](const std::string& message) {
        // TerminateRequested is set first, so an ApplyRequests run from here on treats the run as
        // ending and refuses loads.
        TerminateRequested = true;
        if (options_.ShowWarning) options_.ShowWarning(message, Utf8ToCp932("警告"));
        if (options_.CloseAfterFailure) options_.CloseAfterFailure();
    };
    // Saves and loads are only queued here, in the order asked. Without a project they are
    // dropped; ApplyRequests performs them.
    calls.RequestSave = [this](int slot, const std::string& caption, const std::string& page, int index) {
        if (project_) project_->Requests.push_back({false, slot, caption, page, index});
    };
    calls.RequestLoad = [this](int slot) {
        if (project_) project_->Requests.push_back({true, slot, {}, {}, 0});
    };
    callMan_ = std::make_unique<TCallMan>(std::move(calls), events_);
    BindCallManager(services_, *callMan_);
    // The page source holds a reference to *callMan_, so it must be reset before callMan_, as
    // FreeProject does.
    historyPages_ = std::make_unique<THistoryPageSource>(*callMan_);
    if (TextHistoryFormats) TextHistoryFormats->Pages = historyPages_.get();

    TProjectHost host;
    const std::string dataFolder = options_.DataFolder;
    host.LocateGameData = [dataFolder] { return FileManager && FileManager->LocateGameData(dataFolder); };
    host.StartPage = [this](const std::string& page) { callMan_->Start(page); };
    host.RunExitPage = [this](const std::string& page) {
        callMan_->Start(page);
        // The exit page gets a single step, bounded by ExitPageTime. The deadline is cleared
        // afterwards so later steps run without one.
        callMan_->StepDeadline = std::chrono::steady_clock::now() + ExitPageTime;
        callMan_->Step();
        callMan_->StepDeadline.reset();
        // What the exit page asked to save is saved before the status.
        exiting_ = true;
        ApplyRequests();
        exiting_ = false;
        // The abandonment notices are skipped when no Notice callback is set; a page that ended in
        // time reports nothing.
        if (!options_.Notice) return;
        if (callMan_->StepTimedOut())
            options_.Notice(static_cast<uint32_t>(GameTime),
                            "the exit page did not end within 2 s; it was abandoned");
        else if (callMan_->StepOutOfCommands())
            options_.Notice(static_cast<uint32_t>(GameTime),
                            "the exit page did not end within one step's commands; it was abandoned");
    };
    host.RestoreStatus = [this] { RestoreStatus(); };
    host.LoadSlotCaptions = [this] { LoadSlotCaptions(); };
    host.SaveStatus = [this] { SaveStatus(); };
    host.ShowWarning = options_.ShowWarning;
    host.SetTitle = [this](const std::string& title) {
        services_.Title = title;
        if (options_.SetTitle) options_.SetTitle(title);
    };
    services_.SaveCaption = [this](int32_t slot) {
        // Without a project, every slot reads as having no caption.
        return project_ ? project_->GetSlotCaption(slot) : std::string();
    };
    services_.SaveCaptions = [this] {
        std::vector<TSaveSlotCaption> list;
        if (project_)
            for (const auto& [slot, caption] : project_->SlotCaptions())
                list.push_back({caption, slot});
        return list;
    };
    services_.StoreSaveMember = [this](const std::string& name, const std::vector<uint8_t>& bytes) {
        return StoreSaveMember(name, bytes);
    };
    project_ = std::make_unique<TProject>(std::move(host));
    project_->Create();
    // The screen size is copied after Create, so the services see the project's values rather than
    // defaults.
    services_.ScreenWidth = project_->ScreenWidth;
    services_.ScreenHeight = project_->ScreenHeight;
}

void TEngine::SaveNotice(const std::string& message) const
{
    // Save-file reports go to the callback when one is set, otherwise to stderr with the player's
    // prefix.
    if (options_.SaveNotice)
        options_.SaveNotice(message);
    else
        std::fprintf(stderr, "rukoplay: %s\n", message.c_str());
}

void TEngine::RestoreStatus()
{
    // Without a locator, a project or a path, saveFile_ stays null, and every save, load and
    // status write then returns early.
    if (!options_.LocateSaveFile || !project_) return;
    TSaveLocation where = options_.LocateSaveFile(project_->Title, project_->IdentCode);
    if (where.Path.empty()) return;
    saveFile_ = std::make_unique<TSaveFile>(where.Path);
    saveFile_->Notice = [this](const std::string& message) { SaveNotice(message); };
    // The order matters: import the old file, check the folder, drop leftover temporaries, and
    // only then open the archive.
    if (!where.Import.empty()) saveFile_->ImportOnce(where.Import);
    CheckSaveFolder();
    saveFile_->RemoveStaleTemporaries();
    std::unique_ptr<TVrFileCollection> archive = saveFile_->Open();
    // The status is read only when a variable store exists. The save: members are copied to the
    // file manager whether or not a status was found or read.
    if (ParamMan)
        if (const TVrFile* status = archive->FindFile(StatusMemberName)) {
            // All or nothing: a damaged status never stops the title, it starts without one.
            try {
                TStatusRecord record = ReadStatusRecord(archive->ReadFileBytes(*status), *ParamMan);
                CommitStatusRecord(std::move(record), *ParamMan, TextRead, DBManager, services_.Components);
            } catch (const ERukoError&) {
                SaveNotice("the status in " + saveFile_->FileName() +
                           " is damaged; the title starts without it");
            }
        }
    if (FileManager) CopySaveMembers(*archive, *FileManager);
}

void TEngine::LoadSlotCaptions()
{
    // Opens the save file anew and replaces the project's whole caption table with what the slot
    // members hold.
    if (saveFile_ && project_) project_->SetSlotCaptions(ReadSlotCaptions(*saveFile_->Open()));
}

void TEngine::SaveStatus()
{
    if (!saveFile_ || !ParamMan) return;
    // Without components, dither is written as off.
    std::vector<uint8_t> record = WriteStatusRecord(*ParamMan, TextRead, DBManager,
                                                    services_.Components && services_.Components->Dither());
    const bool written = saveFile_->Update(
        [&](TVrFileCollection& archive) { ReplaceMember(archive, StatusMemberName, std::move(record)); });
    // A folder refused at start was named then, once.
    if (!written && !saveFolderRefused_)
        SaveNotice("cannot write " + saveFile_->FileName() + "; the status was not saved");
}

bool TEngine::StoreSaveMember(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (!saveFile_) return false;
    // False when there is no save file; otherwise the result of the rewrite.
    return saveFile_->Update([&](TVrFileCollection& archive) { ReplaceMember(archive, name, bytes); });
}

TGameParts TEngine::GameParts()
{
    // A bundle of pointers for the game record code; callMan_ may be null here.
    return TGameParts{Bases, callMan_.get(), ParamMan, DBManager, TextHistoryFormats};
}

bool TEngine::ApplyRequests()
{
    if (!project_ || project_->Requests.empty()) return false;
    // The queue is taken whole and emptied before any request runs. If the run is ending after a
    // failure, the whole batch is discarded.
    std::vector<TProject::TGameRequest> requests = std::move(project_->Requests);
    project_->Requests.clear();
    const bool ending = TerminateRequested || exiting_;
    if (ending && scenarioFailed_) return false;
    bool loaded = false;
    // Example: the queue [save 1, load 2, save 3] during play runs all three in order and returns
    // true if load 2 succeeded. While exiting, only saves 1 and 3 run and the result is false.
    for (const TProject::TGameRequest& request : requests) {
        if (!request.Load)
            SaveGame(request.Slot, request.Caption, request.Page, request.Line);
        else if (!ending)
            loaded |= LoadGame(request.Slot);
    }
    return loaded;
}

bool TEngine::SaveGame(int slot, const std::string& caption, const std::string& page, int index)
{
    // An empty caption or a negative slot is refused before anything is written.
    if (caption.empty() || slot < 0 || !project_ || !callMan_ || !ParamMan) return false;
    std::vector<uint8_t> record = WriteGameRecord(caption, page, index, GameParts());
    std::optional<std::vector<uint8_t>> status;
    if (project_->SaveStatus)
        status = WriteStatusRecord(*ParamMan, TextRead, DBManager,
                                   services_.Components && services_.Components->Dither());
    // Slot and status go into one rewrite of the save file. With no save file, written is false
    // and the warning below names no path.
    bool written = saveFile_ && saveFile_->Update([&](TVrFileCollection& archive) {
        ReplaceMember(archive, SlotMemberName(slot), std::move(record));
        if (status) ReplaceMember(archive, StatusMemberName, std::move(*status));
    });
    if (!written) {
        // A folder refused at start was named then; the title hears of each failure all the same.
        if (options_.ShowWarning && !saveFolderRefused_)
            options_.ShowWarning(Utf8ToCp932(saveFile_ ? saveFile_->Path() + ":" : std::string()) +
                                     Utf8ToCp932("データファイルを作成することができません"),
                                 Utf8ToCp932("警告"));
        return false;
    }
    // The caption changes only after the file was written, so a failed save leaves the slot list
    // as it was.
    project_->SetSlotCaption(slot, caption);
    return true;
}

bool TEngine::LoadGame(int slot)
{
    if (slot < 0 || !saveFile_ || !callMan_ || !ParamMan) return false;
    // The slot member is looked up by name; a missing one returns false without any warning.
    std::unique_ptr<TVrFileCollection> archive = saveFile_->Open();
    const TVrFile* member = archive->FindFile(SlotMemberName(slot));
    if (!member) return false;
    std::string refusal = UnusableSaveMessage();
    try {
        std::vector<uint8_t> bytes = archive->ReadFileBytes(*member);
        // The first four bytes are the record's version, little-endian. The top byte is widened to
        // unsigned before the shift. Example: a version of 100 is below 107, so the generic
        // refusal is cleared and the record reader's own message is shown.
        if (bytes.size() >= 4 &&
            (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24) < OldestGameSaveVersion)
            refusal.clear(); // the record's own message says why
        // The record is read whole first and committed only after the read succeeds, so a throw
        // leaves the game untouched.
        TGameRecord record = ReadGameRecord(bytes, GameParts());
        record.Commit();
        return true;
    } catch (const ERukoError& error) {
        // Named by the save file and the slot's member, as rukotool saves lists them.
        const std::string where = Utf8ToCp932(saveFile_->Path()) + "(" + SlotMemberName(slot) + "):";
        // A cause that names a file (a damaged page the save resumes in) follows the refusal.
        std::string cause;
        // Example: with refusal R and the error "p.txt:damaged", the warning is where + R +
        // "\r\np.txt:damaged". An error without ':' shows R alone.
        if (!refusal.empty() && std::string_view(error.what()).find(':') != std::string_view::npos)
            cause = "\r\n" + std::string(error.what());
        if (options_.ShowWarning)
            options_.ShowWarning(where + (refusal.empty() ? std::string(error.what()) : refusal) + cause,
                                 Utf8ToCp932("警告"));
        return false;
    }
}

void TEngine::CheckSaveFolder()
{
    // A folder that exists but cannot be listed or written keeps every save out: said once.
    std::string path = saveFile_->Path();
    // Keeps the path up to and including its last '/'. With no '/', rfind gives npos, npos + 1 is
    // 0, and the folder is empty, which returns below.
    std::string folder = path.substr(0, path.rfind('/') + 1);
    std::error_code error;
    // Climbs to the nearest existing ancestor: "/a/b/c/" becomes "/a/b/", and the loop stops at
    // "/". The error_code overload keeps exists from throwing.
    while (folder.size() > 1 && !std::filesystem::exists(folder, error)) {
        folder.pop_back();
        folder.erase(folder.rfind('/') + 1);
    }
    // The nearest existing folder must allow reading, writing and entering; otherwise every save
    // is refused, and that is said once.
    if (folder.empty() || access(folder.c_str(), R_OK | W_OK | X_OK) == 0) return;
    saveFolderRefused_ = true;
    if (options_.ShowWarning)
        options_.ShowWarning(Utf8ToCp932(folder) + Utf8ToCp932(":データファイルを作成することができません"),
                             Utf8ToCp932("警告"));
}

bool TEngine::FileAvailable(const std::string& name)
{
    // Once the project exists it decides, which may ask to install the file; before that only the
    // file manager's Exists counts.
    return project_ ? project_->EnsureFileAvailable(name) : FileManager && FileManager->Exists(name);
}

void TEngine::Step()
{
    // Steps run only once the project has been created and the call manager exists.
    if (callMan_ && project_ && project_->Created()) callMan_->Step();
}

void TEngine::FreeProject()
{
    if (project_) {
        project_->Destroy();
        // The dump is written after Destroy, so it holds the variables as the exit page left them.
        if (!options_.DumpVarsFile.empty() && ParamMan &&
            !WriteVariablesJson(*ParamMan, options_.DumpVarsFile))
            std::fprintf(stderr, "rukoplay: cannot write %s\n", options_.DumpVarsFile.c_str());
        // The name is cleared so a second FreeProject, such as the destructor's, writes no second
        // dump.
        options_.DumpVarsFile.clear();
    }
    project_.reset();
    // The built-ins must not reach a call manager that is gone.
    services_.ArgCount = nullptr;
    services_.Arg = nullptr;
    services_.SenderName = nullptr;
    services_.CallResult = nullptr;
    services_.StackCount = nullptr;
    services_.DeleteStack = nullptr;
    // Pages is unhooked only if it still points at this engine's source.
    if (TextHistoryFormats && TextHistoryFormats->Pages == historyPages_.get())
        TextHistoryFormats->Pages = nullptr;
    historyPages_.reset();
    callMan_.reset();
    events_.Clear();
}

void TEngine::FreeVariableStore()
{
    // The host is detached from ParamMan before the store is reset, and freed last, so the store
    // never holds a dangling host.
    sysFuncMan_.Reset();
    if (paramMan_) paramMan_->SetHost(nullptr);
    paramMan_.Reset();
    systemHost_.reset();
}

} // namespace ruko
