// The recent-titles reader: whatever the bytes, it keeps its caps, every folder it keeps is
// absolute and listed once, and what it reads is written back and read again equal.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "shell/recent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<TRecentTitle> titles = ParseRecentTitles(text);
    if (titles.size() > MaxRecentTitles) std::abort();
    std::set<std::string> folders;
    for (const TRecentTitle& title : titles) {
        if (title.Folder.empty() || title.Folder.front() != '/' || title.LastPlayed < 0) std::abort();
        if (title.Folder.size() > MaxRecentValueBytes || title.Name.size() > MaxRecentValueBytes)
            std::abort();
        if (!folders.insert(title.Folder).second) std::abort();
    }
    if (ParseRecentTitles(FormatRecentTitles(titles)) != titles) std::abort();
    return 0;
}
