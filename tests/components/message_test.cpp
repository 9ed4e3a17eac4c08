// The message window as scripts drive it: text through PR_TEXT, the start event holding the page
// back while its handler is pending, typing to the end event, and pages by PR_INDEX.
#include "base/globals.h"
#include "components/baselist.h"
#include "components/eventqueue.h"
#include "components/message.h"
#include "params/param.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ruko;

namespace {

struct TMessageFixture : ::testing::Test
{
    TLocalEventQueue events;
    TRukoBaseList list{&events};
    TRukoMes* mes = nullptr;

    TMessageFixture()
    {
        RegisterMessageKind();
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

} // namespace
