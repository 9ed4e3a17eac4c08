// The message window and the history: recorded text inserts note the page shown and commit it
// when the window shows another; the history shown in a window is neither noted nor recorded.
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/eventqueue.h"
#include "components/message.h"
#include "fakehost.h"
#include "records/history.h"

#include <gtest/gtest.h>

using namespace ruko;

namespace {

// Scenario pages in which only "a.rsb" exists. ScenarioText hands back the text stored for an
// index, or nothing for an index with no text. LoadTexts raises for any other page name, so an
// unknown page fails instead of quietly giving the list.
class TOnePage final : public THistoryPages
{
  public:
    std::vector<std::pair<int32_t, std::string>> Texts;
    bool Exists(const std::string& page) override { return page == "a.rsb"; }
    std::optional<std::string> ScenarioText(const std::string&, int32_t index, bool&) override
    {
        for (const auto& [at, text] : Texts)
            if (at == index) return text;
        return std::nullopt;
    }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string& page) override
    {
        if (!Exists(page)) RaiseError("no page");
        return Texts;
    }
};

// The history formats are handed to the host and given their pages before the window is made, so
// every recorded insert in these tests goes through `owned`.
struct TMessageHistoryFixture : ::testing::Test
{
    TRukoHistoryFormatManager owned;
    TRukoHistoryFormatManager* formats = &owned;
    TFakeComponentHost host;
    TLocalEventQueue events;
    TRukoBaseList list{&events, &host};
    TOnePage pages;
    TRukoMes* mes = nullptr;

    TMessageHistoryFixture()
    {
        RegisterTextKinds(ComponentKinds());
        host.HistoryFormats = formats;
        formats->Pages = &pages;
        // Forty characters of 10 in a window 100 × 30: rows of ten, three rows a page.
        std::string forty;
        for (int i = 0; i < 4; ++i)
            forty += "あいうえおかきくけこ";
        // Texts are stored in CP932, like the window's own text, and the tests turn them back with
        // Cp932ToUtf8 to compare. Index 0 lays out as four rows of ten, so it makes two pages;
        // index 1 makes one short row.
        pages.Texts = {{0, Utf8ToCp932(forty)}, {1, Utf8ToCp932("さしすせそ")}};
        formats->FindOrCreate("lines")->Metrics = {10, 0, 0, 100, 30, 0};
        list.SetSize(200, 100);
        mes = dynamic_cast<TRukoMes*>(list.CreateComponent(LT_MES));
        mes->SetName("m");
        mes->SetBounds(0, 0, 100, 30);
        mes->Word.DefaultSize = 10;
    }
};

// Flattens a history into strings in stored order: each old entry as "page:index/value", then
// every line of every page as "index[start,end)".
std::vector<std::string> Kept(const TRukoNewHistory& h)
{
    std::vector<std::string> kept;
    for (const THistoryOldData& e : h.Old)
        kept.push_back(e.PageName + ":" + std::to_string(e.Index) + "/" + std::to_string(e.Value));
    for (const auto& page : h.Pages)
        for (const TRukoHistLine& l : page->Lines)
            kept.push_back(std::to_string(l.Index) + "[" + std::to_string(l.RangeStart) + "," +
                           std::to_string(l.RangeEnd) + ")");
    return kept;
}

} // namespace

TEST_F(TMessageHistoryFixture, RecordedPagesAreNotedWhenShownAndKeptWhenTheWindowMovesOn)
{
    mes->InsertText("a.rsb", 0, true);
    ASSERT_EQ(mes->GetCount(), 2);
    EXPECT_TRUE(formats->Default().History->Old.empty()); // page 0 is pending
    // Moving on to page 1 is what commits page 0, giving the "a.rsb:0/0" entry checked below.
    mes->SetIndex(1);
    mes->InsertText("a.rsb", 1, false); // not recorded: never noted
    mes->SetText("");
    EXPECT_EQ(Kept(*formats->Default().History), (std::vector<std::string>{"a.rsb:0/0", ":0/1"}));
    // The forty characters are kept as four lines from insert 0, each covering ten characters, one
    // per laid-out row.
    EXPECT_EQ(Kept(*formats->Find("lines")->History),
              (std::vector<std::string>{"0[0,10)", "0[10,20)", "0[20,30)", "0[30,40)"}));
}

TEST_F(TMessageHistoryFixture, AShownHistoryIsNeitherNotedNorRecorded)
{
    mes->InsertText("a.rsb", 0, true);
    mes->SetIndex(1);
    mes->SetText("");
    events.Items.clear();
    // Start 2 and count 2 pick the last two of the four lines, twenty characters, which fit on a
    // single page.
    mes->ShowHistory(*formats->Find("lines")->History, 2, 2, true);
    EXPECT_TRUE(mes->HistoryView);
    EXPECT_EQ(mes->HistoryStart, 2); // the third line of its history page
    EXPECT_FALSE(mes->ReadRecord);
    EXPECT_TRUE(mes->PageName.empty());
    ASSERT_EQ(mes->GetCount(), 1);
    EXPECT_EQ(Cp932ToUtf8(mes->GetText()), "あいうえおかきくけこあいうえおかきくけこ");
    EXPECT_EQ(events.Items.size(), 0u); // no start handler set
    mes->SetText("");
    // Still four lines, so showing the history recorded nothing into it.
    EXPECT_EQ(formats->Find("lines")->History->LineTotal(), 4);
    // The whole-text history shows each entry's own page at the size it was shown.
    mes->ShowHistory(*formats->Default().History, 1, 1, false);
    EXPECT_EQ(Cp932ToUtf8(mes->GetText()), "あいうえおかきくけこ");
}

TEST_F(TMessageHistoryFixture, AShownHistoryComesBackAfterALoad)
{
    mes->InsertText("a.rsb", 0, true);
    mes->SetIndex(1);
    mes->InsertText("a.rsb", 1, true);
    mes->SetText("");
    // Each case gives a format name ("" finds the whole-text history), the first line and the
    // count to show, and the text expected.
    struct TCase
    {
        const char* format;
        int64_t start, count;
        const char* shown;
    };
    for (const TCase& c : {TCase{"lines", 2, 3, "あいうえおかきくけこあいうえおかきくけこさしすせそ"},
                           TCase{"", 1, 2, "あいうえおかきくけこさしすせそ"}}) {
        mes->ShowHistory(*formats->Find(c.format)->History, c.start, c.count, true);
        ASSERT_EQ(Cp932ToUtf8(mes->GetText()), c.shown) << c.format;
        TKwBigMemoryStream saved;
        mes->SaveToStream(saved);
        TLocalEventQueue otherEvents;
        TRukoBaseList other{&otherEvents, &host};
        other.SetSize(200, 100);
        auto* loaded = dynamic_cast<TRukoMes*>(other.CreateComponent(LT_MES));
        // Saving leaves the stream at its end, so it is rewound before loading.
        saved.SetPosition(0);
        loaded->LoadFromStream(saved, 150);
        loaded->RestoreAfterLoad();
        EXPECT_EQ(Cp932ToUtf8(loaded->GetText()), c.shown) << c.format;
        EXPECT_TRUE(loaded->HistoryView);
        EXPECT_EQ(loaded->HistoryStart, mes->HistoryStart) << c.format;
        EXPECT_TRUE(otherEvents.Items.empty());
        TKwBigMemoryStream again;
        loaded->SaveToStream(again);
        // Saving the loaded window again must give the same bytes, so the restore keeps every
        // field of the record, the history view and its start included.
        EXPECT_EQ(again.Bytes(), saved.Bytes()) << c.format;
    }
}
