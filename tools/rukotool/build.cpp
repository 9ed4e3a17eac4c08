// rukotool build: a whole title from a folder of sources.
//
// TITLE_DIR holds "title.ini" (the project settings and global variables), scenario sources
// ("*.rss", compiled into ".rsb" pages of the same relative name) and any other files, which are
// copied as they are. The title goes out as loose files in a folder, as one archive ("*.dat"), or
// with --exe appended to a copy of the player.
#include "command.h"

#include "archive/header.h"
#include "archive/standalone.h"
#include "archive/vrarchive.h"
#include "base/error.h"
#include "base/fileio.h"
#include "base/inifile.h"
#include "base/numtext.h"
#include "base/text.h"
#include "engine/page.h"
#include "engine/project.h"
#include "engine/scenario.h"
#include "engine/scenariotext.h"
#include "engine/scriptnames.h"
#include "io/bigstream.h"
#include "titlecheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace ruko::tool {

namespace {

namespace fs = std::filesystem;

// title.ini sits at the root of TITLE_DIR and is skipped when the files are collected.
constexpr const char* TitleFileName = "title.ini";
// path::extension compares with case, so a file ending ".RSS" is copied as a plain file instead of
// compiled.
constexpr const char* SourceExtension = ".rss";

// A member of the title: its game name (CP932, '\' separators) and bytes.
using TMembers = std::map<std::string, std::vector<uint8_t>>;

[[noreturn]] void Fail(const std::string& messageUtf8)
{
    // Messages are written in UTF-8 and converted to CP932 only when raised.
    RaiseError(Utf8ToCp932(messageUtf8));
}

// Joins the path components with '\' and converts the result to CP932, e.g. "img/a.png" becomes
// "img\a.png"; a name with no CP932 form fails.
std::string GameName(const fs::path& relative)
{
    std::string name;
    for (const fs::path& part : relative) {
        if (!name.empty()) name += '\\';
        name += part.string();
    }
    std::string cp932;
    if (!TryUtf8ToCp932(name, cp932)) Fail(relative.string() + ": the file name has no Shift-JIS form");
    return cp932;
}

// Reads the whole file into memory; a missing or unreadable file fails.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::string text;
    if (!ReadHostFile(path.string(), text)) Fail(path.string() + ":ファイルがありません");
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Cp932Value(const TIniFile& ini, const char* section, const char* key, const std::string& fallback)
{
    // title.ini is read as UTF-8, and the fallback passes through the same conversion.
    std::string value = ini.ReadString(section, key, fallback);
    std::string cp932;
    if (!TryUtf8ToCp932(value, cp932))
        Fail(std::string(TitleFileName) + ": [" + section + "] " + key + " has no Shift-JIS form");
    return cp932;
}

// Line of each key of title.ini, "SECTION\nKEY" folded to upper case.
using TKeyLines = std::map<std::string, int>;

std::string KeyOf(std::string_view section, std::string_view key)
{
    // For example, ("Project", "title") gives "PROJECT\nTITLE"; the newline keeps the section
    // apart from the key.
    return UpperCaseText(section) + "\n" + UpperCaseText(key);
}

std::string TitleWhere(const TKeyLines& lines, std::string_view section, std::string_view key)
{
    auto it = lines.find(KeyOf(section, key));
    // Gives "title.ini:12" when the key's line is known, or just "title.ini".
    return std::string(TitleFileName) + (it == lines.end() ? "" : ":" + std::to_string(it->second));
}

// "TYPE VALUE": int 5, real 1.5, flag true, string "text" (or the bare text).
TGlobalVarDecl ParseVariable(const std::string& name, const std::string& declaration, const TKeyLines& lines)
{
    // Fail never returns, so bad never returns either; its declared return type only lets callers
    // write "return bad(...)".
    auto bad = [&](const std::string& why) -> TGlobalVarDecl {
        Fail(TitleWhere(lines, "Variables", name) + ": [Variables] " + name + ": " + why);
    };
    TGlobalVarDecl decl;
    if (!TryUtf8ToCp932(name, decl.Name) || decl.Name.empty()) return bad("the name has no Shift-JIS form");
    if (IsReservedName(decl.Name)) return bad("a reserved name: it stands for a number in scripts");
    // The type word runs up to the first space and the trimmed rest is the value, e.g. "int   5"
    // gives "int" and "5", while "flag" alone gives an empty value.
    std::string_view text = Trim(declaration);
    const size_t blank = text.find(' ');
    const std::string_view typeWord = text.substr(0, blank);
    const std::string_view value =
        blank == std::string_view::npos ? std::string_view() : Trim(text.substr(blank));
    // As the switch shows, codes 1 to 4 are int, real, flag and string.
    const int type = TypeCodeOf(typeWord);
    if (type < 1 || type > 4) return bad("expected TYPE VALUE with TYPE int, real, flag or string");
    decl.Type = static_cast<uint8_t>(type);
    switch (type) {
    case 1:
        // An empty value keeps the default held in decl.
        if (!value.empty() && !TryStrToInt(value, decl.IntValue)) return bad("not an integer");
        break;
    case 2:
        if (!value.empty() && !TryStrToFloat(value, decl.RealValue)) return bad("not a number");
        break;
    case 3:
        // Only "true" or "1" sets the flag, and the match is case-sensitive; "false", "0" or an
        // empty value keeps the default, and anything else, "True" included, fails.
        if (value == "true" || value == "1")
            decl.BoolValue = true;
        else if (!value.empty() && value != "false" && value != "0")
            return bad("expected true or false");
        break;
    default: {
        std::string utf8(value);
        // Bare text is taken as written; text that begins with '"' must unquote, e.g. string "a b"
        // gives a b.
        if (!value.empty() && value.front() == '"' && !Unquote(value, utf8))
            return bad("malformed quoted string");
        if (!TryUtf8ToCp932(utf8, decl.StrValue)) return bad("the text has no Shift-JIS form");
        break;
    }
    }
    return decl;
}

struct TKeyRule
{
    const char* Key;
    char Kind; // 's' text, 'i' integer, 'b' flag
};
// Known [Project] keys and the kind of value each must have, matched against the file with
// SameText.
constexpr TKeyRule ProjectKeys[] = {
    {"Title", 's'},           {"ScreenWidth", 'i'},      {"ScreenHeight", 'i'},
    {"FullScreenWidth", 'i'}, {"FullScreenHeight", 'i'}, {"StartPage", 's'},
    {"ExitPage", 's'},        {"RegistryKey", 's'},      {"IdentCode", 'i'},
    {"SaveStatus", 'b'},      {"MediaExtensions", 's'},  {"PauseWhenInactive", 'b'},
    {"Toolbar", 'b'},         {"DiskPrompt", 's'},       {"ExitPrompt", 's'},
};

// Every line of title.ini is a known section, a known key or a comment, and numbers and flags
// parse; each mistake is printed with its line. Returns the lines of the keys.
TKeyLines CheckTitleText(const std::string& text, int& errors)
{
    TKeyLines lines;
    std::string section;
    bool sectionKnown = true;
    // Counts the newlines before offset, e.g. an offset in the third line gives 3; the text is
    // scanned again for each message.
    auto lineOf = [&](size_t offset) {
        return 1 + static_cast<int>(
                       std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(offset), '\n'));
    };
    auto error = [&](size_t offset, const std::string& message) {
        std::fprintf(stderr, "%s:%d: error: %s\n", TitleFileName, lineOf(offset), message.c_str());
        ++errors;
    };
    ForEachIniLine(text, [&](const TIniLine& line) {
        const std::string_view raw = Trim(std::string_view(text).substr(line.Start, line.End - line.Start));
        // The section is recorded even when unknown, so the keys under it are still located but
        // not checked.
        if (line.Kind == TIniLineKind::Section) {
            section = line.Name;
            sectionKnown =
                SameText(section, "Project") || SameText(section, "Variables") || SameText(section, "Disks");
            if (!sectionKnown)
                error(line.Start,
                      "unknown section [" + section + "] (known: [Project], [Variables], [Disks])");
            return;
        }
        // Any other line, once its trailing CR and LF are stripped, must be blank or begin with
        // ';' or '#'.
        if (line.Kind != TIniLineKind::Key) {
            std::string_view body = raw;
            while (!body.empty() && (body.back() == '\r' || body.back() == '\n'))
                body.remove_suffix(1);
            if (!body.empty() && body.front() != ';' && body.front() != '#')
                error(line.Start, "not a [SECTION] or KEY=VALUE line: " + std::string(body));
            return;
        }
        if (section.empty()) return error(line.Start, std::string(line.Name) + " comes before any [section]");
        // Keys are located even in unknown sections; a repeated key keeps the line of the later
        // one.
        lines[KeyOf(section, line.Name)] = lineOf(line.Start);
        if (!sectionKnown) return;
        const std::string value(line.Value);
        // Every [Disks] value must be an integer disc number.
        if (SameText(section, "Disks")) {
            int32_t n;
            if (!TryStrToInt(value, n))
                error(line.Start, "[Disks] " + std::string(line.Name) + ": not a disc number");
            return;
        }
        if (!SameText(section, "Project")) return;
        const TKeyRule* rule = nullptr;
        for (const TKeyRule& r : ProjectKeys)
            if (SameText(r.Key, line.Name)) rule = &r;
        if (!rule) return error(line.Start, "unknown key " + std::string(line.Name) + " in [Project]");
        TIniFile one;
        // The value goes through a throwaway TIniFile so the check matches how ReadInteger reads
        // it later: defaults 0 and 1 give the same result only when the value parses, e.g. "640"
        // gives 640 both times, but "abc" gives 0 and then 1.
        one.Parse("[a]\nk=" + value + "\n");
        const bool isInt = one.ReadInteger("a", "k", 0) == one.ReadInteger("a", "k", 1);
        if (rule->Kind == 'i' && !isInt)
            error(line.Start, std::string(rule->Key) + ": \"" + value + "\" is not a number");
        // Flags accept any integer value, or true or false in any case.
        if (rule->Kind == 'b' && !isInt && !SameText(value, "true") && !SameText(value, "false"))
            error(line.Start, std::string(rule->Key) + ": \"" + value + "\" is not 0, 1, true or false");
    });
    return lines;
}

TProjectSetting ReadTitleFile(const fs::path& file)
{
    std::string text;
    if (!ReadHostFile(file.string(), text)) Fail(file.string() + ":ファイルがありません");
    int errors = 0;
    const TKeyLines lines = CheckTitleText(text, errors);
    // Every mistake is printed and counted before failing, so a single run shows them all.
    if (errors)
        Fail(std::string(TitleFileName) + ": " + std::to_string(errors) + " error(s); nothing written");
    TIniFile ini;
    // The text is parsed for its values only once the checks have passed.
    ini.Parse(text);
    TProjectSetting setting;
    const char* p = "Project";
    setting.Title = Cp932Value(ini, p, "Title", "");
    // Where the current field is passed as the fallback, a missing key leaves TProjectSetting's
    // own default in place.
    setting.ScreenWidth = ini.ReadInteger(p, "ScreenWidth", setting.ScreenWidth);
    setting.ScreenHeight = ini.ReadInteger(p, "ScreenHeight", setting.ScreenHeight);
    setting.FullScreenWidth = ini.ReadInteger(p, "FullScreenWidth", 0);
    setting.FullScreenHeight = ini.ReadInteger(p, "FullScreenHeight", 0);
    setting.StartPage = Cp932Value(ini, p, "StartPage", "main.rsb");
    setting.ExitPage = Cp932Value(ini, p, "ExitPage", "");
    setting.RegistryKey = Cp932Value(ini, p, "RegistryKey", "");
    setting.IdentCode = ini.ReadInteger(p, "IdentCode", 0);
    setting.SaveStatus = ini.ReadBool(p, "SaveStatus", true); // the project default
    setting.MediaExtensions = Cp932Value(ini, p, "MediaExtensions", setting.MediaExtensions);
    setting.PauseWhenInactive = ini.ReadBool(p, "PauseWhenInactive", false);
    setting.ShowToolbar = ini.ReadBool(p, "Toolbar", true);
    setting.DiskPrompt = Cp932Value(ini, p, "DiskPrompt", "");
    setting.ExitPrompt = Cp932Value(ini, p, "ExitPrompt", "");
    // Window sizes must be 1..MaxScreenSize; full-screen sizes may also be 0.
    auto size = [](int32_t v, int32_t low) { return v >= low && v <= TProjectSetting::MaxScreenSize; };
    if (!size(setting.ScreenWidth, 1) || !size(setting.ScreenHeight, 1) ||
        !size(setting.FullScreenWidth, 0) || !size(setting.FullScreenHeight, 0))
        Fail(TitleWhere(lines, p, "ScreenWidth") + ": screen sizes must be 1.." +
             std::to_string(TProjectSetting::MaxScreenSize));
    // Each key of [Variables] becomes one declaration, checked by ParseVariable.
    for (const std::string& key : ini.KeyNames("Variables"))
        setting.Variables.push_back(ParseVariable(key, ini.ReadString("Variables", key, ""), lines));
    for (const std::string& key : ini.KeyNames("Disks")) {
        std::string folder;
        if (!TryUtf8ToCp932(key, folder))
            Fail(std::string(TitleFileName) + ": [Disks] " + key + " has no Shift-JIS form");
        // Maps a folder name to its disc number; CheckTitleText has already made sure each value
        // is an integer.
        setting.FolderDisks.Add(folder, ini.ReadInteger("Disks", key, 0));
    }
    return setting;
}

// Every member of the title; compile errors and failed checks are all printed and nothing is made.
bool CollectMembers(const fs::path& titleDir, TMembers& members, bool allowMissing)
{
    // title.ini is read and checked first, so a mistake there fails before any source is read.
    const TProjectSetting setting = ReadTitleFile(titleDir / TitleFileName);
    std::vector<TScenarioSource> sources;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(titleDir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Sorting gives sources and files a fixed order whatever the walk returns.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        const fs::path relative = fs::relative(path, titleDir);
        if (relative == TitleFileName) continue;
        // A source becomes a page of the same relative name, e.g. "sc/op.rss" gives page
        // "sc\op.rsb"; the page name is kept in UTF-8.
        if (path.extension() == SourceExtension) {
            TScenarioSource source;
            source.FileName = path.string();
            fs::path page = relative;
            page.replace_extension(".rsb");
            source.PageName = Cp932ToUtf8(GameName(page));
            std::vector<uint8_t> bytes = ReadBytes(path);
            source.Text.assign(bytes.begin(), bytes.end());
            sources.push_back(std::move(source));
            continue;
        }
        // Every other file is held in memory under its game name.
        members[GameName(relative)] = ReadBytes(path);
    }
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    // All sources compile together; on failure every error is printed and false is returned
    // without throwing.
    if (!CompileScenarios(sources, pages, errors)) {
        for (const TScenarioError& error : errors)
            std::fprintf(stderr, "%s\n", error.Format().c_str());
        std::fprintf(stderr, "rukotool build: %zu error(s); nothing written\n", errors.size());
        return false;
    }
    std::map<std::string, std::string> sourceOf; // page name → its source file, for messages
    // Keyed by the CP932 page name, so each compiled page can be found again in members below.
    for (const TScenarioSource& source : sources)
        sourceOf[Utf8ToCp932(source.PageName)] = fs::relative(source.FileName, titleDir).string();
    for (TCompiledPage& page : pages) {
        // A page whose name a plain file already holds, e.g. "a.rss" beside "a.rsb", fails; this
        // lookup is case-sensitive.
        if (members.count(page.PageName))
            Fail(Cp932ToUtf8(page.PageName) + " is both a source and a file of the title");
        members[page.PageName] = std::move(page.Bytes);
    }
    // Unlike the map's own lookup, has compares names without case.
    auto has = [&](const std::string& name) {
        for (const auto& member : members)
            if (SameText(member.first, name)) return true;
        return false;
    };
    if (!has(setting.StartPage))
        Fail("the start page " + Cp932ToUtf8(setting.StartPage) + " is not in the title");
    if (!setting.ExitPage.empty() && !has(setting.ExitPage))
        Fail("the exit page " + Cp932ToUtf8(setting.ExitPage) + " is not in the title");
    // ruko.rpb is always written from the settings and replaces any file of that name in
    // TITLE_DIR.
    members["ruko.rpb"] = setting.SaveToBytes();
    // install.dat is generated only when the title does not carry one.
    if (!has("install.dat"))
        members["install.dat"] = TRukoInstallSet::CompleteInstall(setting.Title).SaveToBytes();
    // The files the pages name, looked up as the player will.
    std::vector<std::string> names;
    // The names are taken after ruko.rpb and install.dat are added, so the checker sees them.
    for (const auto& member : members)
        names.push_back(member.first);
    TTitleChecker checker(names);
    std::vector<std::unique_ptr<TPage>> loaded;
    // Each compiled page is loaded again from its bytes; loaded keeps every page alive until the
    // checks are printed, since AddPage is given a reference.
    for (const auto& [name, file] : sourceOf) {
        loaded.push_back(std::make_unique<TPage>());
        loaded.back()->LoadFromBytes(name, members[name]);
        checker.AddPage(*loaded.back(), file);
    }
    checker.CheckFiles(allowMissing);
    // Print returns the error count; if any error is a missing file, the message points to
    // --allow-missing.
    if (const int errors = checker.Print()) {
        bool missing = false;
        for (const TTitleIssue& issue : checker.Issues)
            missing |= issue.Error && issue.Message.ends_with("is not in the title");
        std::fprintf(stderr, "rukotool build: %d error(s); nothing written%s\n", errors,
                     missing ? " (--allow-missing makes missing files warnings)" : "");
        return false;
    }
    return true;
}

fs::path HostPathOf(const fs::path& out, const std::string& name)
{
    fs::path target = out;
    // Turns a game name back into a host path, e.g. "img\a.png" under out gives out/img/a.png.
    for (const std::string& part : SplitText(Cp932ToUtf8(name), '\\'))
        target /= part;
    return target;
}

// A folder the build may write into: new, empty, or holding a title made before ("ruko.rpb").
void CheckOutputFolder(const fs::path& out)
{
    std::error_code ec;
    // A path that does not exist is accepted; one that exists must be a folder.
    if (!fs::exists(out, ec)) return;
    if (!fs::is_directory(out, ec)) Fail(out.string() + ": not a folder");
    // An existing ruko.rpb marks an earlier build, whose stale files RemoveStaleMembers may then
    // delete.
    if (fs::is_empty(out, ec) || fs::is_regular_file(out / "ruko.rpb", ec)) return;
    Fail(out.string() + ": the folder holds files that are not a title; give a new or empty folder");
}

// Removes the files of an earlier build that this one no longer makes, and folders left empty.
void RemoveStaleMembers(const fs::path& out, const TMembers& members)
{
    // Paths are compared after lexical normalisation; any file under out that this build did not
    // make counts as stale.
    std::set<fs::path> made;
    for (const auto& member : members)
        made.insert(HostPathOf(out, member.first).lexically_normal());
    std::vector<fs::path> stale, folders;
    // Stale files and folders are collected first and removed after the walk, so nothing is
    // removed while it is being walked.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_directory())
            folders.push_back(entry.path());
        else if (!made.count(entry.path().lexically_normal()))
            stale.push_back(entry.path());
    }
    for (const fs::path& path : stale) {
        std::error_code ec;
        if (!fs::remove(path, ec)) Fail(path.string() + ": cannot remove a file the build no longer makes");
    }
    // Sorting in reverse puts "a/b" before "a", so nested folders are emptied and removed before
    // their parents are tested.
    std::sort(folders.rbegin(), folders.rend()); // deepest first
    for (const fs::path& folder : folders) {
        std::error_code ec;
        if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
    }
}

void WriteFolder(const fs::path& out, const TMembers& members)
{
    for (const auto& [name, bytes] : members) {
        const fs::path target = HostPathOf(out, name);
        fs::create_directories(target.parent_path());
        // Each member is written atomically; stale files are removed only after all are written,
        // so a failure partway leaves the earlier build's files in place.
        if (!WriteHostFileAtomic(target.string(),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            Fail(target.string() + ":書き込めません");
    }
    RemoveStaleMembers(out, members);
}

void WriteArchive(const std::string& hostPath, const TMembers& members)
{
    TVrFileCollection archive;
    for (const auto& [name, bytes] : members) {
        // Members enter the archive in the map's sorted order, with each one's bytes written into
        // its memory file.
        TVrFile& file = archive.AddMemoryFile(name);
        file.Data->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    archive.SaveToFile(hostPath);
}

// The player to copy for --exe: given, or the one built beside this tool.
fs::path FindPlayer(const std::string& given)
{
    // A given path is used as it is, without checking that it exists.
    if (!given.empty()) return given;
    std::error_code ec;
    // /proc/self/exe names this tool on Linux; "../src/rukoplay" is tried before "rukoplay" in the
    // same folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& candidate :
         {self.parent_path() / "../src/rukoplay", self.parent_path() / "rukoplay"})
        if (fs::is_regular_file(candidate, ec)) return candidate;
    throw EUsage{"--exe needs the player: give --player PATH"};
}

void WriteExecutable(const fs::path& out, const fs::path& player, const TMembers& members)
{
    // The archive goes through a file of its own beside the output, removed whatever happens.
    const fs::path archive = out.string() + ".archive~";
    // The destructor removes the temporary archive on return or when an exception is thrown, e.g.
    // out "game" uses "game.archive~".
    struct TRemove
    {
        fs::path Path;
        ~TRemove()
        {
            std::error_code ec;
            fs::remove(Path, ec);
        }
    } removeArchive{archive};
    WriteArchive(archive.string(), members);
    WriteStandaloneTitle(player.string(), archive.string(), out.string());
}

int Build(const std::vector<std::string>& args)
{
    std::string titleDir, out, player;
    bool exe = false, allowMissing = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // "-o" and "--player" take the next argument; the first other argument is TITLE_DIR, and a
        // second one is an error.
        if (args[i] == "-o" || args[i] == "--player") {
            if (i + 1 >= args.size()) throw EUsage{args[i] + " needs a value"};
            (args[i] == "-o" ? out : player) = args[i + 1];
            ++i;
        } else if (args[i] == "--exe") {
            exe = true;
        } else if (args[i] == "--allow-missing") {
            allowMissing = true;
        } else if (titleDir.empty()) {
            titleDir = args[i];
        } else {
            throw EUsage{"unexpected argument " + args[i]};
        }
    }
    if (titleDir.empty() || out.empty()) throw EUsage{"expected TITLE_DIR -o OUT"};
    if (!fs::is_directory(titleDir)) Fail(titleDir + ":ファイルがありません");
    const fs::path outPath = out;
    // --exe takes precedence; otherwise ".dat" makes an archive, and any other name a folder.
    const bool folder = !exe && outPath.extension() != ".dat";
    // The output folder is checked before anything is compiled, so a wrong folder fails first.
    if (folder) CheckOutputFolder(outPath);
    TMembers members;
    // Errors are already printed, so status 1 is returned with nothing written.
    if (!CollectMembers(titleDir, members, allowMissing)) return 1;
    if (exe) {
        WriteExecutable(outPath, FindPlayer(player), members);
    } else if (outPath.extension() == ".dat") {
        // The folder of the archive is created if it is missing.
        if (outPath.has_parent_path()) fs::create_directories(outPath.parent_path());
        WriteArchive(out, members);
    } else {
        WriteFolder(outPath, members);
    }
    return 0;
}

const TToolCommandRegistrar buildCommand(
    {"build", "build TITLE_DIR -o OUT [--exe [--player PATH]] [--allow-missing]",
     "make a title from title.ini, .rss sources and files: a folder (stale files of an earlier build "
     "removed), an archive (*.dat) or a player; files the pages name must exist (--allow-missing: warn)",
     Build});

} // namespace

} // namespace ruko::tool
