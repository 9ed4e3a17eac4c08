// rukotool pack / list / extract / append: archives written and read by the player's own
// container code.
#include "command.h"

#include "archive/standalone.h"
#include "archive/vrarchive.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "io/bigstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ruko::tool {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& utf8)
{
    RaiseError(Utf8ToCp932(utf8));
}

// An archive file, or a standalone title whose archive is found through its trailer.
void OpenArchiveFile(TVrFileCollection& archive, const std::string& path)
{
    if (!HostFileExists(path)) Fail(path + ":ファイルがありません");
    // magic starts zeroed, and a short read clears its first byte, so a file that cannot be opened
    // or holds fewer than two bytes never counts as a plain archive.
    char magic[2] = {};
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        if (std::fread(magic, 1, 2, file) != 2) magic[0] = 0;
        std::fclose(file);
    }
    bool plain = magic[0] == 'v' && magic[1] == 'f';
    // The second argument is true only when the file does not begin with "vf" and has the trailer
    // marker; a file beginning "vf" is opened as a bare archive even if a marker is present.
    archive.Open(path, !plain && TVrFileManager::HasTrailerMarker(path));
    // An archive that opens without data fails with the same message as a missing path.
    if (!archive.HasData()) Fail(path + ":ファイルがありません");
}

// --- pack ---------------------------------------------------------------------------------------

int Pack(const std::vector<std::string>& args)
{
    if (args.size() != 2) throw EUsage{"expected DIR OUT"};
    const std::string& dir = args[0];
    const std::string& out = args[1];
    if (!HostFolderExists(dir)) Fail(dir + ":フォルダがありません");

    // The same error_code serves every filesystem call in the walk, and its errors are not
    // checked.
    std::error_code ec;
    // The output path is canonicalised so that the walk can skip it by comparing each entry's
    // canonical path, even when OUT lies inside DIR.
    fs::path outPath = fs::weakly_canonical(out, ec);
    std::vector<std::string> names; // UTF-8, relative, '/'
    int64_t totalSize = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // Only regular files are collected, so folders that hold no files leave no trace in the
        // archive.
        if (!it->is_regular_file()) continue;
        if (fs::weakly_canonical(it->path(), ec) == outPath)
            continue; // the archive being written inside the folder it packs
        // Names are relative to DIR with '/' separators, e.g. DIR "data" and file "data/img/x.png"
        // give "img/x.png".
        names.push_back(fs::relative(it->path(), dir).generic_string());
        // The total size decides only whether progress is shown.
        totalSize += static_cast<int64_t>(it->file_size(ec));
    }
    // Sorting makes the member order independent of the order in which the directory walk returns
    // entries.
    std::sort(names.begin(), names.end());

    TVrFileCollection archive;
    // Folder always ends in '/', e.g. both "data" and "data/" give "data/".
    archive.Folder = dir.back() == '/' ? dir : dir + "/";
    std::set<std::string> seen;
    for (const std::string& name : names) {
        // '\' is refused because it becomes the separator below: a host file named "a\b" could not
        // be told apart from file "b" in folder "a".
        if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
            Fail(name + ":この名前はアーカイブに入れられません (\\ や : を含む)");
        std::string gameName = name;
        // Game names use '\' as separator, e.g. "img/x.png" becomes "img\x.png".
        std::replace(gameName.begin(), gameName.end(), '/', '\\');
        std::string cp932;
        if (!TryUtf8ToCp932(gameName, cp932)) Fail(name + ":Shift-JISで書けない名前です");
        // seen holds upper-cased CP932 names, so "A.txt" and "a.txt" in the same folder fail
        // instead of both being added.
        if (!seen.insert(UpperCaseText(cp932)).second)
            Fail(name + ":大文字と小文字だけが違う名前が他にもあります");
        archive.Add(cp932);
    }
    // Progress is shown only when stderr is a terminal and the files total more than 16 MiB (16 <<
    // 20 = 16,777,216 bytes).
    bool progress = isatty(STDERR_FILENO) && totalSize > (int64_t{16} << 20);
    if (progress)
        archive.OnMemberWritten = [](int done, int count) {
            // The carriage return rewrites one line, and a newline ends it once done reaches
            // count.
            std::fprintf(stderr, "\rpacking %d/%d", done, count);
            if (done == count) std::fprintf(stderr, "\n");
        };
    archive.SaveToFile(out);
    return 0;
}

// --- list ---------------------------------------------------------------------------------------

// Reports every member whose bytes do not match its CRC-32 on stderr; true when there was one.
bool ReportChecksumMismatches(const TVrFileCollection& archive, const char* command)
{
    bool any = false;
    // Every member is checked without stopping at the first mismatch, so all damaged members are
    // named.
    for (int i = 0; i < archive.MemberCount(); ++i)
        if (std::optional<std::string> mismatch = archive.TryChecksumMismatch(archive.FileAt(i))) {
            // The mismatch text is CP932 and is converted to UTF-8 for the terminal.
            std::fprintf(stderr, "rukotool %s: %s\n", command, Cp932ToUtf8(*mismatch).c_str());
            any = true;
        }
    return any;
}

int List(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    bool check = false;
    // "--check" may stand anywhere; any other argument that starts with '-' and is longer than one
    // character is an unknown option, so a lone "-" counts as a path.
    for (const std::string& a : args)
        if (a == "--check")
            check = true;
        else if (a.size() > 1 && a[0] == '-')
            throw EUsage{"unknown option " + a};
        else
            paths.push_back(a);
    if (paths.size() != 1) throw EUsage{"expected ARCHIVE"};
    TVrFileCollection archive;
    OpenArchiveFile(archive, paths[0]);
    for (int i = 0; i < archive.MemberCount(); ++i) {
        const TVrFile& file = archive.FileAt(i);
        std::string name;
        // A name with no UTF-8 form is printed as "?" rather than stopping the listing.
        bool named = TryCp932ToUtf8(file.Name(), name);
        std::printf("%s\t%lld\t%s\t%08x\n", named ? name.c_str() : "?", static_cast<long long>(file.Size),
                    file.Stored ? "stored" : "deflated", file.Checksum);
    }
    // stdout is flushed before any checksum messages go to stderr, so the listing comes first when
    // both reach the same terminal.
    std::fflush(stdout);
    // Checksums are verified only with --check, and the status is 1 only when that finds a
    // mismatch.
    return check && ReportChecksumMismatches(archive, "list") ? 1 : 0;
}

// --- extract ------------------------------------------------------------------------------------

// The host components of a member name, or an error when it would land outside the target folder
// (absolute, drive letter, "..") or cannot name a file.
std::vector<std::string> SafeComponents(const std::string& gameName)
{
    std::string utf8;
    if (!TryCp932ToUtf8(gameName, utf8)) Fail(Cp932ToUtf8(gameName) + ":名前を変換できません");
    auto refuse = [&](const char* why) { Fail(utf8 + ":" + why); };
    // An empty name, or one holding a NUL that would cut it short in the C file calls, is refused.
    if (utf8.empty() || utf8.find('\0') != std::string::npos) refuse("名前が不正です");
    // A leading separator or a second character of ':' (e.g. "C:x") marks the name as absolute.
    if (utf8[0] == '\\' || utf8[0] == '/' || (utf8.size() >= 2 && utf8[1] == ':'))
        refuse("絶対パスは展開できません");
    std::vector<std::string> components;
    std::string current;
    // The loop runs to i == size so that the last component is flushed; both '\' and '/' split.
    for (size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\\' || utf8[i] == '/') {
            // Any ".." is refused, even when the path would stay inside, e.g. "a\..\b".
            if (current == "..") refuse("フォルダの外には展開できません");
            // Empty and "." components are dropped, e.g. "a\\.\b" gives {"a", "b"}.
            if (!current.empty() && current != ".") components.push_back(current);
            current.clear();
        } else {
            current += utf8[i];
        }
    }
    // The last component must name a file, so a trailing separator or a name such as "." that
    // leaves nothing is refused.
    if (components.empty() || utf8.back() == '\\' || utf8.back() == '/') refuse("名前が不正です");
    return components;
}

// Writes one member under `root`, never following a symbolic link, through a temporary name.
void ExtractMember(TVrFileCollection& archive, const TVrFile& file, int root,
                   const std::vector<std::string>& path, const std::string& display)
{
    // owned keeps the descriptor of the innermost folder opened so far, while folder points at it
    // for the next mkdirat and OpenAt.
    THostFile owned;
    int folder = root;
    // Every component except the last is a folder, made relative to the one before it; EEXIST is
    // accepted so that members sharing a folder and folders already there both work.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        if (mkdirat(folder, path[i].c_str(), 0755) != 0 && errno != EEXIST)
            Fail(display + ":フォルダを作成できません");
        // With O_NOFOLLOW and O_DIRECTORY, a symbolic link or a non-folder standing at a component
        // makes the open fail, so nothing is written through it.
        owned = THostFile::OpenAt(folder, path[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (!owned.IsOpen()) Fail(display + ":フォルダを作成できません");
        folder = owned.Descriptor();
    }
    auto write = [&](THostFile& out) {
        // Stored members that have no data in memory are streamed from the archive source; all
        // others are read whole with ReadFileBytes.
        if (file.Stored && !file.Data) {
            // Stored members may be large: copied in blocks straight from the archive.
            TRangeStream member(archive.Source(), file.Offset, file.Size);
            // The member must lie inside the source (Offset >= 0 and Offset + Size <= source
            // size), written as a subtraction so that the sum cannot overflow.
            if (file.Offset < 0 || file.Size > archive.Source()->SourceSize() - file.Offset)
                Fail(display + ":ファイルが破壊されています");
            // Copying goes in blocks of 1 << 20 = 1,048,576 bytes.
            std::vector<uint8_t> block(1 << 20);
            int64_t got;
            while ((got = member.Read(block.data(), static_cast<int64_t>(block.size()))) > 0)
                if (!out.WriteAll(block.data(), got)) return false;
            return true;
        }
        std::vector<uint8_t> bytes = archive.ReadFileBytes(file);
        return out.WriteAll(bytes.data(), static_cast<int64_t>(bytes.size()));
    };
    // The bytes go to a temporary name in folder and are placed at the last component, so no
    // partly written file keeps the member's name.
    if (!WriteAtomicallyAt(folder, path.back(), write, {.Durable = false}))
        Fail(display + ":ファイルを作成できません");
}

int Extract(const std::vector<std::string>& args)
{
    if (args.size() != 2) throw EUsage{"expected ARCHIVE DIR"};
    TVrFileCollection archive;
    OpenArchiveFile(archive, args[0]);
    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> paths;
    // Name checks happen first, so one bad member name stops extraction before any folder or file
    // is created.
    for (int i = 0; i < archive.MemberCount(); ++i)
        paths.push_back(SafeComponents(archive.FileAt(i).Name()));
    std::error_code ec;
    // Errors are ignored here; the open below fails and reports instead.
    fs::create_directories(args[1], ec);
    THostFile root = THostFile::Open(args[1], O_RDONLY | O_DIRECTORY);
    if (!root.IsOpen()) Fail(args[1] + ":フォルダを作成できません");
    for (int i = 0; i < archive.MemberCount(); ++i)
        ExtractMember(archive, archive.FileAt(i), root.Descriptor(), paths[static_cast<size_t>(i)],
                      Cp932ToUtf8(archive.FileAt(i).Name()));
    // Damaged members are written all the same, for what can be saved of them, and named.
    return ReportChecksumMismatches(archive, "extract") ? 1 : 0;
}

// --- append -------------------------------------------------------------------------------------

int Append(const std::vector<std::string>& args)
{
    if (args.size() != 3) throw EUsage{"expected PLAYER ARCHIVE OUT"};
    // Arguments are passed in order: player, archive, output.
    WriteStandaloneTitle(args[0], args[1], args[2]);
    return 0;
}

const TToolCommandRegistrar PackCommand({"pack", "pack DIR OUT", "pack a folder into an archive", Pack});
// The status promised here comes from ReportChecksumMismatches, as List and Extract return 1 only
// when it finds a mismatch.
const TToolCommandRegistrar ListCommand({"list", "list ARCHIVE [--check]",
                                         "list members: name, size, stored/deflated, CRC-32; --check "
                                         "verifies every member's CRC-32 (status 1 on a mismatch)",
                                         List});
const TToolCommandRegistrar ExtractCommand({"extract", "extract ARCHIVE DIR",
                                            "write every member as a file under DIR; members whose CRC-32 "
                                            "does not match are written and named (status 1)",
                                            Extract});
const TToolCommandRegistrar AppendCommand({"append", "append PLAYER ARCHIVE OUT",
                                           "make a standalone title: player + archive + trailer", Append});

} // namespace

} // namespace ruko::tool
