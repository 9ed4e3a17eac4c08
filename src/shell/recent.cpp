/*
 * Keeps the list of recently played titles as an INI-like text of "[Title]" blocks, newest first.
 * ParseRecentTitles reads such text with byte and count caps, dropping any block with a bad value
 * or no folder and any later block for a folder already listed. RecordRecentTitle loads the list,
 * moves the given title to the front, trims it and writes it back atomically through
 * FormatRecentTitles.
 */
#include "shell/recent.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/fileio.h"
#include "base/text.h"
#include "platform/hostenv.h"

namespace ruko {
namespace {

// Only a header exactly equal to this starts an entry; any other section ends the current one, and
// its keys are ignored.
constexpr std::string_view Section = "[Title]";

// Valid UTF-8 without control characters, within the cap.
bool PlainValue(std::string_view value)
{
    if (value.size() > MaxRecentValueBytes) return false;
    for (size_t pos = 0; pos < value.size();) {
        // A length of zero is taken as invalid UTF-8 and rejects the value.
        const size_t length = Utf8ScalarLength(value, pos);
        if (length == 0) return false;
        const unsigned char c = static_cast<unsigned char>(value[pos]);
        // Only C0 controls and DEL are refused; multi-byte characters pass.
        if (length == 1 && (c < 0x20 || c == 0x7F)) return false;
        pos += length;
    }
    return true;
}

// A title's name as the list can keep it: control characters become spaces, and a name too long
// is cut after its last whole character that fits.
std::string PlainName(std::string_view name)
{
    std::string out;
    for (size_t pos = 0; pos < name.size();) {
        const size_t length = Utf8ScalarLength(name, pos);
        // Bytes that are not valid UTF-8 are dropped one at a time.
        if (length == 0) {
            ++pos;
            continue;
        }
        // A control turned into a space keeps its one byte, so the cap check before the branch
        // covers both cases.
        if (out.size() + length > MaxRecentValueBytes) break;
        const unsigned char c = static_cast<unsigned char>(name[pos]);
        if (length == 1 && (c < 0x20 || c == 0x7F))
            out += ' ';
        else
            out.append(name, pos, length);
        pos += length;
    }
    return out;
}

struct TPending
{
    TRecentTitle Title;
    // One bad value drops the whole entry, even if the same key later holds a good one.
    bool Valid = true;
    bool HasFolder = false;
};

} // namespace

std::vector<TRecentTitle> ParseRecentTitles(std::string_view text)
{
    std::vector<TRecentTitle> titles;
    // A text over the cap yields no titles at all, not a partial list.
    if (text.size() > MaxRecentFileBytes) return titles;
    std::optional<TPending> pending;
    auto finish = [&] {
        if (!pending) return;
        TPending entry = std::move(*pending);
        pending.reset();
        // The first entry for a folder wins, which keeps the newest in a list written newest
        // first.
        if (!entry.Valid || !entry.HasFolder || titles.size() >= MaxRecentTitles) return;
        for (const TRecentTitle& listed : titles)
            if (listed.Folder == entry.Title.Folder) return;
        titles.push_back(std::move(entry.Title));
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            finish();
            if (line == Section) pending.emplace();
            continue;
        }
        if (!pending) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Keys are compared exactly, with no trimming, so "Name = x" is an unknown key and
        // ignored.
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        TPending& entry = *pending;
        if (key == "Name") {
            if (PlainValue(value))
                entry.Title.Name = value;
            else
                entry.Valid = false;
        } else if (key == "Folder") {
            // Absolute, without a trailing '/' (the root alone keeps its own).
            std::string_view folder = value;
            // "/games/t//" becomes "/games/t"; "/" stays "/".
            while (folder.size() > 1 && folder.back() == '/')
                folder.remove_suffix(1);
            if (PlainValue(folder) && !folder.empty() && folder.front() == '/') {
                entry.Title.Folder = folder;
                entry.HasFolder = true;
            } else {
                entry.Valid = false;
            }
        } else if (key == "LastPlayed") {
            int64_t seconds = 0;
            auto [next, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The whole value must be a non-negative number: "12x", "-1" and an empty value all
            // invalidate the entry.
            if (ec == std::errc() && next == value.data() + value.size() && seconds >= 0)
                entry.Title.LastPlayed = seconds;
            else
                entry.Valid = false;
        }
    }
    finish();
    return titles;
}

std::string FormatRecentTitles(const std::vector<TRecentTitle>& titles)
{
    std::string text = "; Titles played with RukoPlayer, the latest first: its start window lists them.\n";
    for (const TRecentTitle& title : titles) {
        text += "\n[Title]\nName=" + title.Name + "\nFolder=" + title.Folder +
                "\nLastPlayed=" + std::to_string(title.LastPlayed) + "\n";
    }
    return text;
}

std::string RecentTitlesPath()
{
    return UserDataFolder() + "recent.ini";
}

std::vector<TRecentTitle> LoadRecentTitles(const std::string& hostPath)
{
    struct stat info;
    // A missing, non-regular or oversized file counts as an empty list.
    if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) > MaxRecentFileBytes)
        return {};
    std::string text;
    if (!ReadHostFile(hostPath, text)) return {};
    return ParseRecentTitles(text);
}

bool RecordRecentTitle(const std::string& hostPath, const TRecentTitle& title)
{
    // The folder is checked before its trailing '/' are trimmed. The name is never rejected but
    // made plain, which keeps line breaks out of the written blocks.
    if (!PlainValue(title.Folder) || title.Folder.empty() || title.Folder.front() != '/') return false;
    TRecentTitle entry = title;
    while (entry.Folder.size() > 1 && entry.Folder.back() == '/')
        entry.Folder.pop_back();
    entry.Name = PlainName(entry.Name);
    // A file that cannot be loaded counts as empty, so the list then written holds this title
    // alone.
    std::vector<TRecentTitle> titles = LoadRecentTitles(hostPath);
    std::erase_if(titles, [&](const TRecentTitle& listed) { return listed.Folder == entry.Folder; });
    titles.insert(titles.begin(), entry);
    // The new entry is first, so trimming drops the oldest entries at the end.
    if (titles.size() > MaxRecentTitles) titles.resize(MaxRecentTitles);
    return WriteHostFileAtomic(hostPath, FormatRecentTitles(titles));
}

} // namespace ruko
