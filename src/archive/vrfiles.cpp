/*
 * Resolves game file names for the player across three kinds of source, in this order for reads:
 * loose files under the base folder, then the registered archives in registration order, then the
 * mounted disc roots. Archives are owned by the manager and announced through OnAdd and OnRemove,
 * and disc roots come from /proc/self/mounts plus the user ini. Members that a caller needs as
 * real host files are extracted into a private work folder and tracked as locks until released;
 * released paths wait in a stale list until DeleteStaleWorkFiles or destruction unlinks them.
 * Prompts for discs go through the host callbacks, or to stderr with an Abort answer when none are
 * set.
 */
#include "archive/vrfiles.h"

#include "archive/header.h"
#include "archive/hostpath.h"
#include "base/debugreport.h"
#include "base/error.h"
#include "base/fileio.h"
#include "base/globals.h"
#include "base/inifile.h"
#include "base/text.h"
#include "io/fields.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <unordered_set>

namespace ruko {

// Starts null; nothing in this file assigns it.
TVrFileManager* FileManager = nullptr;

namespace {

// realpath resolves links, "." and ".." and allocates its result with malloc, hence the free; a
// path it cannot resolve, such as a missing file, comes back unchanged so comparisons fall back to
// the text.
std::string CanonicalPath(const std::string& hostPath)
{
    char* resolved = realpath(hostPath.c_str(), nullptr);
    if (!resolved) return hostPath;
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

// [[noreturn]] lets LoadFile and OpenRange end on this call without a return value; the debug line
// is logged in UTF-8 before the CP932 error is raised.
[[noreturn]] void RaiseMissing(std::string_view name)
{
    if (DebugReporting()) DebugReport("file \"" + Cp932ToUtf8(std::string(name)) + "\" not found");
    RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), std::string(name).c_str()));
}

// Under --debug: a member whose bytes do not match its CRC-32 is reported (once a member).
void CheckMemberUnderDebug(TVrFileCollection& archive, std::string_view name)
{
    if (!DebugReporting()) return;
    // Keyed by archive address and member name; emplace reports false for a pair already seen, so
    // each pair is verified at most once per process.
    static std::set<std::pair<const TVrFileCollection*, std::string>> checked;
    if (!checked.emplace(&archive, std::string(name)).second) return;
    const TVrFile* file = archive.FindFile(name);
    if (file && !archive.ChecksumMatches(*file))
        DebugReport("archive member \"" + Cp932ToUtf8(std::string(name)) + "\": its CRC-32 does not match");
}

// Octal escapes of /proc/self/mounts ("\040" for a space).
std::string UnescapeMountPath(const std::string& text)
{
    // Example: "/media/My\040Disc" becomes "/media/My Disc"; a backslash not followed by three
    // octal digits is copied as is and the characters after it are handled normally.
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        bool octal = text[i] == '\\';
        int value = 0;
        for (size_t k = 1; octal && k <= 3; ++k) {
            octal = i + k < text.size() && text[i + k] >= '0' && text[i + k] <= '7';
            value = value * 8 + (octal ? text[i + k] - '0' : 0);
        }
        if (octal) {
            result += static_cast<char>(value);
            // Together with the loop step this skips the backslash and its three digits.
            i += 3;
        } else {
            result += text[i];
        }
    }
    return result;
}

// The prompt texts come from the project file: only "%d" is replaced, never taken as a format.
std::string FormatDiskPrompt(const std::string& prompt, int disk)
{
    std::string result;
    // Stepping by CharLength keeps a CP932 trailing byte that equals '%' from being read as a
    // marker. Example: "ディスク%dを入れて" with disk 2 gives "ディスク2を入れて".
    for (size_t i = 0; i < prompt.size(); i += CharLength(prompt, i)) {
        if (prompt[i] == '%' && i + 1 < prompt.size() && prompt[i + 1] == 'd') {
            result += std::to_string(disk);
            // Moves onto the 'd', a one-byte character, so the loop step passes it too.
            ++i;
        } else if (prompt[i] == '%' && i + 1 < prompt.size() && prompt[i + 1] == '%') {
            result += '%';
            ++i;
        } else {
            result.append(prompt, i, CharLength(prompt, i));
        }
    }
    return result;
}

std::string NameFromHost(const std::string& utf8)
{
    std::string cp932;
    // Host names that cannot be expressed in CP932 come back empty, and ListFiles skips them.
    return TryUtf8ToCp932(utf8, cp932) ? cp932 : std::string();
}

} // namespace

TVrFileManager::TVrFileManager()
    : projectTitle_(Utf8ToCp932("情報")),
      diskPrompt_(Utf8ToCp932("ディスク%dを入れてから[OK]をクリックしてください")),
      exitPrompt_(Utf8ToCp932("終了します"))
{
    // Scanned at construction so disc roots are known before any lookup.
    RefreshDiscRoots();
}

TVrFileManager::~TVrFileManager()
{
    // Clear fires OnRemove for each archive first; every work file still locked is then queued
    // with the stale ones and unlinked.
    Clear();
    for (const TVrLockData& lock : locks_)
        staleWorkFiles_.push_back(lock.Path);
    locks_.clear();
    DeleteStaleWorkFiles();
    // Only a folder this manager made with mkdtemp is removed, and rmdir succeeds only once it is
    // empty.
    if (ownTempFolder_) rmdir(tempFolder_.c_str());
}

void TVrFileManager::SetTempFolder(const std::string& hostFolder)
{
    tempFolder_ = hostFolder;
    // A folder given by the caller is not owned, so the destructor leaves it in place.
    ownTempFolder_ = false;
    // The trailing slash lets ExtractToWorkFile append a file name directly.
    if (!tempFolder_.empty() && tempFolder_.back() != '/') tempFolder_ += '/';
}

void TVrFileManager::SetProjectPrompts(const std::string& title, const std::string& diskPrompt,
                                       const std::string& exitPrompt)
{
    projectTitle_ = title;
    diskPrompt_ = diskPrompt;
    exitPrompt_ = exitPrompt;
}

// --- sources ------------------------------------------------------------------------------------

int TVrFileManager::Register(std::unique_ptr<TVrFileCollection> archive)
{
    archives_.push_back(std::move(archive));
    // Taken after the push, so it is the new archive's index; OnAdd then sees the archive already
    // registered.
    int index = ArchiveCount() - 1;
    if (OnAdd) OnAdd(*this, archives_.back().get());
    return index;
}

int TVrFileManager::AddArchive(const std::string& hostPath, bool viaTrailer)
{
    if (!hostPath.empty()) {
        // Duplicates are detected by canonical path, so two spellings of one file give -1 and
        // nothing is registered; an empty path registers an archive with no file.
        std::string canonical = CanonicalPath(hostPath);
        for (const auto& archive : archives_)
            if (!archive->FileName.empty() && CanonicalPath(archive->FileName) == canonical) return -1;
    }
    auto archive = std::make_unique<TVrFileCollection>();
    // If Open raises, the archive is destroyed before Register and nothing is added.
    if (!hostPath.empty()) archive->Open(hostPath, viaTrailer);
    return Register(std::move(archive));
}

bool TVrFileManager::HasTrailerMarker(const std::string& hostPath)
{
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char marker[2] = {};
    off_t size = lseek(fd, 0, SEEK_END);
    // Only the size and the final "rk" are checked; whether the stored directory offset is valid
    // is left to the archive's trailer reader. A failed lseek gives -1, which is below
    // TrailerSize.
    bool found =
        size >= TrailerSize && pread(fd, marker, 2, size - 2) == 2 && marker[0] == 'r' && marker[1] == 'k';
    close(fd);
    return found;
}

void TVrFileManager::RegisterDataSources(const std::string& playerPath,
                                         const std::vector<std::string>& params)
{
    if (params.empty()) {
        // The real path, so the archive's folder is the player's and not /proc/self.
        std::string player = CanonicalPath(playerPath);
        // With no parameters the player's own folder is the base folder, and the player is added
        // only when it carries a trailer.
        SetBaseFolder(HostFolderOf(player));
        if (HasTrailerMarker(player)) AddArchive(player, true);
        return;
    }
    // The first parameter becomes the base folder even when it is a file; each parameter that is a
    // folder contributes its game.dat, each file with a trailer is added through it, and any other
    // parameter is ignored.
    SetBaseFolder(params.front());
    for (const std::string& param : params) {
        if (HostFolderExists(param)) {
            std::string gameDat = ResolveGamePath(param, "game.dat");
            if (!gameDat.empty()) AddArchive(gameDat);
        } else if (HostFileExists(param) && HasTrailerMarker(param)) {
            AddArchive(param, true);
        }
    }
}

int TVrFileManager::AddArchiveSource(std::shared_ptr<const TRangeSource> source, int64_t directoryOffset,
                                     const std::string& displayName)
{
    auto archive = std::make_unique<TVrFileCollection>();
    archive->OpenSource(std::move(source), directoryOffset, displayName);
    return Register(std::move(archive));
}

void TVrFileManager::RemoveArchive(int index)
{
    // Out-of-range indexes are ignored; OnRemove runs before the erase, so the callback still sees
    // a live archive.
    if (index < 0 || index >= ArchiveCount()) return;
    if (OnRemove) OnRemove(*this, *archives_[static_cast<size_t>(index)]);
    archives_.erase(archives_.begin() + index);
}

void TVrFileManager::Clear()
{
    // Removing from the end keeps the remaining indexes stable.
    while (!archives_.empty())
        RemoveArchive(ArchiveCount() - 1);
}

void TVrFileManager::SetBaseFolder(const std::string& hostFolder)
{
    baseFolder_ = hostFolder;
    if (!baseFolder_.empty() && baseFolder_.back() != '/') baseFolder_ += '/';
    // A null archive tells OnAdd that the base folder changed rather than that an archive was
    // added.
    if (OnAdd) OnAdd(*this, nullptr);
}

// --- lookups ------------------------------------------------------------------------------------

std::string TVrFileManager::FindLooseFile(std::string_view name)
{
    // An empty result from ResolveGamePath means not found; the base folder is tried before the
    // disc roots in their listed order.
    std::string path = ResolveGamePath(baseFolder_, name);
    if (!path.empty()) return path;
    for (const std::string& root : discRoots_) {
        path = ResolveGamePath(root, name);
        if (!path.empty()) return path;
    }
    return std::string();
}

bool TVrFileManager::Exists(std::string_view name)
{
    // Unlike reads, this checks archives before loose files; either way the answer is the same.
    if (name.empty()) return false;
    if (FindItem(name)) return true;
    return !FindLooseFile(name).empty();
}

TVrFile* TVrFileManager::FindItem(std::string_view name)
{
    for (const auto& archive : archives_)
        if (TVrFile* file = archive->FindFile(name); file && file->Name() != DirectoryTerminator) return file;
    return nullptr;
}

std::vector<uint8_t> TVrFileManager::LoadFile(std::string_view name)
{
    // A loose file in the base folder overrides any archive member of the same name.
    std::string loose = ResolveGamePath(baseFolder_, name);
    TKwBigMemoryStream file;
    if (!loose.empty()) {
        file.LoadFromFile(loose);
        return file.TakeBytes();
    }
    for (const auto& archive : archives_) {
        std::vector<uint8_t> bytes;
        // TryReadMember reads only the archive itself, so loose files on disc roots are reached
        // only after every archive misses.
        if (archive->TryReadMember(name, bytes)) {
            CheckMemberUnderDebug(*archive, name);
            return bytes;
        }
    }
    for (const std::string& root : discRoots_) {
        loose = ResolveGamePath(root, name);
        if (!loose.empty()) {
            file.LoadFromFile(loose);
            return file.TakeBytes();
        }
    }
    RaiseMissing(name);
}

std::string TVrFileManager::SearchedArchives() const
{
    std::string names;
    for (const auto& archive : archives_)
        if (!archive->FileName.empty())
            names += (names.empty() ? " (" : ", ") + Utf8ToCp932(archive->FileName);
    // Example: archives a.dat and b.dat give " (a.dat, b.dat)"; with no file-backed archives the
    // result is empty, ready to append to a message.
    return names.empty() ? names : names + ")";
}

std::string TVrFileManager::SourceOf(std::string_view name)
{
    std::string loose = ResolveGamePath(baseFolder_, name);
    if (!loose.empty()) return Utf8ToCp932(loose);
    for (const auto& archive : archives_) {
        const TVrFile* file = archive->FindFile(name);
        if (!file || file->Name() == DirectoryTerminator) continue;
        // The first archive holding the name decides; one made at run time has no file to name, so
        // the search skips the remaining archives and goes on to the disc roots.
        if (archive->FileName.empty()) break; // made at run time
        return std::string(name) + " in " + Utf8ToCp932(archive->FileName);
    }
    for (const std::string& root : discRoots_) {
        loose = ResolveGamePath(root, name);
        if (!loose.empty()) return Utf8ToCp932(loose);
    }
    return std::string(name);
}

void TVrFileManager::LoadToStream(TKwBigStream& stream, std::string_view name)
{
    // A memory stream is emptied so it holds exactly the file; any other stream is written at its
    // current position.
    if (auto* memory = dynamic_cast<TKwBigMemoryStream*>(&stream)) memory->Clear();
    std::vector<uint8_t> bytes = LoadFile(name);
    WriteExact(stream, bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
}

std::unique_ptr<TRangeStream> TVrFileManager::OpenRange(std::string_view name)
{
    std::string loose = ResolveGamePath(baseFolder_, name);
    // A loose file that exists but cannot be opened falls through to the archives.
    if (!loose.empty())
        if (auto stream = TRangeStream::OpenFile(loose)) return stream;
    for (const auto& archive : archives_)
        if (auto stream = archive->OpenRange(name)) {
            CheckMemberUnderDebug(*archive, name);
            return stream;
        }
    for (const std::string& root : discRoots_) {
        loose = ResolveGamePath(root, name);
        if (!loose.empty())
            if (auto stream = TRangeStream::OpenFile(loose)) return stream;
    }
    RaiseMissing(name);
}

std::string TVrFileManager::GetLocalFileName(std::string_view name)
{
    std::string loose = ResolveGamePath(baseFolder_, name);
    if (!loose.empty()) return loose;
    for (const auto& archive : archives_) {
        TVrFile* file = archive->FindFile(name);
        // Members with neither memory data nor archive data cannot be extracted and are passed
        // over.
        if (!file || file->Name() == DirectoryTerminator || (!file->Data && !archive->HasData())) continue;
        for (const TVrLockData& lock : locks_)
            if (lock.Name == name) return lock.Path;
        return ExtractToWorkFile(*archive, name);
    }
    for (const std::string& root : discRoots_) {
        loose = ResolveGamePath(root, name);
        if (!loose.empty()) return loose;
    }
    // Falls back to the name itself in UTF-8, whether or not such a host file exists.
    return Cp932ToUtf8(name);
}

std::string TVrFileManager::ExtractToWorkFile(TVrFileCollection& archive, std::string_view name)
{
    if (tempFolder_.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rukoplay-XXXXXX";
        // The work folder is made lazily under TMPDIR, or /tmp when that is unset or empty, and
        // owned by this manager.
        if (!mkdtemp(pattern.data())) RaiseError(Utf8ToCp932("作業用ファイルが作れません"));
        SetTempFolder(pattern);
        ownTempFolder_ = true;
    }
    int id = nextLockId_;
    auto used = [&](int candidate) {
        for (const TVrLockData& lock : locks_)
            if (lock.Id == candidate) return true;
        return false;
    };
    // Takes the first id from nextLockId_ not held by a lock, then moves nextLockId_ past held
    // ids. Example: ids 3 and 4 held and nextLockId_ 3 give id 5 and nextLockId_ 6.
    while (used(id))
        ++id;
    nextLockId_ = id + 1;
    while (used(nextLockId_))
        ++nextLockId_;

    std::string extension;
    TryCp932ToUtf8(GameExtension(name), extension);
    // An extension containing '/' would place the file outside the work folder, so it is dropped.
    if (extension.find('/') != std::string::npos) extension.clear();
    char stem[16];
    // Example: id 26 gives the stem "~rk0000001A".
    std::snprintf(stem, sizeof stem, "~rk%.8X", static_cast<unsigned>(id));
    std::string path = tempFolder_ + stem + extension;

    std::vector<uint8_t> bytes;
    if (!archive.TryReadMember(name, bytes)) RaiseMissing(name);
    // Written under another name and renamed only when complete, so a failed extraction never
    // leaves a file that a later call would take for the member. Work files end with the run.
    if (!WriteAtomically(
            path,
            [&](THostFile& file) { return file.WriteAll(bytes.data(), static_cast<int64_t>(bytes.size())); },
            {.Permissions = 0600, .Durable = false}))
        RaiseError(Utf8ToCp932("作業用ファイルが作れません"));
    locks_.push_back({std::string(name), id, path});
    return path;
}

void TVrFileManager::ReleaseLocalFile(std::string_view name)
{
    // Only the first lock of that name is released; the file is unlinked later, by
    // DeleteStaleWorkFiles or the destructor. Unknown names do nothing.
    for (size_t i = 0; i < locks_.size(); ++i)
        if (locks_[i].Name == name) {
            staleWorkFiles_.push_back(locks_[i].Path);
            locks_.erase(locks_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void TVrFileManager::DeleteStaleWorkFiles()
{
    for (const std::string& path : staleWorkFiles_)
        unlink(path.c_str());
    staleWorkFiles_.clear();
}

void TVrFileManager::ListFiles(std::string_view path, std::vector<std::string>& list)
{
    // Archive names come first; host files are then added only when no name in the list, including
    // entries it held before the call, matches them case-insensitively.
    for (const auto& archive : archives_)
        archive->ListFolder(path, list);
    std::string prefix(path);
    // Host names are prefixed with the folder and a backslash, so they read as "folder\name" like
    // archive names.
    if (!prefix.empty() && !EndsWithSeparator(prefix)) prefix += '\\';
    std::unordered_set<std::string> known;
    for (const std::string& name : list)
        known.insert(UpperCaseText(name));
    auto addFolder = [&](const std::string& root) {
        std::string folder = prefix.empty() ? root : ResolveGamePath(root, prefix, true);
        if (folder.empty() || !HostFolderExists(folder)) return;
        for (const std::string& entry : ListHostFiles(folder)) {
            std::string name = NameFromHost(entry);
            if (name.empty()) continue;
            name = prefix + name;
            if (known.insert(UpperCaseText(name)).second) list.push_back(name);
        }
    };
    if (!baseFolder_.empty()) addFolder(baseFolder_);
    for (const std::string& root : discRoots_)
        addFolder(root);
}

std::string TVrFileManager::FolderOf(std::string_view fileName)
{
    // Example: "a\b.txt" gives "a\", "x.txt" gives "". For drive names such as "C:foo" or UNC
    // names starting "\\", a later ':' also cuts, so "C:foo" gives "C:".
    size_t cut = FindLastChar(fileName, '\\');
    bool special = (fileName.size() >= 2 && fileName[0] == '\\' && fileName[1] == '\\') ||
                   (fileName.size() >= 2 && fileName[1] == ':');
    if (special) {
        size_t colon = FindLastChar(fileName, ':');
        if (colon != std::string_view::npos && (cut == std::string_view::npos || colon > cut)) cut = colon;
    }
    return cut == std::string_view::npos ? std::string() : std::string(fileName.substr(0, cut + 1));
}

// --- discs --------------------------------------------------------------------------------------

std::vector<std::string> TVrFileManager::RefreshDiscRoots()
{
    std::vector<std::string> roots;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Only iso9660 and udf mounts count as discs; each root gets a trailing slash so prefix
        // tests in AskDisk stop at the folder boundary.
        if (fields >> device >> mountPoint >> type && (type == "iso9660" || type == "udf"))
            roots.push_back(UnescapeMountPath(mountPoint) + "/");
    }
    if (!userIniFile_.empty()) {
        TIniFile ini;
        if (ini.Load(userIniFile_))
            for (const std::string& key : ini.KeyNames("Discs")) {
                std::string folder = ini.ReadString("Discs", key, "");
                if (!folder.empty()) roots.push_back(folder.back() == '/' ? folder : folder + "/");
            }
    }
    // The list is replaced, not merged, so unmounted discs drop out.
    discRoots_ = roots;
    return roots;
}

TPromptAnswer TVrFileManager::Ask(const std::string& text, const std::string& caption)
{
    if (!host_.AskOkCancel) {
        std::fprintf(stderr, "%s: %s\n", Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(text).c_str());
        // With no host dialog the answer is Abort, which ends the prompt loops in AskDisk and
        // LocateGameData instead of repeating them.
        return TPromptAnswer::Abort;
    }
    return host_.AskOkCancel(text, caption);
}

void TVrFileManager::Inform(const std::string& text, const std::string& caption)
{
    if (host_.ShowInfo)
        host_.ShowInfo(text, caption);
    else
        std::fprintf(stderr, "%s: %s\n", Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(text).c_str());
}

bool TVrFileManager::ExitConfirmed()
{
    // Anything but Cancel counts as confirmed, so Abort and Ok both end the game.
    return Ask(exitPrompt_, projectTitle_) != TPromptAnswer::Cancel;
}

namespace {

// The install record of a disc root, or false when it has none or it cannot be read.
bool ReadDiscInstall(const std::string& root, TRukoInstallSet& install, std::string& gameDat)
{
    // gameDat is set even when false is returned; a disc needs both files, and an unreadable
    // install.dat makes the root count as no disc rather than an error.
    gameDat = ResolveGamePath(root, "game.dat");
    std::string installDat = ResolveGamePath(root, "install.dat");
    if (gameDat.empty() || installDat.empty()) return false;
    try {
        TKwBigMemoryStream file;
        file.LoadFromFile(installDat);
        install.LoadFromStream(file);
        return true;
    } catch (const ERukoError&) {
        return false;
    }
}

} // namespace

bool TVrFileManager::FindDisk(int d)
{
    bool found = false;
    for (const std::string& root : discRoots_) {
        TRukoInstallSet install;
        std::string gameDat;
        if (!ReadDiscInstall(root, install, gameDat)) continue;
        // Every root matching title and number is added, not just the first; one registered
        // already still counts as found.
        if (install.Title == projectTitle_ && static_cast<int64_t>(install.DiskNumber) == d) {
            AddArchive(gameDat); // −1 only when it is registered already
            found = true;
        }
    }
    return found;
}

bool TVrFileManager::AskDisk(int n)
{
    RefreshDiscRoots();
    // Archives whose Folder lies under a disc root are dropped first, so a swapped disc's archive
    // no longer answers lookups.
    for (int i = ArchiveCount() - 1; i >= 0; --i) {
        const std::string& folder = archives_[static_cast<size_t>(i)]->Folder;
        for (const std::string& root : discRoots_)
            if (!folder.empty() && folder.compare(0, root.size(), root) == 0) {
                RemoveArchive(i);
                break;
            }
    }
    for (;;) {
        TPromptAnswer answer = Ask(FormatDiskPrompt(diskPrompt_, n), projectTitle_);
        if (answer == TPromptAnswer::Ok) {
            RefreshDiscRoots();
            // The prompt shows n while the install record is matched against n − 1; when no match
            // is found the prompt repeats.
            if (FindDisk(n - 1)) return true;
            continue;
        }
        // Abort ends at once; Cancel asks whether to exit and, if not confirmed, prompts for the
        // disc again.
        if (answer == TPromptAnswer::Abort || ExitConfirmed()) {
            TerminateRequested = true;
            if (host_.RequestClose) host_.RequestClose();
            return false;
        }
    }
}

bool TVrFileManager::LocateGameData(const std::string& exeFolder)
{
    // The executable's folder becomes the base folder only when it holds install.dat and no base
    // folder was set earlier.
    if (!ResolveGamePath(exeFolder, "install.dat").empty() && baseFolder_.empty()) SetBaseFolder(exeFolder);
    if (!Exists("install.dat")) {
        // Named where it was looked for: a mistyped title folder is the usual cause.
        std::string folder = baseFolder_.empty() ? exeFolder : baseFolder_;
        // The message names the folder itself when it does not exist, else its install.dat; the
        // trailing slash is trimmed unless the path is just "/".
        std::string missing = HostFolderExists(folder) ? folder + "install.dat" : folder;
        if (missing.size() > 1 && missing.back() == '/') missing.pop_back();
        Inform(Utf8ToCp932(missing) + SearchedArchives() +
                   Utf8ToCp932(":ファイルがありません\r\nインストールし直してください"),
               Utf8ToCp932("情報"));
        return false;
    }
    TRukoInstallSet install;
    {
        TKwBigMemoryStream file(LoadFile("install.dat"));
        try {
            install.LoadFromStream(file);
        } catch (const ERukoError&) {
            RaiseError(SourceOf("install.dat") + Utf8ToCp932(":ファイルが破壊されています"));
        }
    }
    std::string gameDat = ResolveGamePath(exeFolder, "game.dat");
    if (!gameDat.empty()) {
        AddArchive(gameDat);
        // A game.dat next to the executable suffices only for a full install; otherwise a disc of
        // the same title is still needed.
        if (install.AllInstalled) return true;
    } else if (ArchiveCount() > 0 && install.AllInstalled) {
        return true;
    }
    // Rescans on every round so a disc inserted after the prompt is seen; Ok retries, Abort or a
    // confirmed exit gives up with false.
    for (;;) {
        RefreshDiscRoots();
        for (const std::string& root : discRoots_) {
            TRukoInstallSet disc;
            std::string discGame;
            if (ReadDiscInstall(root, disc, discGame) && disc.Title == install.Title) {
                AddArchive(discGame);
                return true;
            }
        }
        TPromptAnswer answer = Ask(Utf8ToCp932("ディスクを入れてください"), Utf8ToCp932("情報"));
        if (answer == TPromptAnswer::Ok) continue;
        if (answer == TPromptAnswer::Abort || ExitConfirmed()) return false;
    }
}

} // namespace ruko
