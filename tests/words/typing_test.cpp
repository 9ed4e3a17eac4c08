// Typing on the 15 ms virtual clock: when each glyph is fully shown, and what a page reports.
#include "base/globals.h"
#include "words/kwword.h"

#include <gtest/gtest.h>

using namespace ruko;

namespace {

struct TTyping
{
    TKwWord word;
    TWdPageList pages;
    TDIBX display{100, 100, 32};
    int32_t savedDelta = FrameDelta;

    TTyping(const std::string& text, int32_t speed, int32_t fadeTime, int32_t width = 200,
            int32_t height = 100)
    {
        FrameDelta = 15;
        word.DisplaySurface = &display;
        word.DefaultSize = 10;
        word.Width = width;
        word.PageHeight = height;
        word.SpeedFactor = speed;
        word.FadeTime = fadeTime;
        word.SetText({text});
        word.Layout(pages);
        pages.at(0)->Prepare(true);
    }
    ~TTyping() { FrameDelta = savedDelta; }

    // The frame (from 1) in which each glyph of page 0 first shows at full opacity, and the
    // frames that reported the page finished.
    std::vector<int> Run(int frames, std::vector<int>& finishedAt, std::string* typed = nullptr)
    {
        std::vector<TWdGlyph*> glyphs;
        pages[0]->ForEachGlyph([&](TWdGlyph* g) {
            if (g->IsReal()) glyphs.push_back(g);
        });
        std::vector<int> full(glyphs.size(), 0);
        for (int frame = 1; frame <= frames; ++frame) {
            bool finished = false;
            std::string text;
            pages[0]->Type(finished, text);
            if (typed) *typed += text;
            if (finished) finishedAt.push_back(frame);
            for (size_t i = 0; i < glyphs.size(); ++i)
                if (!full[i] && glyphs[i]->GetAlpha() == 255) full[i] = frame;
        }
        return full;
    }
};

TEST(Typing, EachGlyphShowsInTheFrameItsBudgetSays)
{
    struct TCase
    {
        std::string Text;
        int32_t Speed, FadeTime;
        std::vector<int> Full;
    };
    // "@TextDelay" 50 ms per character unless a <WAIT> says otherwise.
    const std::vector<TCase> cases = {
        {"abcd", 256, 1, {2, 5, 8, 11}},
        {"abcd", 128, 1, {2, 3, 5, 6}},
        {"abcd", 512, 1, {2, 8, 15, 21}},
        {"abcd", 0, 1, {2, 2, 2, 2}},
        // A negative wait is a fixed time the speed does not scale.
        {"<WAIT VALUE=-30>abcd", 0, 1, {2, 3, 5, 7}},
        {"<WAIT VALUE=-30>abcd", 512, 1, {2, 3, 5, 7}},
        // Fade time 0 shows a glyph in the frame it is reached.
        {"abcd", 256, 0, {1, 5, 8, 11}},
        // 300 ms per step: 3840 / 300 per frame, the remainder carried.
        {"abcd", 256, 300, {21, 24, 27, 30}},
    };
    for (const TCase& c : cases) {
        TTyping typing(c.Text, c.Speed, c.FadeTime);
        std::vector<int> finishedAt;
        EXPECT_EQ(typing.Run(40, finishedAt), c.Full)
            << c.Text << " speed " << c.Speed << " fade " << c.FadeTime;
        EXPECT_EQ(finishedAt, std::vector<int>{c.Full.back()}) << c.Text;
    }
}

TEST(Typing, TypedTextAndTheCaretFollowTheGlyphs)
{
    TTyping typing("ab<BR>c", 0, 0);
    std::vector<int> finishedAt;
    std::string typed;
    typing.Run(1, finishedAt, &typed);
    EXPECT_EQ(typed, "abc");
    EXPECT_EQ(finishedAt, std::vector<int>{1});
    // After the last glyph, on its row.
    EXPECT_EQ(typing.word.CaretX, 10);
    EXPECT_EQ(typing.word.CaretY, 10);
    EXPECT_EQ(typing.word.CaretHeight, 10);
}

TEST(Typing, PausedTypingRevealsNothing)
{
    TTyping typing("ab", 256, 0);
    typing.word.Paused = 1;
    std::vector<int> finishedAt;
    EXPECT_EQ(typing.Run(10, finishedAt), (std::vector<int>{0, 0}));
    typing.word.Paused = 0;
    EXPECT_EQ(typing.Run(10, finishedAt), (std::vector<int>{1, 5}));
}

TEST(Typing, ARowTallerThanThePageTypesToItsEnd)
{
    // Paging keeps the over-tall first row on its page; typing must not wait for a scroll there.
    TTyping typing("<FONT SIZE=40>ab</FONT>", 0, 0, 200, 25);
    std::vector<int> finishedAt;
    EXPECT_EQ(typing.Run(3, finishedAt), (std::vector<int>{1, 1}));
    EXPECT_EQ(finishedAt, std::vector<int>{1});
}

TEST(Typing, ARowBelowThePageWaitsForTheScroll)
{
    TTyping typing("a<BR>b<BR>c", 0, 0, 200, 15);
    typing.word.Paging = 0;
    typing.pages.clear();
    typing.word.Layout(typing.pages);
    typing.pages[0]->Prepare(true);
    std::vector<int> finishedAt;
    EXPECT_EQ(typing.Run(3, finishedAt), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(finishedAt.empty());
    typing.pages[0]->SetScroll(20);
    EXPECT_EQ(typing.Run(1, finishedAt), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(finishedAt, std::vector<int>{1});
}

TEST(Typing, EventsFireOnceTheGlyphsBeforeThemAreShown)
{
    TTyping typing("a<EVENT VALUE=one><EVENT VALUE=two>b<EVENT VALUE=end END>c", 256, 1);
    typing.word.EventsWhileTyping = 1;
    std::vector<std::pair<int, std::string>> fired;
    int frame = 0;
    typing.word.OnEvent = [&](TKwWord&, const std::string& value) { fired.emplace_back(frame, value); };
    for (frame = 1; frame <= 30; ++frame) {
        bool finished = false;
        std::string typed;
        typing.pages[0]->Type(finished, typed);
    }
    // Event glyphs take their turn in the budget: both are reached in frame 5 with "a" shown,
    // and fire there together; the end event after "b" (reached in 6 on a restarted clock) in 9.
    const std::vector<std::pair<int, std::string>> expected = {{5, "one"}, {5, "two"}, {9, "end"}};
    EXPECT_EQ(fired, expected);
}

TEST(Typing, FadingOutEndsAtItsTime)
{
    TKwWord word;
    TWdChar glyph(word, 'a', nullptr);
    glyph.SetAlpha(200);
    glyph.StartFade(100);
    EXPECT_FALSE(glyph.FadeStep(25));
    EXPECT_EQ(glyph.Alpha, 150);
    EXPECT_FALSE(glyph.FadeStep(50));
    EXPECT_EQ(glyph.Alpha, 50);
    EXPECT_TRUE(glyph.FadeStep(1000));
    EXPECT_EQ(glyph.Alpha, 0);
    glyph.SetAlpha(90);
    glyph.StartFade(0); // ends at once
    EXPECT_EQ(glyph.Alpha, 0);
    EXPECT_TRUE(glyph.FadeStep(0));
}

} // namespace
