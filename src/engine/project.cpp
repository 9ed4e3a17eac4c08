/*
 * Reads and writes the project settings file and starts and ends a title from it. TProjectSetting
 * parses into a temporary copy and enforces screen-size limits, gating each later field on the
 * stored version. TProject::Create loads "ruko.rpb" through FileManager and copies its fields. It
 * then hands each global declaration to the host or to ParamMan and opens the start page. Destroy
 * runs once after a successful Create: it runs the exit page and then saves the status.
 * TerminateRequested stays set throughout setup and is cleared only once the title is ready to
 * run.
 */
#include "engine/project.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "graphics/wipe.h"
#include "io/fields.h"
#include "params/paramcollection.h"

namespace ruko {

namespace {

// The type byte decides which value follows the name: 1 an int, 2 an extended real, 3 a bool, 4 a
// string. Any other type carries only its name.
TGlobalVarDecl ReadDeclaration(TKwBigStream& s)
{
    TGlobalVarDecl decl;
    decl.Type = ReadByte(s);
    decl.Name = ReadStr(s);
    switch (decl.Type) {
    case 1:
        decl.IntValue = ReadInt(s);
        break;
    case 2:
        decl.RealValue = ReadExtended(s);
        break;
    case 3:
        decl.BoolValue = ReadBool(s);
        break;
    case 4:
        decl.StrValue = ReadStr(s);
        break;
    default:
        break;
    }
    return decl;
}

// Must mirror ReadDeclaration exactly, type by type.
void WriteDeclaration(TKwBigStream& s, const TGlobalVarDecl& decl)
{
    WriteByte(s, decl.Type);
    WriteStr(s, decl.Name);
    switch (decl.Type) {
    case 1:
        WriteInt(s, decl.IntValue);
        break;
    case 2:
        WriteExtended(s, decl.RealValue);
        break;
    case 3:
        WriteBool(s, decl.BoolValue);
        break;
    case 4:
        WriteStr(s, decl.StrValue);
        break;
    default:
        break;
    }
}

} // namespace

void DeclareProjectGlobal(TParamCollection& store, const TGlobalVarDecl& decl)
{
    // Unknown types are ignored, and so is a name already in the store: the existing variable and
    // its value are left untouched.
    if (decl.Type < ptInt || decl.Type > ptStr || store.Find(decl.Name)) return;
    TParamCollectionItem& item = store.AddVariable(decl.Type, decl.Name);
    item.Persistent = 1;
    switch (decl.Type) {
    case ptInt:
        item.Value->SetInt(decl.IntValue);
        break;
    case ptFloat:
        item.Value->SetFloat(decl.RealValue);
        break;
    case ptFlag:
        item.Value->SetFlag(decl.BoolValue);
        break;
    case ptStr:
        item.Value->SetStr(decl.StrValue);
        break;
    default:
        break;
    }
}

void TProjectSetting::LoadFromStream(TKwBigStream& s, const std::string& fileName)
{
    // Parsing into a local copy and assigning only at the end leaves *this unchanged when any
    // error is raised.
    TProjectSetting read;
    read.Version = ReadU32(s);
    // Raised before the try block, so the unsupported-version error is not replaced by the
    // damaged-file message.
    if (read.Version > NewestVersion) RaiseError(Utf8ToCp932("このバージョンには対応していません"));
    uint32_t v = read.Version;
    try {
        read.Title = ReadStr(s);
        read.ScreenWidth = ReadInt(s);
        read.ScreenHeight = ReadInt(s);
        read.FullScreenWidth = ReadInt(s);
        read.FullScreenHeight = ReadInt(s);
        read.StartPage = ReadStr(s);
        if (v >= 110) read.ExitPage = ReadStr(s);
        read.RegistryKey = ReadStr(s);
        read.IdentCode = ReadInt(s);
        read.SaveStatus = v > 103 ? ReadBool(s) : false;
        read.Reserved1 = v >= 106 ? ReadByte(s) : 0;
        if (v >= 109) read.MediaExtensions = ReadStr(s);
        read.PauseWhenInactive = v >= 113 ? ReadBool(s) : false;
        read.Reserved2 = v >= 114 ? ReadByte(s) : 0;
        // Files older than version 116 default to showing the toolbar.
        read.ShowToolbar = v >= 116 ? ReadBool(s) : true;
        read.DiskPrompt = ReadStr(s);
        read.ExitPrompt = ReadStr(s);
        int32_t count = ReadInt(s);
        // A type byte and a name length at least; grown as declarations arrive, since one costs
        // far more than its five bytes.
        CheckCount(s, count, 5);
        for (int32_t i = 0; i < count; ++i)
            read.Variables.push_back(ReadDeclaration(s));
        read.FolderDisks.LoadFromStream(s);
    } catch (const ERukoError&) {
        // Any reader error becomes the damaged-file message prefixed with fileName, and the
        // original text is dropped.
        RaiseError(FormatText(Utf8ToCp932("%s:ファイルが破壊されています").c_str(), fileName.c_str()));
    }
    // The window size must be at least 1, while the full-screen size may be 0, and both are capped
    // at MaxScreenSize. Example: a 640×0 window is refused, but a 0×0 full screen is accepted.
    auto valid = [](int32_t size, int32_t low) { return size >= low && size <= MaxScreenSize; };
    // Named with the limit, so an author sees at once what to change.
    auto refuse = [&](int32_t width, int32_t height) {
        RaiseError(FormatText(Utf8ToCp932("%s:画面サイズ%d×%dは扱えません（最大%d×%d）").c_str(),
                              fileName.c_str(), width, height, MaxScreenSize, MaxScreenSize));
    };
    if (!valid(read.ScreenWidth, 1) || !valid(read.ScreenHeight, 1))
        refuse(read.ScreenWidth, read.ScreenHeight);
    if (!valid(read.FullScreenWidth, 0) || !valid(read.FullScreenHeight, 0))
        refuse(read.FullScreenWidth, read.FullScreenHeight);
    *this = std::move(read);
}

void TProjectSetting::SaveToStream(TKwBigStream& s) const
{
    uint32_t v = Version;
    WriteU32(s, v);
    WriteStr(s, Title);
    WriteInt(s, ScreenWidth);
    WriteInt(s, ScreenHeight);
    WriteInt(s, FullScreenWidth);
    WriteInt(s, FullScreenHeight);
    WriteStr(s, StartPage);
    if (v >= 110) WriteStr(s, ExitPage);
    WriteStr(s, RegistryKey);
    WriteInt(s, IdentCode);
    // These version gates must match the reader's; SaveStatus is present from 104 on.
    if (v > 103) WriteBool(s, SaveStatus);
    if (v >= 106) WriteByte(s, Reserved1);
    if (v >= 109) WriteStr(s, MediaExtensions);
    if (v >= 113) WriteBool(s, PauseWhenInactive);
    if (v >= 114) WriteByte(s, Reserved2);
    if (v >= 116) WriteBool(s, ShowToolbar);
    WriteStr(s, DiskPrompt);
    WriteStr(s, ExitPrompt);
    WriteInt(s, static_cast<int32_t>(Variables.size()));
    for (const TGlobalVarDecl& decl : Variables)
        WriteDeclaration(s, decl);
    FolderDisks.SaveToStream(s);
}

std::vector<uint8_t> TProjectSetting::SaveToBytes() const
{
    TKwBigMemoryStream s;
    SaveToStream(s);
    return s.TakeBytes();
}

TProject::TProject(TProjectHost host)
    : Title(Utf8ToCp932("情報")), DiskPrompt(Utf8ToCp932("ディスク%dを入れてから[OK]をクリックしてください")),
      ExitPrompt(Utf8ToCp932("終了します")), host_(std::move(host))
{
}

TProject::~TProject()
{
    // Safe to reach after an explicit Destroy, because the flags make Destroy act only once.
    Destroy();
}

void TProject::Create(bool configOnly)
{
    TerminateRequested = true;
    // When LocateGameData fails, created_ stays false and TerminateRequested stays set, so Destroy
    // later does nothing.
    if (!configOnly && host_.LocateGameData && !host_.LocateGameData()) return;

    std::vector<uint8_t> bytes;
    if (FileManager && FileManager->Exists("ruko.rpb")) bytes = FileManager->LoadFile("ruko.rpb");
    if (bytes.empty())
        RaiseError(Utf8ToCp932(FileManager ? FileManager->BaseFolder() : std::string()) + "ruko.rpb" +
                   (FileManager ? FileManager->SearchedArchives() : std::string()) +
                   Utf8ToCp932(":ファイルがありません\r\nプロジェクトがありません"));
    TProjectSetting setting;
    {
        TKwBigMemoryStream stream(std::move(bytes));
        try {
            setting.LoadFromStream(stream);
        } catch (const ERukoError& error) {
            // Named by where it came from: the loose file, or the archive holding it.
            std::string message = error.what();
            // A message beginning with "ruko.rpb:" (9 characters) loses that prefix and is named
            // by SourceOf instead.
            if (message.rfind("ruko.rpb:", 0) == 0) message.erase(0, 9);
            RaiseError(FileManager->SourceOf("ruko.rpb") + ":" + message);
        }
    }

    Title = setting.Title;
    ScreenWidth = setting.ScreenWidth;
    ScreenHeight = setting.ScreenHeight;
    FullScreenWidth = setting.FullScreenWidth;
    FullScreenHeight = setting.FullScreenHeight;
    StartPage = setting.StartPage;
    ExitPage = setting.ExitPage;
    RegistryKey = setting.RegistryKey;
    IdentCode = setting.IdentCode;
    SaveStatus = setting.SaveStatus;
    MediaExtensions = setting.MediaExtensions;
    PauseWhenInactive = setting.PauseWhenInactive;
    ShowToolbar = setting.ShowToolbar;
    // Empty prompts in the file keep the defaults rather than showing blank boxes.
    if (!setting.DiskPrompt.empty()) DiskPrompt = setting.DiskPrompt;
    if (!setting.ExitPrompt.empty()) ExitPrompt = setting.ExitPrompt;
    FolderDisks = setting.FolderDisks;
    if (host_.SetTitle) host_.SetTitle(Title);
    // The zoom-in transition zooms into the screen's centre unless a flip names a point.
    SetWipeDefaults(WipeTypeByName("TWipeZoomin"), ScreenWidth / 2, ScreenHeight / 2);
    if (FileManager) FileManager->SetProjectPrompts(Title, DiskPrompt, ExitPrompt);

    // Status is restored before the globals are declared. With ParamMan, any name already in the
    // store keeps its value, since DeclareProjectGlobal skips it.
    if (host_.RestoreStatus) host_.RestoreStatus();
    for (const TGlobalVarDecl& decl : setting.Variables) {
        if (host_.DeclareGlobal)
            host_.DeclareGlobal(decl);
        else if (ParamMan)
            DeclareProjectGlobal(*ParamMan, decl);
    }
    TerminateRequested = false;
    if (host_.LoadSlotCaptions) host_.LoadSlotCaptions();

    // A rebuilt title may ship the original project to keep the original disc layout.
    if (FileManager && FileManager->Exists("/original_ruko.rpb")) {
        TProjectSetting original;
        TKwBigMemoryStream stream(FileManager->LoadFile("/original_ruko.rpb"));
        // Only FolderDisks is taken from this file. Its errors are passed on, named with its own
        // path.
        original.LoadFromStream(stream, "/original_ruko.rpb");
        FolderDisks = original.FolderDisks;
    }

    // Set before the start page is checked, so Destroy still runs the exit page and saves the
    // status when the start page is missing.
    created_ = true;
    if (FileManager && FileManager->Exists(StartPage)) {
        if (host_.StartPage) host_.StartPage(StartPage);
    } else {
        // Named with the project that gives it: a damaged project may name no page at all.
        if (host_.ShowWarning)
            host_.ShowWarning(
                Utf8ToCp932("スタートページがありません") + "\r\n" +
                    (FileManager ? FileManager->SourceOf("ruko.rpb") : std::string("ruko.rpb")) +
                    ": StartPage=" + StartPage,
                Utf8ToCp932("警告"));
        TerminateRequested = true;
    }
}

void TProject::Destroy()
{
    // Runs at most once, and only after Create has reached created_.
    if (!created_ || destroyed_) return;
    destroyed_ = true;
    if (!ExitPage.empty() && host_.RunExitPage) {
        // Cleared so the exit page can run; set again afterwards. Only ERukoError is swallowed,
        // and other exceptions still escape before WriteStatus.
        TerminateRequested = false;
        try {
            host_.RunExitPage(ExitPage);
        } catch (const ERukoError&) {
            // A failing exit page must not keep the status from being saved.
        }
        TerminateRequested = true;
    }
    WriteStatus();
}

void TProject::WriteStatus()
{
    // Nothing is saved unless the project asked for it through SaveStatus.
    if (created_ && SaveStatus && host_.SaveStatus) host_.SaveStatus();
}

bool TProject::EnsureFileAvailable(std::string_view name)
{
    // A name that exists is available at once. A name with no disk (DiskOf ≤ 0) is not available,
    // and nobody is asked for it.
    if (name.empty() || !FileManager) return false;
    if (FileManager->Exists(name)) return true;
    int32_t disk = FolderDisks.DiskOf(name);
    if (disk <= 0) return false;
    std::string extension = LowerCaseText(GameExtension(name)) + ".";
    // The lower-cased extension plus a dot is searched in MediaExtensions plus a dot, so the last
    // listed extension matches like the others. Listed media extensions never prompt for a disk.
    if (LowerCaseText(MediaExtensions + ".").find(extension) != std::string::npos) return false;
    return FileManager->AskDisk(disk);
}

std::string TProject::GetSlotCaption(int slot) const
{
    // A slot never given a caption answers an empty string.
    auto it = slotCaptions_.find(slot);
    return it == slotCaptions_.end() ? std::string() : it->second;
}

void TProject::SetSlotCaption(int slot, const std::string& caption)
{
    slotCaptions_[slot] = caption;
}

} // namespace ruko
