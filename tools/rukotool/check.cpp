// rukotool check: the checks of "rukotool build" on a built title (a folder or an archive), plus
// undeclared variables, jumps to pages or positions that are not there, and unreached pages.
#include "command.h"
#include "titlecheck.h"

#include "archive/vrarchive.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "engine/page.h"
#include "engine/project.h"
#include "io/bigstream.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace ruko::tool {

namespace {

namespace fs = std::filesystem;

using TMembers = std::map<std::string, std::vector<uint8_t>>; // game name (CP932) → bytes

TMembers ReadFolder(const fs::path& folder)
{
    TMembers members;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string name;
        for (const fs::path& part : fs::relative(entry.path(), folder))
            name += (name.empty() ? "" : "\\") + part.string();
        std::string cp932, bytes;
        if (!TryUtf8ToCp932(name, cp932)) continue; // the player cannot name it either
        if (!ReadHostFile(entry.path().string(), bytes))
            RaiseError(Utf8ToCp932(name + ":ファイルがありません"));
        // The whole file is held in memory under its CP932 name.
        members[cp932] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    return members;
}

TMembers ReadArchive(const std::string& path)
{
    TVrFileCollection archive;
    if (!HostFileExists(path)) RaiseError(Utf8ToCp932(path + ":ファイルがありません"));
    // Every member is read in full into memory, keyed by its CP932 name.
    archive.Open(path, TVrFileManager::HasTrailerMarker(path));
    if (!archive.HasData()) RaiseError(Utf8ToCp932(path + ":ファイルがありません"));
    TMembers members;
    for (int i = 0; i < archive.MemberCount(); ++i) {
        const TVrFile& file = archive.FileAt(i);
        members[file.Name()] = archive.ReadFileBytes(file);
    }
    return members;
}

int Check(const std::vector<std::string>& args)
{
    bool allowMissing = false;
    std::string title;
    for (const std::string& arg : args) {
        if (arg == "--allow-missing")
            allowMissing = true;
        else if (title.empty())
            title = arg;
        else
            throw EUsage{"unexpected argument " + arg};
    }
    if (title.empty()) throw EUsage{"expected TITLE (a built folder or archive)"};
    // A folder is read as loose files; anything else is opened as an archive.
    const TMembers members = fs::is_directory(title) ? ReadFolder(title) : ReadArchive(title);
    std::vector<std::string> names;
    for (const auto& member : members)
        names.push_back(member.first);
    TTitleChecker checker(names);
    TProjectSetting setting;
    auto project = members.end();
    // ruko.rpb is found without regard to case; if several match, the last one wins.
    for (auto it = members.begin(); it != members.end(); ++it)
        if (SameText(it->first, "ruko.rpb")) project = it;
    // Without ruko.rpb no other check runs, and the status is 1.
    if (project == members.end()) {
        checker.Report(title, "no ruko.rpb: not a built title");
        checker.Print();
        return 1;
    }
    // A ruko.rpb that fails to load is reported, and the checks go on with whatever setting holds.
    try {
        TKwBigMemoryStream stream(project->second);
        setting.LoadFromStream(stream);
    } catch (const ERukoError& e) {
        checker.Report("ruko.rpb", Cp932ToUtf8(e.what()));
    }
    if (!checker.Has(setting.StartPage))
        checker.Report("ruko.rpb",
                       "the start page " + Cp932ToUtf8(setting.StartPage) + " is not in the title");
    if (!setting.ExitPage.empty() && !checker.Has(setting.ExitPage))
        checker.Report("ruko.rpb", "the exit page " + Cp932ToUtf8(setting.ExitPage) + " is not in the title");
    if (!checker.Has("install.dat"))
        checker.Report(title, "no install.dat: the player will not find the title");
    std::vector<std::unique_ptr<TPage>> pages;
    for (const auto& [name, bytes] : members) {
        // Only ".rsb" members are loaded as pages, matched without case; a page that fails to load
        // is reported and skipped.
        if (!SameText(GameExtension(name), ".rsb")) continue;
        auto page = std::make_unique<TPage>();
        try {
            page->LoadFromBytes(name, bytes);
        } catch (const ERukoError& e) {
            checker.Report(Cp932ToUtf8(name), Cp932ToUtf8(e.what()));
            continue;
        }
        checker.AddPage(*page, Cp932ToUtf8(name));
        // pages keeps every loaded page alive while the checker uses it.
        pages.push_back(std::move(page));
    }
    // CheckFiles runs before CheckFlow, which is given the settings; Print returns the error count
    // that decides the status.
    checker.CheckFiles(allowMissing);
    checker.CheckFlow(setting);
    const int errors = checker.Print();
    if (errors) std::fprintf(stderr, "rukotool check: %d error(s)\n", errors);
    return errors ? 1 : 0;
}

const TToolCommandRegistrar checkCommand(
    {"check", "check TITLE [--allow-missing]",
     "check a built title (folder or archive): files its pages name, event handlers, undeclared variables, "
     "missing pages and labels, unreached pages; status 1 on an error",
     Check});

} // namespace

} // namespace ruko::tool
