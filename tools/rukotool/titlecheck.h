#pragma once
// Checks of a title's pages against its members, shared by "rukotool build" (on the pages it has
// just compiled) and "rukotool check" (on a built title): file names the pages give as literals,
// event handlers, and for a built title also variables, jump targets and unreached pages.
#include <map>
#include <string>
#include <vector>

namespace ruko {
class TPage;
struct TProjectSetting;
} // namespace ruko

namespace ruko::tool {

struct TTitleIssue
{
    std::string Where; // "main.rss:12" (UTF-8)
    std::string Message;
    bool Error = true;
};

class TTitleChecker
{
  public:
    // `members`: the game names (CP932) of every member the title has.
    explicit TTitleChecker(const std::vector<std::string>& members);

    // A page to check, shown in messages as `shownName` (UTF-8: the source or page file).
    void AddPage(const TPage& page, const std::string& shownName);

    // Files named by literals (sources, sounds, rules, IMG tags, tables) and event handlers.
    // A missing file is a warning rather than an error with `allowMissing`.
    void CheckFiles(bool allowMissing);
    // Variables used but never declared, jumps into pages or positions that are not there, and
    // pages no other page reaches from the start page.
    void CheckFlow(const TProjectSetting& setting);

    // As the file manager looks names up: case-insensitively, '/' and '\' alike.
    bool Has(const std::string& name) const;

    void Report(const std::string& where, const std::string& message, bool error = true)
    {
        Issues.push_back({where, message, error});
    }
    // Every issue on stderr as "where: error|warning: message"; the number of errors.
    int Print() const;

    std::vector<TTitleIssue> Issues;

  private:
    struct TPageEntry
    {
        const TPage* Page;
        std::string Shown;
    };
    const TPageEntry* FindPage(const std::string& name) const;
    void CheckFile(const TPageEntry& entry, int line, const std::string& name, const char* what,
                   bool allowMissing);
    void CheckHandler(const TPageEntry& entry, int line, const std::string& handler);

    std::map<std::string, std::string> members_; // folded name → name
    std::vector<TPageEntry> pages_;
};

} // namespace ruko::tool
