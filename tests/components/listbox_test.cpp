// Menus: items from text, layout, hit testing, hover and selection, keys, the wheel and the scroll
// bar, the run states and phases, right-click closing, the property rows and the record.
#include "../graphics/brom_test_support.h"
#include "../words/font_fixtures.h"
#include "picture_fixture.h"

#include "base/globals.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/listbox.h"
#include "io/fields.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <gtest/gtest.h>

namespace ruko {
namespace {

// Items of the pixel font "Pix" (size 8): each 8 high; "A" 7 wide, "i" and "m" 4.
class Menus : public test::TPictureListTest
{
  protected:
    // Both pictures are strips of cells, the scroll bar's 6 × 5. GameTime starts at 0 so the timed
    // steps below count from a known point.
    void SetUp() override
    {
        fonts_.LoadFontStream("pix.rft", test::StreamOf(WritePixelFont(test::SmallFont())));
        host_.GlyphCache = &glyphs_;
        // Scroll bar cells 6 x 5: up, up pressed, down, down pressed, track, track pressed, thumb.
        files_["SCROLL.BRM"] = test::CellsPicture(
            7, 6, 5, {0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070});
        files_["CHECK.BRM"] = test::CellsPicture(2, 4, 4, {0xFF0000, 0x00FF00});
        StartList(200, 200);
        RegisterControlKinds(ComponentKinds());
        GameTime = 0;
    }

    // Menus sit at (10, 10); with no line space set, row r spans y 10 + 8r to 17 + 8r. Every event
    // name is set so the event log records each callback, and the menu starts Running.
    TRukoMenu* Make(const std::string& text, int32_t rows = 4)
    {
        auto* m = static_cast<TRukoMenu*>(list_->CreateComponent(LT_MENU));
        m->SetName("m");
        m->SetBounds(10, 10, 0, 0);
        m->Items.FontName = m->HoverItems.FontName = "Pix";
        m->Items.FontHeight = m->HoverItems.FontHeight = 8;
        m->RowCount = rows;
        m->SetText(text);
        m->OnSelect = "select";
        m->OnMapIn = "in";
        m->OnMapOut = "out";
        m->OnOpening = "opening";
        m->OnOpened = "opened";
        m->OnClosing = "closing";
        m->OnClosed = "closed";
        m->SetRunState(TRunState::Running);
        return m;
    }
    // Advances GameTime as well as input and step, since the scroll repeat and the open and close
    // animations are timed.
    void Frame(int32_t ms = 15)
    {
        GameTime += ms;
        list_->InputStep(ms);
        list_->Step();
    }
    int Count(uint8_t code) { return test::CountEvents(*list_, code); }
    // Holds the key for one frame, then releases it over another.
    void Key(int32_t code)
    {
        list_->SetKeyState(code, true);
        list_->SetKeyPressed(code, true);
        Frame();
        list_->SetKeyState(code, false);
        Frame();
    }

    TPixelFontManager fonts_;
    TFontPixelManager glyphs_{&fonts_, false};
};

// Ten items; the widest, "AAA", is 21.
const std::string TenItems = "A\r\ni\r\nm\r\nAA\r\nii\r\nmm\r\nAi\r\nim\r\nmA\r\nAAA";

TEST_F(Menus, TextLinesBecomeItemsAndOutOfRangePositionsGoQuietly)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"\r\nA\r\nB\r\n", {"A", "B"}},
        {"A\rB\nC", {"A", "B", "C"}},
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"", {}},
    };
    TRukoMenu* m = Make("");
    // Leading and trailing empty lines are dropped while an inner one stays; Checks resizes with
    // the items.
    for (const Case& c : cases) {
        m->SetText(c.text);
        std::vector<std::string> items;
        for (int32_t i = 0; i < m->Count(); ++i)
            items.push_back(m->GetItemText(i));
        EXPECT_EQ(items, c.items) << c.text;
        EXPECT_EQ(m->Checks.size(), c.items.size());
    }
    // Reads past the ends give "" and false.
    EXPECT_EQ(m->GetItemText(5), "");
    EXPECT_FALSE(m->GetCheck(-1));
    m->SetText(TenItems);
    m->SetHover(8);
    m->Index = 8;
    list_->Events().Replace({});
    // Hover and Index 8 fall outside the two new items, so both reset to −1 without posting
    // PR_ONMAPOUT.
    m->SetText("A\r\ni");
    EXPECT_EQ(m->HoverIndex, -1);
    EXPECT_EQ(m->Index, -1);
    EXPECT_EQ(Count(PR_ONMAPOUT), 0);
}

TEST_F(Menus, LayoutSizesTheFrameAroundTheRows)
{
    TRukoMenu* m = Make(TenItems);
    m->BorderWidth = 2;
    m->MarginX = 3;
    m->MarginY = 4;
    m->LineSpace = 2;
    m->SetScrollSource("scroll.brm");
    m->SetCheckSource("check.brm");
    Frame();
    // Widest item "AAA" 21 + borders 4 + margins 6 + scroll 6 + check 4.
    EXPECT_EQ(m->Width, 41);
    // Four rows of 8 with three gaps of 2, borders 4, margins 8.
    EXPECT_EQ(m->Height, 50);
    EXPECT_EQ(m->FullHeight, 50);
    // Fewer rows than RowCount: the items' own; no rows below 1.
    m->SetText("A\r\ni");
    Frame();
    // Two rows: 8 × 2 + one gap of 2 + borders 4 + margins 8 = 30.
    EXPECT_EQ(m->Height, 8 * 2 + 2 + 4 + 8);
    m->RowCount = -3;
    // RowCount −3 counts as one row; LayoutChanged and a frame apply it.
    m->LayoutChanged();
    Frame();
    EXPECT_EQ(m->Height, 8 + 4 + 8);
    EXPECT_EQ(m->Rows(), 1);
}

TEST_F(Menus, ItemAtWalksTheVisibleRowsOfExistingItems)
{
    TRukoMenu* m = Make(TenItems);
    m->LineSpace = 2;
    Frame();
    m->SetTopIndex(3);
    // Pitch 10 from y 10 with top item 3: y 10 → 3, y 20 → 4, y 41 is offset 31, 31 / 10 = 3 → 6.
    // x 9 lies left of the menu and y 500 below it.
    EXPECT_EQ(m->ItemAt(12, 10), 3);
    EXPECT_EQ(m->ItemAt(12, 10 + 10), 4);
    EXPECT_EQ(m->ItemAt(12, 10 + 3 * 10 + 1), 6);
    EXPECT_EQ(m->ItemAt(9, 12), -1);
    EXPECT_EQ(m->ItemAt(12, 500), -1);
    m->LineSpace = -8; // no pitch at all
    EXPECT_EQ(m->ItemAt(12, 12), -1);
}

TEST_F(Menus, KeysMoveTheHoverAndScrollItIntoView)
{
    TRukoMenu* m = Make(TenItems);
    m->HandleKey = true;
    list_->SetFocus(m);
    Frame();
    Key(34); // Page Down from none: item 0
    EXPECT_EQ(m->HoverIndex, 0);
    // Page Down moves RowCount rows, 0 → 4, and TopIndex becomes 1 so rows 1..4 show it.
    Key(34);
    EXPECT_EQ(m->HoverIndex, 4);
    EXPECT_EQ(m->TopIndex, 1);
    Key(38);
    EXPECT_EQ(m->HoverIndex, 3);
    EXPECT_EQ(m->TopIndex, 1);
    // End goes to 9; TopIndex 6 shows rows 6..9.
    Key(35); // End
    EXPECT_EQ(m->HoverIndex, 9);
    EXPECT_EQ(m->TopIndex, 6);
    Key(36); // Home
    EXPECT_EQ(m->HoverIndex, 0);
    EXPECT_EQ(m->TopIndex, 0);
    m->SetHover(-1);
    Key(38); // Up from none: the last item
    EXPECT_EQ(m->HoverIndex, 9);
    // An empty list has nothing to move to.
    m->SetText("");
    Key(40);
    EXPECT_EQ(m->HoverIndex, -1);
}

TEST_F(Menus, AClickSelectsTheItemUnderThePointerOnRelease)
{
    TRukoMenu* m = Make(TenItems);
    Frame();
    // y 27 is offset 17 from the top: row 2.
    list_->MouseMoveTo(12, 10 + 8 * 2 + 1);
    Frame();
    EXPECT_EQ(m->HoverIndex, 2);
    EXPECT_EQ(Count(PR_ONMAPIN), 1);
    list_->MouseDown(true, 12, 10 + 8 * 2 + 1);
    Frame();
    // The press alone selects nothing; selection waits for the release.
    EXPECT_EQ(Count(PR_ONSELECT), 0);
    list_->MouseUp(12, 10 + 8 * 2 + 1);
    Frame();
    EXPECT_EQ(host_.SelStr, "m");
    EXPECT_EQ(host_.SelIndex, 2);
    EXPECT_EQ(m->Index, 2);
    ASSERT_EQ(Count(PR_ONSELECT), 1);
    const std::vector<TEventRecord> events = list_->Events().Entries();
    // The select event carries the menu's name and the index as text.
    EXPECT_EQ(events.back().Args, (std::vector<std::string>{"m", "2"}));
    list_->MouseMoveTo(150, 150);
    Frame();
    EXPECT_EQ(m->HoverIndex, -1);
    EXPECT_EQ(Count(PR_ONMAPOUT), 1);
}

TEST_F(Menus, WheelScrollsOneItemAndTheScrollBarHoldsAt300Then50Ms)
{
    TRukoMenu* m = Make(TenItems);
    m->SetScrollSource("scroll.brm");
    Frame();
    list_->MouseMoveTo(12, 12);
    Frame();
    // The pointer stays on row 0, which now shows item 1, so the hover follows; the list's
    // WheelDown flag is consumed.
    list_->Wheel(false);
    Frame();
    EXPECT_EQ(m->TopIndex, 1);
    EXPECT_EQ(m->HoverIndex, 1); // the hover follows
    EXPECT_FALSE(list_->GetActiveBase().WheelDown);
    // The down button: one step at once, the next after 300 ms, then every 50 ms.
    const TRect down = m->ScrollParts().Down;
    list_->MouseDown(true, down.Left + 1, down.Top + 1);
    // The first step lands in the press frame, giving 2; 29 more 10 ms frames make 300 ms with no
    // step, the 31st adds one, and five more (50 ms) another.
    Frame(10);
    EXPECT_EQ(m->TopIndex, 2);
    for (int i = 0; i < 29; ++i)
        Frame(10);
    EXPECT_EQ(m->TopIndex, 2);
    Frame(10);
    EXPECT_EQ(m->TopIndex, 3);
    for (int i = 0; i < 5; ++i)
        Frame(10);
    EXPECT_EQ(m->TopIndex, 4);
    list_->MouseUp(down.Left + 1, down.Top + 1);
    Frame();
    // The release ends the repeat and clears HotPart.
    EXPECT_EQ(m->HotPart, -1);
    // Dragging the thumb to the bottom of the track shows the last rows.
    const TRect thumb = m->ScrollParts().Thumb;
    list_->MouseDown(true, thumb.Left + 1, thumb.Top + 2);
    Frame();
    list_->MouseMoveTo(thumb.Left + 1, 190);
    Frame();
    // TopIndex 6 is the last that still fills four rows from ten items.
    EXPECT_EQ(m->TopIndex, 6);
    list_->MouseUp(thumb.Left + 1, 190);
    Frame();
}

TEST_F(Menus, AShortListWithAScrollBarHasNoTrackToDrag)
{
    TRukoMenu* m = Make(TenItems, 1);
    m->SetScrollSource("scroll.brm");
    Frame();
    const TRukoCustomListBox::TScrollParts parts = m->ScrollParts();
    // With one row the thumb has no track: it stays put at TopIndex 5, and pressing it does not
    // make ThumbPart hot.
    EXPECT_LE(parts.TrackLength, 0);
    m->SetTopIndex(5);
    EXPECT_EQ(m->ScrollParts().Thumb.Top, parts.Thumb.Top);
    list_->MouseDown(true, parts.Thumb.Left + 1, parts.Thumb.Top + 1);
    Frame();
    EXPECT_NE(m->HotPart, TRukoCustomListBox::ThumbPart);
}

TEST_F(Menus, OpeningAndClosingAnimateOverTheDelayAndPostEachEventOnce)
{
    TRukoMenu* m = Make(TenItems);
    m->SetRunState(TRunState::Stopped);
    // A stopped menu is collapsed to height 0.
    EXPECT_EQ(m->Height, 0);
    list_->Events().Replace({});
    m->Delay = 300;
    m->SetRunState(TRunState::Starting);
    Frame(); // 100: lay out
    Frame(); // 101: start the clock
    const int32_t full = m->FullHeight;
    EXPECT_EQ(full, 32);
    // 150 ms of the 300 ms delay gives half of 32, 16, while GetOrigHeight still reads 32.
    Frame(150); // half way
    EXPECT_EQ(m->Height, full / 2);
    EXPECT_EQ(m->GetOrigHeight(), full);
    Frame(150);
    EXPECT_EQ(m->Height, full);
    // Phase returns to 0 once opening ends, and each event has posted once.
    EXPECT_EQ(m->Phase, 0);
    EXPECT_EQ(Count(PR_ONOPENING), 1);
    EXPECT_EQ(Count(PR_ONOPENED), 1);
    // A collapsed menu stays collapsed when its text changes.
    m->SetRunState(TRunState::Stopped);
    m->SetText("A");
    Frame();
    EXPECT_EQ(m->Height, 0);
    // FullHeight follows the one-item text, 8, while Height stays 0.
    EXPECT_EQ(m->FullHeight, 8);
    // Request 0 opens at once and keeps the full height for a later close.
    m->SetRunState(TRunState::Running);
    EXPECT_EQ(m->Height, 8);
    EXPECT_EQ(m->FullHeight, 8);
    list_->Events().Replace({});
    m->SetRunState(TRunState::Stopping);
    Frame();                             // 200
    // A second Stopping request during the close changes nothing.
    m->SetRunState(TRunState::Stopping); // again: nothing
    Frame(150);
    // Half the 300 ms delay halves 8 to 4; the menu is disabled while closing.
    EXPECT_EQ(m->Height, 4);
    EXPECT_TRUE(m->IsDisabled());
    Frame(150);
    Frame();
    EXPECT_EQ(Count(PR_ONCLOSING), 1);
    EXPECT_EQ(Count(PR_ONCLOSED), 1);
    // Gone once the closing events have run.
    EXPECT_NE(list_->FindComponent("m"), nullptr);
    list_->Events().Replace({});
    // Removal comes on the frame after the closing events are cleared, and the right-click closer
    // entry goes with it.
    Frame();
    EXPECT_EQ(list_->FindComponent("m"), nullptr);
    EXPECT_TRUE(list_->RightClickClosers.empty());
}

TEST_F(Menus, RightClickEscapeAndAutoScrapCloseOnce)
{
    enum Way
    {
        RightClick,
        Escape,
        AutoScrap
    };
    // Each way builds its own menu named "m"; the loop below keeps only the closing events and
    // ends once "m" is gone, at most ten frames.
    for (Way way : {RightClick, Escape, AutoScrap}) {
        TRukoMenu* m = Make(TenItems);
        m->RClickScrapFlag = true;
        m->AutoScrapFlag = way == AutoScrap;
        m->HandleKey = true;
        list_->SetFocus(m);
        Frame();
        // RClickScrapFlag registers the menu as a right-click closer.
        ASSERT_EQ(list_->RightClickClosers.size(), 1u);
        list_->Events().Replace({});
        if (way == RightClick) {
            list_->MouseDown(false, 150, 150); // anywhere
            list_->MouseUp(150, 150);
        } else if (way == Escape) {
            Key(27);
        } else {
            m->SetHover(1);
            // Enter on hover 1 selects it; with AutoScrapFlag the selection also closes the menu.
            Key(13);
            EXPECT_EQ(host_.SelIndex, 1);
        }
        std::vector<uint8_t> codes;
        for (int i = 0; i < 10 && list_->FindComponent("m"); ++i) {
            Frame();
            for (const TEventRecord& e : list_->Events().Entries())
                if (e.Code != PR_ONSELECT && e.Code != PR_ONMAPIN && e.Code != PR_ONMAPOUT)
                    codes.push_back(e.Code);
            list_->Events().Replace({});
        }
        EXPECT_EQ(codes, (std::vector<uint8_t>{PR_ONCLOSING, PR_ONCLOSED})) << way;
        EXPECT_EQ(list_->FindComponent("m"), nullptr) << way;
        // The right-click flag is consumed in every way.
        EXPECT_FALSE(list_->GetActiveBase().RClick);
    }
}

TEST_F(Menus, PausingTheFocusedMenuGivesTheFocusAwayAndResumingAsksForOne)
{
    TRukoMenu* m = Make(TenItems);
    m->HandleKey = true;
    list_->SetFocus(m);
    // Pausing the focused menu clears the focus at once.
    m->SetPaused(true);
    EXPECT_EQ(list_->Focused(), nullptr);
    Frame();
    EXPECT_EQ(list_->Focused(), nullptr); // a paused menu takes no focus
    m->SetPaused(false);
    Frame();
    // Unpaused, the menu takes the focus back on the next frame.
    EXPECT_EQ(list_->Focused(), m);
}

TEST_F(Menus, PropertyRowsAndRecord)
{
    test::TProbe<TRukoMenu> probe(list_.get());
    test::ExpectOwnPropertiesOfKind(probe, LT_MENU);

    TRukoMenu* m = Make(TenItems);
    m->SetCheck(2, true);
    m->SetTopIndex(3);
    m->HoverColor = 0x123456;
    m->Delay = 40;
    m->SetCheckSource("check.brm");
    Frame();
    TKwBigMemoryStream s;
    m->SaveToStream(s);
    auto load = [&](std::vector<uint8_t> bytes) {
        TKwBigMemoryStream in(bytes);
        auto* copy = static_cast<TRukoMenu*>(list_->CreateComponent(LT_MENU));
        copy->LoadFromStream(in, 144);
        return copy;
    };
    TRukoMenu* copy = load(s.Bytes());
    EXPECT_TRUE(copy->GetCheck(2));
    EXPECT_EQ(copy->TopIndex, 3);
    EXPECT_EQ(copy->Height, m->Height);
    // FullHeight is restored from the saved height.
    EXPECT_EQ(copy->FullHeight, m->Height);
    EXPECT_EQ(copy->RunState, TRunState::Running);
    TKwBigMemoryStream again;
    copy->SaveToStream(again);
    // Saving the copy reproduces the bytes exactly.
    EXPECT_EQ(again.Bytes(), s.Bytes());
    // A run state beyond the four requests is damage.
    std::vector<uint8_t> bytes = s.Bytes();
    std::vector<uint8_t> badRunState = bytes;
    // The last four fields are strings of 7, 6, 7 and 6 characters, as the event names set in Make
    // are, each after a 4-byte length; the run state is the byte just before them.
    const size_t runStateAt = bytes.size() - (4 + 7) - (4 + 6) - (4 + 7) - (4 + 6) - 1;
    // 9 lies past the four run state requests, so loading throws.
    badRunState[runStateAt] = 9;
    EXPECT_THROW(load(badRunState), ERukoError);
}

} // namespace
} // namespace ruko
