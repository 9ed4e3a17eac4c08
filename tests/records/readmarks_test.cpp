/*
 * Checks the list of read marks. SetPending records one page per window as message name, page key,
 * page number and command index; Commit with that window's name turns it into a mark; IsRead asks
 * with the command index before the page number. Page names ignore letter case. A saved record
 * must reload whole and replace what the list held, and any damage must raise while leaving the
 * list as it was.
 */
#include "records/readmarks.h"

#include "base/error.h"
#include "io/fields.h"

#include <gtest/gtest.h>

namespace ruko {
namespace {

TEST(ReadMarks, APendingPageCountsAsReadOnceItsOwnWindowCommitsIt)
{
    TRukoReadList marks;
    marks.SetPending("m", "Main.rsb", 2, 7);
    marks.Commit("other"); // another window finished a page: not this one's mark
    EXPECT_FALSE(marks.IsRead("main.rsb", 7, 2));
    marks.Commit("m");
    EXPECT_TRUE(marks.IsRead("MAIN.RSB", 7, 2)); // page names ignore case
    EXPECT_FALSE(marks.IsRead("main.rsb", 2, 7));
    // A successful commit clears the pending key.
    EXPECT_TRUE(marks.PendingKey.empty());

    // A page shown completely twice is marked once; the pending mark then stays.
    marks.SetPending("m", "main.rsb", 2, 7);
    marks.Commit("m");
    ASSERT_EQ(marks.Count(), 1);
    EXPECT_EQ(marks.ItemAs<TRukoRead>(0).Commands.size(), 1u);
    EXPECT_EQ(marks.PendingKey, "main.rsb");

    // A later pending mark replaces the earlier one.
    marks.SetPending("m", "main.rsb", 3, 7);
    // Pending state holds one page whatever the window, so this replaces m's page and committing m
    // below finds nothing of its own.
    marks.SetPending("n", "next.rsb", 0, 1);
    marks.Commit("m");
    EXPECT_FALSE(marks.IsRead("main.rsb", 7, 3));
    marks.Commit("n");
    EXPECT_TRUE(marks.IsRead("next.rsb", 1, 0));

    // Clearing forgets the marks but not a page pending now.
    marks.SetPending("m", "main.rsb", 4, 7);
    marks.Clear();
    EXPECT_FALSE(marks.IsRead("main.rsb", 7, 2));
    marks.Commit("m");
    EXPECT_TRUE(marks.IsRead("main.rsb", 7, 4));
}

// Saves the list and returns its bytes.
std::vector<uint8_t> Record(const TRukoReadList& marks)
{
    TKwBigMemoryStream s;
    marks.SaveToStream(s);
    return s.TakeBytes();
}

TEST(ReadMarks, TheRecordComesBackWholeIntoAFreshList)
{
    TRukoReadList marks;
    for (int32_t page : {0, 1, 5}) {
        marks.SetPending("m", "a.rsb", page, 3);
        marks.Commit("m");
    }
    marks.SetPending("m", "b.rsb", 0, 9);
    marks.Commit("m");
    marks.SetPending("win", "c.rsb", 2, 4);
    const std::vector<uint8_t> bytes = Record(marks);

    TRukoReadList loaded;
    // A mark made before loading, which the load must replace.
    loaded.SetPending("x", "old.rsb", 0, 0);
    loaded.Commit("x");
    TKwBigMemoryStream in(bytes);
    loaded.LoadFromStream(in, 103);
    // The whole record is consumed.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_FALSE(loaded.IsRead("old.rsb", 0, 0));
    for (int32_t page : {0, 1, 5})
        EXPECT_TRUE(loaded.IsRead("a.rsb", 3, page)) << page;
    EXPECT_TRUE(loaded.IsRead("b.rsb", 9, 0));
    EXPECT_EQ(loaded.PendingKey, "c.rsb");
    EXPECT_EQ(loaded.PendingMes, "win");
    EXPECT_EQ(loaded.PendingPage, 2);
    EXPECT_EQ(loaded.PendingCommand, 4);
    // Saving the loaded list reproduces the record, pending page included.
    EXPECT_EQ(Record(loaded), bytes);

    // Below version 100 the record holds nothing and the list comes back empty.
    TKwBigMemoryStream old(bytes);
    loaded.LoadFromStream(old, 99);
    // Nothing is read from the stream at all.
    EXPECT_EQ(old.GetPosition(), 0);
    EXPECT_EQ(loaded.Count(), 0);
}

TEST(ReadMarks, TwoItemsOfOneNameAreMerged)
{
    TKwBigMemoryStream s;
    // A hand-built record of two items whose names differ only in case, followed by an empty
    // pending page.
    WriteInt(s, 2);
    for (const char* name : {"a.rsb", "A.rsb"}) {
        WriteStr(s, name);
        WriteInt(s, 1);
        WriteInt(s, name[0] == 'a' ? 1 : 2);
        WriteInt(s, 0);
    }
    WriteStr(s, "");
    WriteInt(s, 0);
    WriteInt(s, 0);
    WriteStr(s, "");
    s.SetPosition(0);
    // Loading merges the two items into one that holds both marks.
    std::unique_ptr<TRukoReadList> list = TRukoReadList::ReadFromStream(s, 103);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_TRUE(list->IsRead("a.rsb", 1, 0));
    EXPECT_TRUE(list->IsRead("a.rsb", 2, 0));
}

TEST(ReadMarks, ADamagedRecordRaisesAndLeavesTheListAsItWas)
{
    TRukoReadList marks;
    marks.SetPending("m", "a.rsb", 1, 2);
    marks.Commit("m");
    const std::vector<uint8_t> bytes = Record(marks);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    // Counts beyond what remains, and negative ones.
    for (int32_t items : {-1, 1 << 28}) {
        TKwBigMemoryStream s;
        WriteInt(s, items);
        damaged.push_back(s.TakeBytes());
    }
    {
        TKwBigMemoryStream s;
        WriteInt(s, 1);
        WriteStr(s, "a");
        // A negative count inside the item.
        WriteInt(s, -3);
        WriteInt(s, 0);
        damaged.push_back(s.TakeBytes());
    }
    {
        // A negative name length.
        TKwBigMemoryStream s;
        WriteInt(s, 1);
        WriteInt(s, -2);
        WriteInt(s, 0);
        for (int i = 0; i < 4; ++i)
            WriteInt(s, 0);
        damaged.push_back(s.TakeBytes());
    }
    // Each load runs on a list that already marks k.rsb, and that mark must survive the failure.
    for (const std::vector<uint8_t>& record : damaged) {
        TKwBigMemoryStream in(record);
        TRukoReadList kept;
        kept.SetPending("m", "k.rsb", 0, 0);
        kept.Commit("m");
        EXPECT_THROW(kept.LoadFromStream(in, 103), ERukoError) << record.size();
        EXPECT_TRUE(kept.IsRead("k.rsb", 0, 0));
    }
}

} // namespace
} // namespace ruko
