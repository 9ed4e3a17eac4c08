/*
 * Exercises the message history through a format manager wired to an in-memory page source. Texts
 * are noted under a message name with NoteText and join every format's history only when Commit is
 * called with that same name. A format with metrics lays each text out into rows and pages of
 * lines, while a format without them keeps whole entries in Old. The tests read the history back
 * through Show into message data, lay that data out with Compose, and check the read cache. They
 * also save and reload the whole manager, expecting identical bytes and an error for every cut or
 * damaged record.
 */
#include "base/error.h"
#include "base/text.h"
#include "io/bigstream.h"
#include "io/fields.h"
#include "records/history.h"
#include "records/mesdata.h"

#include <gtest/gtest.h>

#include <map>

using namespace ruko;

namespace {

// Pages by name, each with its text inserts by command position.
class TFakePages final : public THistoryPages
{
  public:
    // Maps page name to command index to text in the page's encoding; Exists answers from these
    // keys alone, so a name missing here stands for a page that has vanished.
    std::map<std::string, std::map<int32_t, std::string>> Texts;
    // Counts LoadTexts calls; the cache test uses it to show that each page was read once.
    int Loads = 0;

    bool Exists(const std::string& page) override { return Texts.count(page) > 0; }
    // A missing index yields nullopt, which a laid-out history treats as a text it cannot find
    // yet; at() assumes the caller checked Exists first, and the bool out-parameter is never set.
    std::optional<std::string> ScenarioText(const std::string& page, int32_t index, bool&) override
    {
        const auto& texts = Texts.at(page);
        const auto it = texts.find(index);
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string& page) override
    {
        ++Loads;
        // A load of an absent page fails by raising, not by returning an empty list.
        if (!Exists(page)) RaiseError("no page");
        // std::map iteration hands the texts back in ascending command index.
        return {Texts[page].begin(), Texts[page].end()};
    }
};

// Record version handed to every reader here unless a test asks for an older one.
constexpr int32_t Version = 144;

struct THistoryFixture : ::testing::Test
{
    // Declared before Formats so it is built first and destroyed last, since Formats keeps a
    // pointer to it.
    TFakePages Pages;
    TRukoHistoryFormatManager Formats;

    THistoryFixture()
    {
        // Every page lookup the manager makes goes to the fake above.
        Formats.Pages = &Pages;
        // Seven characters of 16 at width 48 make rows of 3, 3 and 1; two rows fill a page.
        Pages.Texts["a.rsb"] = {{0, Utf8ToCp932("一二三四五六七")}, {1, "abc"}, {2, "x<VAR NAME=\"v\">y"}};
        // Two characters of 16 fit one row of width 48, so this text is a single line.
        Pages.Texts["b.rsb"] = {{0, Utf8ToCp932("東西")}};
    }

    // With metrics {16,0,0,48,32,0} a row holds 48 / 16 = 3 characters and a page holds 32 / 16 =
    // 2 rows; MaxEntries 0 leaves the history uncapped, as the first whole-text case shows by
    // keeping all three entries.
    TRukoNewHistory& Laid(int32_t maxEntries = 0)
    {
        TRukoHistoryFormat& f = Formats.Default();
        f.Metrics = {16, 0, 0, 48, 32, 0};
        f.History->MaxEntries = maxEntries;
        return *f.History;
    }
    TRukoNewHistory& Whole(int32_t maxEntries = 0)
    {
        // The format named "whole" gets no metrics, so its history keeps each committed text as
        // one Old entry instead of laid-out lines.
        TRukoNewHistory& h = *Formats.FindOrCreate("whole")->History;
        h.MaxEntries = maxEntries;
        return h;
    }
    // Notes one text for message "m" at a 48 by 32 size and commits it at once; rangeEnd -1 lays
    // the text out to its end.
    void Shown(const std::string& page, int32_t index, const std::string& marks = std::string(),
               int32_t rangeStart = 0, int32_t rangeEnd = -1)
    {
        // NoteText takes the range end before the range start, and the command index last.
        Formats.NoteText("m", THistorySize{48, 32}, page, marks, 0, rangeEnd, rangeStart, index);
        Formats.Commit("m");
    }
};

// Lists Old entries as name:index, then each laid-out line with its [start,end) range; names print
// as stored, so a text sharing the previous one's page shows an empty name.
std::vector<std::string> Names(const TRukoNewHistory& h)
{
    std::vector<std::string> names;
    for (const THistoryOldData& e : h.Old)
        names.push_back(e.PageName + ":" + std::to_string(e.Index));
    for (const auto& page : h.Pages)
        for (const TRukoHistLine& l : page->Lines)
            names.push_back(l.PageName + ":" + std::to_string(l.Index) + "[" + std::to_string(l.RangeStart) +
                            "," + std::to_string(l.RangeEnd) + ")");
    return names;
}

// Puts '|' before each page's text so page breaks show, then converts to UTF-8 so expectations
// read as plain text.
std::string PageTexts(const TWdPageList& pages)
{
    std::string text;
    for (const auto& page : pages)
        text += "|" + page->GetText();
    return Cp932ToUtf8(text);
}

} // namespace

TEST_F(THistoryFixture, WholeTextsKeepTheNewestEntriesAndTheirPageNames)
{
    struct TCase
    {
        int32_t MaxEntries;
        std::vector<std::pair<std::string, int32_t>> Texts;
        std::vector<std::string> Kept;
    };
    // Each case gives a cap, the texts shown in order, and the names expected afterwards.
    const TCase cases[] = {
        // One name for consecutive texts of a page, in any letter case.
        {0, {{"a.rsb", 0}, {"A.RSB", 1}, {"b.rsb", 0}}, {"a.rsb:0", ":1", "b.rsb:0"}},
        // The oldest goes; the first kept entry takes the name it stood for.
        {3, {{"a.rsb", 0}, {"a.rsb", 1}, {"a.rsb", 2}, {"b.rsb", 0}}, {"a.rsb:1", ":2", "b.rsb:0"}},
        {1, {{"a.rsb", 0}, {"a.rsb", 1}}, {"a.rsb:1"}},
    };
    for (const TCase& c : cases) {
        // Emptied between cases so no entries carry over into the next cap.
        Formats.Clear();
        TRukoNewHistory& h = Whole(c.MaxEntries);
        for (const auto& [page, index] : c.Texts)
            Shown(page, index);
        EXPECT_EQ(Names(h), c.Kept) << c.MaxEntries;
        // A whole-text history counts each entry as one line.
        EXPECT_EQ(h.LineTotal(), int64_t(c.Kept.size()));
    }
}

TEST_F(THistoryFixture, CommitTakesOnlyThePendingTextOfItsMessage)
{
    TRukoNewHistory& h = Whole();
    // Noted at size 1 by 2 so the stored height can be checked after the commit.
    Formats.NoteText("m", THistorySize{1, 2}, "a.rsb", "", 0, -1, 0, 0);
    // A commit under another message name leaves m's text pending.
    Formats.Commit("other");
    EXPECT_TRUE(h.Old.empty());
    Formats.Commit("m");
    Formats.Commit("m"); // nothing pending any more
    EXPECT_EQ(Names(h), std::vector<std::string>{"a.rsb:0"});
    EXPECT_EQ(h.Old[0].Size.Height, 2);
}

TEST_F(THistoryFixture, LaidOutTextsBecomeLinesOnPagesOfTheFormatsHeight)
{
    TRukoNewHistory& h = Laid();
    Shown("a.rsb", 0);
    Shown("a.rsb", 1);
    // Trace: text 0 has seven characters and gives [0,3) and [3,6) on the first page and [6,7) on
    // the second; text 1, "abc", gives [0,3), which fills the second page's other row.
    EXPECT_EQ(Names(h), (std::vector<std::string>{"a.rsb:0[0,3)", ":0[3,6)", ":0[6,7)", ":1[0,3)"}));
    EXPECT_EQ(h.EntryCount(), 2);
    EXPECT_EQ(h.LineTotal(), 4);
    // Two rows of 16 give the second page its full height of 32.
    EXPECT_EQ(h.Pages[1]->TotalHeight, 32);
    // A shown part of a text is laid out alone.
    Shown("a.rsb", 0, "", 3, 6);
    // Characters 3 to 6 fit one row of three, so the part makes one line.
    EXPECT_EQ(Names(h).back(), ":0[3,6)");
}

TEST_F(THistoryFixture, LaidOutCommitsDropVanishedPagesAndKeepTextsTheyCannotFindYet)
{
    TRukoNewHistory& h = Laid();
    Shown("gone.rsb", 0);
    // A page that no longer exists is dropped rather than left pending.
    EXPECT_TRUE(h.PendingPage.empty());
    Shown("a.rsb", 7); // no text insert there: the text stays pending
    EXPECT_EQ(h.PendingPage, "a.rsb");
    // No lines are added while the text waits.
    EXPECT_EQ(h.LineTotal(), 0);
}

TEST_F(THistoryFixture, RemovingTheFirstLaidOutPageCarriesItsPageNameForward)
{
    TRukoNewHistory& h = Laid(2);
    Shown("a.rsb", 0); // [0,3) [3,6) | [6,7)
    Shown("a.rsb", 1); // [0,3) joins the last page
    Shown("b.rsb", 0); // a third page: the first goes
    // MaxEntries 2 caps this laid-out history at two pages, so the third page pushes out the
    // first.
    ASSERT_EQ(h.Pages.size(), 2u);
    // The line [6,7) was stored with an empty name behind the dropped page; once that page goes,
    // the name is written out on the line.
    EXPECT_EQ(h.Pages[0]->Lines[0].PageName, "a.rsb");
    TRukoNewMesData data;
    // Show returns the resolved name as well.
    h.Show(0, 1, data);
    EXPECT_EQ(data.Refs.Lines[0].PageName, "a.rsb");
}

TEST_F(THistoryFixture, ShowCollectsLinesOrEntriesWithResolvedNames)
{
    TRukoNewHistory& laid = Laid();
    TRukoNewHistory& whole = Whole();
    Shown("a.rsb", 0);
    Shown("a.rsb", 1);
    struct TCase
    {
        int64_t Start, Count;
        std::vector<std::string> Refs;
        int32_t StartInPage;
    };
    const TCase cases[] = {
        {0, 2, {"a.rsb:0", "a.rsb:0"}, 0},
        {2, 5, {"a.rsb:0", "a.rsb:1"}, 0},
        {3, 1, {"a.rsb:1"}, 1},
        {9, 1, {}, 0},
    };
    for (const TCase& c : cases) {
        TRukoNewMesData data;
        EXPECT_EQ(laid.Show(c.Start, c.Count, data), c.StartInPage) << c.Start;
        std::vector<std::string> refs;
        for (const TRukoHistLine& l : data.Refs.Lines)
            refs.push_back(l.PageName + ":" + std::to_string(l.Index));
        EXPECT_EQ(refs, c.Refs) << c.Start;
        // Each collected line adds its height of 16 to TotalHeight.
        EXPECT_EQ(data.Refs.TotalHeight, int64_t(c.Refs.size()) * 16);
    }
    TRukoNewMesData data;
    // Entry 1's stored empty name comes back as the page it stood for.
    whole.Show(1, 5, data);
    EXPECT_EQ(data.OldNames, std::vector<std::string>{"a.rsb"});
    EXPECT_EQ(data.OldIndexes, std::vector<int32_t>{1});
}

TEST_F(THistoryFixture, ComposeLaysOutReferencesOfEveryKind)
{
    TKwWord word;
    word.DefaultSize = 16;
    word.Width = 48;
    word.PageHeight = 32;
    TRukoNewMesData data;
    TWdPageList pages;
    // A text insert: the whole text, paged at the window's size.
    data.ReferTo("a.rsb", 0);
    // With false the reference is laid out at the window's own size: six characters fill two rows
    // of three, and the seventh starts a second page.
    data.Compose(word, pages, false, &Pages);
    EXPECT_EQ(PageTexts(pages), "|一二三四五六|七");
    // History lines: one page, each line below the one before.
    pages.clear();
    TRukoNewHistory& h = Laid();
    Shown("a.rsb", 0);
    Shown("b.rsb", 0);
    h.Show(1, 3, data);
    // Tall enough for all three lines to share one page.
    word.PageHeight = 100;
    data.Compose(word, pages, true, &Pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(PageTexts(pages), "|四五六七東西");
    EXPECT_EQ(pages[0]->Rows.size(), 3u);
    // The third line sits below two rows of 16.
    EXPECT_EQ(pages[0]->Rows[2]->Y, 32);
    // A page that cannot be found ends the composition there.
    pages.clear();
    data.Refs.Lines[1].PageName = "gone.rsb";
    data.Compose(word, pages, true, &Pages);
    EXPECT_EQ(PageTexts(pages), "|四五六");
    // Whole entries, each laid out at its own size.
    pages.clear();
    // Created only now, this format holds just the two texts shown after it.
    TRukoNewHistory& whole = Whole();
    Shown("b.rsb", 0);
    Shown("a.rsb", 1);
    whole.Show(0, 5, data);
    data.Compose(word, pages, true, &Pages);
    EXPECT_EQ(PageTexts(pages), "|東西abc");
}

TEST_F(THistoryFixture, MarksGiveExpressionsTheValuesFirstShown)
{
    TKwWord word;
    word.Width = 200;
    TRukoNewMesData data;
    data.ReferTo("a.rsb", 2);
    // The marks give the expression v the value 42 when the text is composed.
    data.Refs.Lines[0].Marks = "v=42";
    TWdPageList pages;
    data.Compose(word, pages, false, &Pages);
    ASSERT_EQ(pages.size(), 1u);
    // The VAR tag is replaced by the value taken from the marks.
    EXPECT_EQ(pages[0]->GetText(), "x42y");
    EXPECT_EQ(PageMarks(*pages[0]), "v=42");
    int32_t start = -1, end = -1;
    PageSourceRange(word, *pages[0], start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    // The history lays the text out with the same value.
    TRukoNewHistory& h = Laid();
    // Widened in both the history's layout and the format's metrics, so the whole text fits one
    // row either way.
    h.Layout.Width = 200;
    Formats.Default().Metrics.Width = 200;
    // The marks noted here are stored with the line and reach Compose through Show.
    Shown("a.rsb", 2, "v=42");
    h.Show(0, 1, data);
    pages.clear();
    data.Compose(word, pages, true, &Pages);
    EXPECT_EQ(pages[0]->GetText(), "x42y");
}

TEST_F(THistoryFixture, TheMessageCacheKeepsFourPagesAndReadsEachOnce)
{
    TMesDataCacheList cache;
    for (const char* name : {"p1", "p2", "p3", "p4", "p5"})
        Pages.Texts[name] = {{0, "t"}};
    // Trace with room for four: p1, p2, p3 and p4 each load; p5 loads and pushes out p2, the least
    // recently used, because p1 was read again third; the final p1 is still cached, so loads total
    // 5, where dropping the earliest-loaded page would make it 6.
    for (const char* name : {"p1", "p2", "p1", "p3", "p4", "p5", "p1"})
        ASSERT_NE(cache.CachedText(name, 0, Pages), nullptr);
    EXPECT_EQ(Pages.Loads, 5); // p1 stayed among the four most recent
    // A missing index or a missing page gives nullptr rather than an error.
    EXPECT_EQ(cache.CachedText("p1", 9, Pages), nullptr);
    EXPECT_EQ(cache.CachedText("gone", 0, Pages), nullptr);
}

namespace {

// Writes the whole manager and returns its bytes.
std::vector<uint8_t> Saved(const TRukoHistoryFormatManager& formats)
{
    TKwBigMemoryStream s;
    formats.SaveToStream(s);
    return s.TakeBytes();
}

THistoryFormatList Read(const std::vector<uint8_t>& bytes, int32_t version = Version)
{
    TKwBigMemoryStream s(bytes);
    THistoryFormatList formats = TRukoHistoryFormatManager::ReadFromStream(s, version);
    // Leftover bytes fail the read too, so a reader that stops early is caught.
    if (s.GetPosition() != s.GetSize()) RaiseError("trailing bytes");
    return formats;
}

} // namespace

TEST_F(THistoryFixture, TheRecordRoundTripsAndFailsAtEveryCut)
{
    // Caps of 5 and 3, so the caps themselves must round-trip.
    Laid(5);
    Whole(3);
    Shown("a.rsb", 0, "v=1");
    Shown("b.rsb", 0);
    // Never committed, so the record must carry a pending text.
    Formats.NoteText("m", THistorySize{3, 4}, "a.rsb", "", 2, -1, 0, 1); // left pending
    const std::vector<uint8_t> bytes = Saved(Formats);
    TRukoHistoryFormatManager loaded;
    // Commit with a read format list installs those formats into the fresh manager.
    loaded.Commit(Read(bytes));
    // Saving again must reproduce every byte.
    EXPECT_EQ(Saved(loaded), bytes);
    // Text 0 gives three lines and text 1 gives one.
    EXPECT_EQ(loaded.Default().History->LineTotal(), 4);
    EXPECT_EQ(loaded.Find("whole")->History->PendingPage, "a.rsb");
    // Every proper prefix of the record must raise, from an empty stream up to one byte short.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_THROW(Read({bytes.begin(), bytes.begin() + ptrdiff_t(cut)}), ERukoError) << cut;
}

TEST_F(THistoryFixture, UnsoundValuesInTheRecordAreRefused)
{
    Laid();
    Shown("a.rsb", 0);
    const std::vector<uint8_t> good = Saved(Formats);
    // The first line of the default format: after the format count, its name, six settings,
    // the old-entry count, pending page, index, value, size, message name, cap, six layout
    // settings, range, page count and line count comes the line's name ("a.rsb").
    const size_t line = 4 + 4 + 24 + 4 + 4 + 4 + 4 + 8 + (4 + 1) + 4 + 24 + 8 + 4 + 4;
    ASSERT_EQ(std::string(good.begin() + ptrdiff_t(line + 4), good.begin() + ptrdiff_t(line + 9)), "a.rsb");
    for (size_t field : {0, 1, 3}) { // index, range start, line height
        std::vector<uint8_t> bad = good;
        // Byte 3 of each little-endian int is its high byte, so 0x80 there makes the value
        // negative.
        bad[line + 9 + field * 4 + 3] = 0x80;
        EXPECT_THROW(Read(bad), ERukoError) << field;
    }
    // A negative length where the line's empty marks are is damage, not an empty text.
    std::vector<uint8_t> negativeMarks = good;
    // Four 0xFF bytes at 114 + 16 = 130 read as length -1.
    std::fill_n(negativeMarks.begin() + ptrdiff_t(line + 9 + 16), 4, uint8_t(0xFF));
    EXPECT_THROW(Read(negativeMarks), ERukoError);
}

TEST(HistoryRecord, OlderFormsLoadIntoTheDefaultFormat)
{
    // Version 112: one history, the old entries' names first, then their numbers.
    TKwBigMemoryStream s;
    // A leading string the loader reads past; the loaded format's name is empty whatever this
    // holds.
    WriteStr(s, "dropped");
    // Two old entries: their names first, then their numbers grouped field by field, with the
    // indexes 4 and 5 first and the sizes 640 by 100 last.
    WriteU32(s, 2);
    WriteStr(s, "a.rsb");
    WriteStr(s, "");
    for (int32_t v : {4, 5, 0, 0, 640, 100, 640, 100})
        WriteInt(s, v);
    WriteStr(s, "");
    for (int32_t v : {0, 0, 0, 0})
        WriteInt(s, v);
    WriteStr(s, "m");
    // Read at version 112, the old layout yields a single format holding the one history.
    const THistoryFormatList formats = Read(s.TakeBytes(), 112);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0]->Name, "");
    ASSERT_EQ(formats[0]->History->Old.size(), 2u);
    EXPECT_EQ(formats[0]->History->Old[1].Index, 5);
    EXPECT_EQ(formats[0]->History->Old[1].Size.Width, 640);
    EXPECT_EQ(formats[0]->History->MesName, "m");
}

TEST(HistoryRecord, AManagerWithoutTheDefaultFormatGetsOne)
{
    TKwBigMemoryStream s;
    // A record of one format named "named", with default metrics and an empty history.
    WriteU32(s, 1);
    WriteStr(s, "named");
    THistoryMetrics{}.SaveToStream(s);
    TRukoNewHistory(nullptr).SaveToStream(s);
    const THistoryFormatList formats = Read(s.TakeBytes());
    // The reader appends the missing default format, whose name is empty, after the formats it
    // read.
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0]->Name, "named");
    EXPECT_EQ(formats[1]->Name, "");
}

TEST(MessageDataRecord, RoundTripsAndFailsAtEveryCut)
{
    TRukoNewMesData data;
    data.OldNames = {"a.rsb", ""};
    data.OldIndexes = {1, 2};
    data.OldValues = {0, 3};
    data.OldSizes = {{10, 20}, {30, 40}};
    // Two lines of height 16 on the same page.
    data.Refs.Append({"a.rsb", 4, 0, 6, 16, "v=1"});
    data.Refs.Append({"a.rsb", 4, 6, 9, 16, ""});
    TKwBigMemoryStream s;
    data.SaveToStream(s);
    const std::vector<uint8_t> bytes = s.TakeBytes();
    TKwBigMemoryStream in(bytes);
    TRukoNewMesData read = TRukoNewMesData::ReadFromStream(in, Version);
    // TotalHeight is rebuilt on read from the two heights, 16 + 16.
    EXPECT_EQ(read.Refs.TotalHeight, 32);
    // A line that repeats the previous line's page is stored with an empty name.
    EXPECT_EQ(read.Refs.Lines[1].PageName, "");
    TKwBigMemoryStream again;
    read.SaveToStream(again);
    EXPECT_EQ(again.TakeBytes(), bytes);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TKwBigMemoryStream part(std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(cut)));
        EXPECT_THROW(TRukoNewMesData::ReadFromStream(part, Version), ERukoError) << cut;
    }
    // A negative length where the second entry's empty name is is damage, not an empty name.
    std::vector<uint8_t> negative = bytes;
    // Offset 13 is the OldNames count (4) plus "a.rsb" with its length (4 + 5), which is where the
    // second name's length begins.
    std::fill_n(negative.begin() + 4 + 9, 4, uint8_t(0xFF));
    TKwBigMemoryStream bad(negative);
    EXPECT_THROW(TRukoNewMesData::ReadFromStream(bad, Version), ERukoError);
}
