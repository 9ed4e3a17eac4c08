/*
 * Tests the recent-titles list: parsing its ini-style text of [Title] sections with Name, Folder
 * and LastPlayed, formatting it back, and recording a played title in a file. Parsing drops any
 * entry it cannot keep whole instead of repairing it. It caps the list at MaxRecentTitles and
 * reads nothing at all from text longer than MaxRecentFileBytes. The RecentFile fixture gives each
 * test its own temporary folder named after the process and the test.
 */
#include "shell/recent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/fileio.h"

using namespace ruko;

namespace {

// what labels a failing case; expected is the exact list ParseRecentTitles must return, in order.
struct TParseCase
{
    const char* what;
    std::string text;
    std::vector<TRecentTitle> expected;
};

class RecentFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and separate tests from sharing a
        // folder. Removing the folder first clears anything an interrupted earlier run left
        // behind.
        folder_ = std::filesystem::temp_directory_path() /
                  ("recent_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "recent.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
    std::string path_;
};

} // namespace

// Entries with a relative, empty or missing Folder, a negative or non-numeric LastPlayed, invalid
// UTF-8, a control character such as tab or DEL, or a value over MaxRecentValueBytes are dropped
// whole. Keys before any [Title] are ignored. A line without '=' is skipped but keeps its entry. A
// missing Name gives "" and a missing LastPlayed gives 0. For a repeated folder, after
// trailing-slash trimming, the first entry wins.
TEST(RecentTitles, ParsesWhatItMayKeepAndDropsTheRest)
{
    // One byte past the allowed value length.
    const std::string tooLong(MaxRecentValueBytes + 1, 'a');
    const TParseCase cases[] = {
        {"empty", "", {}},
        {"one entry, CRLF and comments",
         "; comment\r\n# "
         "another\r\n[Title]\r\nName=デモ\r\nFolder=/usr/share/rukoplayer/demo\r\nLastPlayed=17\r\n",
         {{"デモ", "/usr/share/rukoplayer/demo", 17}}},
        {"order kept, unknown keys and sections passed over",
         "[Title]\nFolder=/b\nColour=red\n[Other]\nFolder=/x\n[Title]\nName=A\nFolder=/a\n",
         {{"", "/b", 0}, {"A", "/a", 0}}},
        {"trailing slashes go, the root stays",
         "[Title]\nFolder=/games/t//\n[Title]\nFolder=/\n",
         {{"", "/games/t", 0}, {"", "/", 0}}},
        {"a later entry for the same folder goes",
         "[Title]\nName=new\nFolder=/t\n[Title]\nName=old\nFolder=/t/\n",
         {{"new", "/t", 0}}},
        {"relative or missing folder",
         "[Title]\nFolder=games/t\n[Title]\nName=no folder\n[Title]\nFolder=\n",
         {}},
        {"bad time", "[Title]\nFolder=/a\nLastPlayed=-1\n[Title]\nFolder=/b\nLastPlayed=12x\n", {}},
        {"invalid UTF-8 or a control character",
         "[Title]\nName=\xff\xfe\nFolder=/a\n[Title]\nName=tab\there\nFolder=/b\n[Title]\nFolder=/c\x7f\n",
         {}},
        {"a value too long",
         "[Title]\nName=" + tooLong + "\nFolder=/a\n[Title]\nFolder=/" + tooLong + "\n",
         {}},
        {"keys outside an entry", "Name=x\nFolder=/a\n", {}},
        {"a line without '='", "[Title]\nFolder=/a\njunk\n", {{"", "/a", 0}}},
    };
    for (const TParseCase& c : cases)
        EXPECT_EQ(ParseRecentTitles(c.text), c.expected) << c.what;
}

// Of MaxRecentTitles + 5 entries, the first MaxRecentTitles in file order are kept. A valid entry
// padded with newlines past MaxRecentFileBytes yields nothing, so the size limit applies to the
// whole text before any entry is read.
TEST(RecentTitles, KeepsAtMostTheCapAndReadsNothingFromAFileTooLong)
{
    std::string text;
    for (size_t i = 0; i < MaxRecentTitles + 5; ++i)
        text += "[Title]\nFolder=/t" + std::to_string(i) + "\n";
    const std::vector<TRecentTitle> titles = ParseRecentTitles(text);
    ASSERT_EQ(titles.size(), MaxRecentTitles);
    EXPECT_EQ(titles.back().Folder, "/t" + std::to_string(MaxRecentTitles - 1));
    std::string huge = "[Title]\nFolder=/a\n";
    huge.resize(MaxRecentFileBytes + 1, '\n');
    EXPECT_TRUE(ParseRecentTitles(huge).empty());
}

TEST(RecentTitles, WrittenTextReadsBackEqual)
{
    // The names include '=', '&' and spaces, one folder has spaces and brackets, and the root
    // folder has an empty name. Equality after the round trip shows FormatRecentTitles writes
    // nothing the parser would trim or reject.
    const std::vector<TRecentTitle> titles = {{"RukoPlayer デモ", "/usr/share/rukoplayer/demo", 1797231600},
                                              {"Rock & Roll = fun", "/home/u/My Titles/[rock]", 0},
                                              {"", "/", 5}};
    EXPECT_EQ(ParseRecentTitles(FormatRecentTitles(titles)), titles);
}

// Each record puts the title at the front, so after t0 to tN-1 the newest is first. "/t3/" matches
// the stored "/t3" once its slash is trimmed, so the old entry is replaced with the new name and
// time rather than added twice. The list stays at the cap, so a new folder drops the last and
// oldest entry, t0.
TEST_F(RecentFile, RecordingPutsTheTitleFirstOnceAndKeepsTheCap)
{
    for (size_t i = 0; i < MaxRecentTitles; ++i)
        ASSERT_TRUE(
            RecordRecentTitle(path_, {"t" + std::to_string(i), "/t" + std::to_string(i), int64_t(i)}));
    std::vector<TRecentTitle> titles = LoadRecentTitles(path_);
    ASSERT_EQ(titles.size(), MaxRecentTitles);
    EXPECT_EQ(titles.front().Folder, "/t" + std::to_string(MaxRecentTitles - 1));

    // Played again: moved to the top with its new name and time, not listed twice.
    ASSERT_TRUE(RecordRecentTitle(path_, {"renamed", "/t3/", 99}));
    titles = LoadRecentTitles(path_);
    ASSERT_EQ(titles.size(), MaxRecentTitles);
    EXPECT_EQ(titles.front(), (TRecentTitle{"renamed", "/t3", 99}));
    EXPECT_EQ(
        std::count_if(titles.begin(), titles.end(), [](const TRecentTitle& t) { return t.Folder == "/t3"; }),
        1);

    // A new one pushes the oldest out.
    ASSERT_TRUE(RecordRecentTitle(path_, {"new", "/new", 100}));
    titles = LoadRecentTitles(path_);
    ASSERT_EQ(titles.size(), MaxRecentTitles);
    EXPECT_EQ(titles.front().Folder, "/new");
    EXPECT_EQ(
        std::count_if(titles.begin(), titles.end(), [](const TRecentTitle& t) { return t.Folder == "/t0"; }),
        0);
}

// Each CR, LF and \x01 becomes a space, hence the two spaces where CRLF was. A relative folder is
// refused with false and leaves the file unchanged.
TEST_F(RecentFile, ANameIsKeptWithoutControlCharactersAndAFolderMustBeAbsolute)
{
    ASSERT_TRUE(RecordRecentTitle(path_, {"two\r\nlines\x01", "/t", 1}));
    EXPECT_EQ(LoadRecentTitles(path_).front().Name, "two  lines ");
    EXPECT_FALSE(RecordRecentTitle(path_, {"relative", "games/t", 1}));
    EXPECT_EQ(LoadRecentTitles(path_).size(), 1u);
}

// A file over MaxRecentFileBytes loads as empty, and recording replaces it with just the new title
// rather than failing. A missing path and a folder path both load as an empty list.
TEST_F(RecentFile, ADamagedOrHugeFileIsReadAsEmptyAndReplacedWhenATitleIsPlayed)
{
    {
        std::ofstream out(path_, std::ios::binary);
        out << std::string(MaxRecentFileBytes + 10, '[');
    }
    EXPECT_TRUE(LoadRecentTitles(path_).empty());
    ASSERT_TRUE(RecordRecentTitle(path_, {"t", "/t", 1}));
    EXPECT_EQ(LoadRecentTitles(path_), (std::vector<TRecentTitle>{{"t", "/t", 1}}));
    EXPECT_TRUE(LoadRecentTitles((folder_ / "missing.ini").string()).empty());
    EXPECT_TRUE(LoadRecentTitles(folder_.string()).empty()); // a folder, not a file
}
