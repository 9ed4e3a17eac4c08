#pragma once
// The titles played before, as the start window lists them: "recent.ini" in the per-user data
// folder, the latest first. The file is ours but read as untrusted input: every entry and value
// is checked and capped, and what does not pass is left out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruko {

struct TRecentTitle
{
    std::string Name;       // the title's name, UTF-8
    std::string Folder;     // absolute host path of its data folder, no trailing '/'
    int64_t LastPlayed = 0; // seconds since 1970 (UTC)
    bool operator==(const TRecentTitle&) const = default;
};

// The file is read up to this size; longer files are read as empty, as are more entries than
// the list keeps.
constexpr size_t MaxRecentFileBytes = 256 * 1024;
constexpr size_t MaxRecentTitles = 20;
constexpr size_t MaxRecentValueBytes = 4096;

// Entries from the text: one "[Title]" section each, with Name=, Folder= and LastPlayed= (decimal
// seconds). An entry without an absolute Folder, with a value that is no valid UTF-8, holds a
// control character or is longer than MaxRecentValueBytes, is dropped, and so is a later entry
// for a folder already listed. At most MaxRecentTitles, in the file's order.
std::vector<TRecentTitle> ParseRecentTitles(std::string_view text);
// The text ParseRecentTitles reads back.
std::string FormatRecentTitles(const std::vector<TRecentTitle>& titles);

// $XDG_DATA_HOME/rukoplayer/recent.ini (else under ~/.local/share); the folder is made.
std::string RecentTitlesPath();
// The list in the file; empty when it is missing, unreadable or too long.
std::vector<TRecentTitle> LoadRecentTitles(const std::string& hostPath);
// Puts `title` first (a former entry for its folder goes), keeps MaxRecentTitles and writes the
// file through a temporary renamed over it. A name is kept without its control characters and
// cut to MaxRecentValueBytes. False when it could not be written.
bool RecordRecentTitle(const std::string& hostPath, const TRecentTitle& title);

} // namespace ruko
