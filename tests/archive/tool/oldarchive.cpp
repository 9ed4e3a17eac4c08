// Writes a folder as an archive of an older stored version, for titles played from such archives:
// oldarchive VERSION DIR OUT (VERSION 0, 100 or 101). Every member is deflated, as versions 0 and
// 100 know nothing else; names take "\" between folders, as the player asks for them.
#include "fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const std::string version = argc == 4 ? argv[1] : "";
    if (version != "0" && version != "100" && version != "101") {
        std::fprintf(stderr, "usage: oldarchive 0|100|101 DIR OUT\n");
        return 2;
    }
    std::vector<ruko::test::TTestMember> members;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[2])) {
        if (!entry.is_regular_file()) continue;
        std::string name = fs::relative(entry.path(), argv[2]).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        members.push_back({name, ruko::test::Deflate(ruko::test::ReadHost(entry.path().string())), false});
    }
    std::sort(
        members.begin(), members.end(),
        [](const ruko::test::TTestMember& a, const ruko::test::TTestMember& b) { return a.name < b.name; });
    const std::vector<uint8_t> bytes = ruko::test::EncodeArchive(members, std::stoi(version));
    ruko::test::WriteHost(argv[3], std::string(bytes.begin(), bytes.end()));
    return 0;
}
