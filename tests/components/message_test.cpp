// The message window as scripts drive it: text through PR_TEXT, the start event holding the page
// back while its handler is pending, typing to the end event, pages by PR_INDEX, read marks, and
// its save record restored after a load.
#include "base/error.h"
#include "base/globals.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/eventqueue.h"
#include "components/message.h"
#include "fakehost.h"
#include "io/fields.h"
#include "params/param.h"
#include "records/history.h"
#include "records/readmarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace ruko;

namespace {

// Scenario pages holding text inserts at the given positions, in any page of any name.
class TTextPages final : public THistoryPages
{
  public:
    std::vector<std::pair<int32_t, std::string>> Texts;
    bool Exists(const std::string&) override { return true; }
    std::optional<std::string> ScenarioText(const std::string&, int32_t index, bool&) override
    {
        for (const auto& [at, text] : Texts)
            if (at == index) return text;
        return std::nullopt;
    }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string&) override { return Texts; }
};

struct TMessageFixture : ::testing::Test
{
    TFakeComponentHost host;
    TLocalEventQueue events;
    TRukoBaseList list{&events, &host};
    TRukoMes* mes = nullptr;

    TMessageFixture()
    {
        RegisterTextKinds(ComponentKinds());
        FrameDelta = 15;
        list.SetSize(200, 100);
        mes = dynamic_cast<TRukoMes*>(list.CreateComponent(LT_MES));
        mes->SetName("m");
        mes->SetBounds(0, 0, 100, 30);
        mes->Word.DefaultSize = 10;
        mes->OnPlayStart = "on.rsb:start";
        mes->OnPlayEndCommand = "on.rsb:end";
    }
    ~TMessageFixture() override { FrameDelta = 0; }

    void Set(int id, const std::string& value)
    {
        auto param = CreateParamByType(ptStr);
        param->SetStr(value);
        mes->SetProperty(id, *param);
    }
    void SetInt(int id, int32_t value)
    {
        auto param = CreateParamByType(ptInt);
        param->SetInt(value);
        mes->SetProperty(id, *param);
    }
    // Steps with every start handler done at once; their arguments are kept in `starts`.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            for (const TEventRecord& e : events.Items)
                if (e.Code == PR_ONPLAYSTART) starts.push_back(e.Args.at(0));
            events.Items.clear();
            mes->Step();
        }
    }
    std::vector<std::string> starts;
    std::vector<uint8_t> Record() const
    {
        TKwBigMemoryStream s;
        mes->SaveToStream(s);
        return s.TakeBytes();
    }
    // The record loaded into a window of another list (`adjust` runs before the restore).
    TRukoMes* Load(TRukoBaseList& into, const std::vector<uint8_t>& bytes,
                   const std::function<void(TRukoMes&)>& adjust = nullptr)
    {
        auto* loaded = dynamic_cast<TRukoMes*>(into.CreateComponent(LT_MES));
        TKwBigMemoryStream s(bytes);
        loaded->LoadFromStream(s, 144);
        EXPECT_EQ(s.GetPosition(), s.GetSize());
        if (adjust) adjust(*loaded);
        loaded->RestoreAfterLoad();
        return loaded;
    }
    int Count(uint8_t code) const
    {
        return int(std::count_if(events.Items.begin(), events.Items.end(),
                                 [&](const TEventRecord& e) { return e.Code == code; }));
    }
};

TEST_F(TMessageFixture, PlainTextLaysOutItsLinesAndAnnouncesItsFirstPage)
{
    Set(PR_TEXT, "ab\r\ncd");
    EXPECT_EQ(mes->GetCount(), 1);
    EXPECT_EQ(mes->GetIndex(), 0);
    EXPECT_EQ(mes->GetText(), "ab cd"); // lines join with a blank, as in markup
    ASSERT_EQ(Count(PR_ONPLAYSTART), 1);
    EXPECT_EQ(events.Items[0].Args, std::vector<std::string>{"0"});

    events.Items.clear();
    Set(PR_TEXT, "");
    EXPECT_EQ(mes->GetCount(), 0);
    EXPECT_EQ(Count(PR_ONPLAYSTART), 0);
    EXPECT_EQ(mes->GetText(), "");
}

TEST_F(TMessageFixture, ThePageWaitsForItsStartHandlerThenTypesToItsEnd)
{
    Set(PR_TEXT, "<WAIT VALUE=-15>abcd");
    for (int i = 0; i < 10; ++i)
        mes->Step();
    // The start event is still pending: nothing typed.
    EXPECT_EQ(mes->CurrentPage()->CurrentRow, 0);
    EXPECT_EQ(mes->CurrentPage()->CurrentGlyph, 0);
    events.Items.clear();
    for (int i = 0; i < 3; ++i)
        mes->Step();
    EXPECT_EQ(Count(PR_ONPLAYEND), 0);
    for (int i = 0; i < 10; ++i)
        mes->Step();
    EXPECT_EQ(Count(PR_ONPLAYEND), 1);
    auto playing = CreateParamByType(ptFlag);
    mes->GetProperty(PR_PLAYING, *playing);
    EXPECT_FALSE(playing->GetFlag());
}

TEST_F(TMessageFixture, PagesChangeOnlyThroughTheirIndex)
{
    Set(PR_TEXT, "a<CLEAR>b<CLEAR>c");
    ASSERT_EQ(mes->GetCount(), 3);
    events.Items.clear();
    SetInt(PR_INDEX, 5); // outside: ignored
    SetInt(PR_INDEX, 0); // the same page: ignored
    EXPECT_EQ(Count(PR_ONPLAYSTART), 0);
    SetInt(PR_INDEX, 2);
    EXPECT_EQ(mes->GetIndex(), 2);
    EXPECT_EQ(mes->GetText(), "c");
    EXPECT_EQ(Count(PR_ONPLAYSTART), 1);
}

TEST_F(TMessageFixture, ATextInsertWithARecordMarksItsPagesReadOnceShown)
{
    TRukoReadList marks;
    host.Marks = &marks;
    TTextPages pages;
    pages.Texts = {{1, "a"}, {4, "a<CLEAR>b"}};
    TRukoHistoryFormatManager formats;
    formats.Pages = &pages;
    host.HistoryFormats = &formats;
    mes->InsertText("p.rsb", 4, true);
    Steps(10);
    EXPECT_TRUE(marks.IsRead("p.rsb", 4, 0));
    SetInt(PR_INDEX, 1);
    SetInt(PR_INDEX, 0); // page 1 was left before it was shown completely
    Steps(1);
    EXPECT_FALSE(marks.IsRead("p.rsb", 4, 1));
    EXPECT_EQ(starts, (std::vector<std::string>{"0", "0", "1"}));
    // Without a read record nothing is marked nor read.
    mes->InsertText("q.rsb", 1, false);
    Steps(10);
    EXPECT_FALSE(marks.IsRead("q.rsb", 1, 0));
    host.Marks = nullptr;
    host.HistoryFormats = nullptr;
}

TEST_F(TMessageFixture, ALoadedWindowTypesOnWhereItWasWithoutAnEvent)
{
    Set(PR_TEXT, "<WAIT VALUE=-15>abcdef<CLEAR>gh");
    Steps(4);
    const std::vector<uint8_t> bytes = Record();
    TLocalEventQueue otherEvents;
    TRukoBaseList other{&otherEvents};
    other.SetSize(200, 100);
    TRukoMes* loaded = Load(other, bytes);
    EXPECT_TRUE(otherEvents.Items.empty());
    ASSERT_EQ(loaded->GetCount(), 2);
    EXPECT_EQ(Record(), bytes);
    for (int i = 0; i < 12; ++i) {
        Steps(1);
        loaded->Step();
        EXPECT_EQ(loaded->CurrentPage()->CurrentGlyph, mes->CurrentPage()->CurrentGlyph) << i;
        EXPECT_EQ(loaded->CurrentPage()->Finished, mes->CurrentPage()->Finished) << i;
    }
}

TEST_F(TMessageFixture, APageLaidOutOtherwiseAfterALoadShowsCompleteWhenFinishedElseTypesAgain)
{
    Set(PR_TEXT, "<WAIT VALUE=-15>a b c d<CLEAR>g h i j");
    Steps(30);
    SetInt(PR_INDEX, 1);
    Steps(4);
    ASSERT_TRUE(mes->Pages[0]->Finished);
    ASSERT_GT(mes->Pages[1]->CurrentGlyph, 0);
    TLocalEventQueue otherEvents;
    TRukoBaseList other{&otherEvents};
    other.SetSize(200, 100);
    // Narrower: both pages break their rows elsewhere (letters apart by blanks may break).
    TRukoMes* loaded = Load(other, Record(), [](TRukoMes& m) { m.Width = 30; });
    ASSERT_EQ(loaded->GetCount(), 2);
    EXPECT_EQ(loaded->GetIndex(), 1);
    EXPECT_TRUE(loaded->Pages[0]->Finished);
    EXPECT_FALSE(loaded->Pages[0]->HasMoreToType());
    EXPECT_EQ(loaded->Pages[1]->CurrentRow, 0);
    EXPECT_EQ(loaded->Pages[1]->CurrentGlyph, 0);
    EXPECT_FALSE(loaded->Pages[1]->Finished);

    // A saved index beyond the pages laid out now comes back as the last page.
    Set(PR_TEXT, "a<CLEAR>b<CLEAR>c");
    SetInt(PR_INDEX, 2);
    loaded = Load(other, Record(), [](TRukoMes& m) { m.Text = "a<CLEAR>b"; });
    EXPECT_EQ(loaded->GetIndex(), 1);
}

TEST_F(TMessageFixture, ADamagedRecordRaises)
{
    Set(PR_TEXT, "abc");
    Steps(3);
    const std::vector<uint8_t> bytes = Record();
    TLocalEventQueue otherEvents;
    TRukoBaseList other{&otherEvents};
    for (size_t cut : {size_t{20}, bytes.size() / 2, bytes.size() - 1, bytes.size() - 6}) {
        std::vector<uint8_t> shortened(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
        auto* loaded = dynamic_cast<TRukoMes*>(other.CreateComponent(LT_MES));
        TKwBigMemoryStream s(shortened);
        EXPECT_THROW(loaded->LoadFromStream(s, 144), ERukoError) << cut;
    }
    // A page-state block whose own lengths do not add up.
    std::vector<uint8_t> damaged = bytes;
    damaged[damaged.size() - 8] ^= 0x40;
    auto* loaded = dynamic_cast<TRukoMes*>(other.CreateComponent(LT_MES));
    TKwBigMemoryStream s(damaged);
    EXPECT_THROW(loaded->LoadFromStream(s, 144), ERukoError);
}

} // namespace
