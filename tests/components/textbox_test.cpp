// Edits and memos: editing by whole characters, typed and pasted text (dropped characters, line
// breaks, caps), one undo, read-only boxes, the composition, memo wrapping by the line-breaking
// rules (also after edits, against a fresh layout), the shown rule with focus and keys, the
// property rows and the records.
#include "../words/font_fixtures.h"
#include "picture_fixture.h"

#include "base/text.h"
#include "components/componentkind.h"
#include "components/textbox.h"
#include "io/fields.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <gtest/gtest.h>

#include <random>

namespace ruko {
namespace {

// Key codes fed to list_->Key. Shift and Ctrl only matter while held around another key, which
// Press arranges.
enum : int
{
    Back = 8,
    Enter = 13,
    Shift = 16,
    Ctrl = 17,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Del = 46,
};

// Over the pixel font "Pix" (size 8): 'A' advances 7, 'i' and 'm' 4, ' ' 4, "あ" 8.
class TextBoxes : public test::TPictureListTest
{
  protected:
    // The Pix font is loaded and the glyph cache is handed to the host before the list starts, so
    // boxes made later measure text with it. The clipboard starts empty, so a test pastes only
    // what it puts there itself.
    void SetUp() override
    {
        fonts_.LoadFontStream("pix.rft", test::StreamOf(WritePixelFont(test::SmallFont())));
        host_.GlyphCache = &glyphs_;
        host_.Clipboard = "";
        StartList(200, 120);
        RegisterTextKinds(ComponentKinds());
    }

    // The kind must be a text box kind, since the component is reached through
    // AsControl()->AsTextBox(). Every box gets Pix at height 8, so the advances in the class
    // comment hold. One Frame runs before returning, so a test can read focus or Shown() straight
    // after.
    TRukoTextBox& Make(int kind, const std::string& name, int32_t left, int32_t top, int32_t width,
                       int32_t height)
    {
        auto& box = *list_->CreateComponent(kind)->AsControl()->AsTextBox();
        box.SetName(name);
        box.FontName = "Pix";
        box.FontHeight = 8;
        box.SetBounds(left, top, width, height);
        box.SetVisible(true);
        Frame();
        return box;
    }
    // The text is set after Make's Frame. With the default width of 100 the text area is 78 pixels
    // wide, by the width-less-22 rule in MemoRowsBreakWhereTheRulesAllow.
    TRukoTextBox& Memo(const std::string& text, int32_t width = 100)
    {
        TRukoTextBox& memo = Make(LT_MEMO, "memo", 10, 10, width, 60);
        memo.SetText(text);
        return memo;
    }
    // Modifiers go down before the key and come up after it, in reverse order. This keeps them
    // held while the key is seen. For example, Press('V', false, true) is Ctrl+V and Press(Home,
    // true, true) is Shift+Ctrl+Home.
    void Press(int code, bool shift = false, bool ctrl = false)
    {
        if (shift) list_->Key(Shift, true);
        if (ctrl) list_->Key(Ctrl, true);
        list_->Key(code, true);
        list_->Key(code, false);
        if (ctrl) list_->Key(Ctrl, false);
        if (shift) list_->Key(Shift, false);
    }
    // Each row is sliced from Text() as bytes, from Start up to End, not including End. The CR LF
    // between rows falls in neither row, as the expected rows of MemoRowsBreakWhereTheRulesAllow
    // show.
    std::vector<std::string> RowTexts(const TRukoTextBox& box)
    {
        std::vector<std::string> rows;
        for (const auto& row : box.Rows())
            rows.push_back(box.Text().substr(row.Start, row.End - row.Start));
        return rows;
    }

    TPixelFontManager fonts_;
    // This is built from fonts_'s address. It is declared after fonts_, so fonts_ is constructed
    // first.
    TFontPixelManager glyphs_{&fonts_, false};
    // Two bytes long, so the byte caret steps by 2 over it.
    const std::string a_ = "\x82\xA0"; // あ
};

TEST_F(TextBoxes, KeysMoveAndDeleteWholeCharacters)
{
    TRukoTextBox& memo = Memo("A" + a_ + "\r\nmi");
    EXPECT_EQ(list_->Focused(), &memo);
    EXPECT_EQ(memo.Caret(), 0u);
    Press(Right);
    Press(Right);
    EXPECT_EQ(memo.Caret(), 3u); // over the double-byte character
    Press(Right);
    EXPECT_EQ(memo.Caret(), 5u); // over CR LF
    // The caret is at 5, just after CR LF. One Back removes both bytes of the break, and the next
    // Back removes both bytes of the double-byte character.
    Press(Back);
    EXPECT_EQ(memo.Text(), "A" + a_ + "mi");
    Press(Back);
    EXPECT_EQ(memo.Text(), "Ami");
    Press(Del);
    EXPECT_EQ(memo.Text(), "Ai");
    Press(End);
    Press(Left, true);
    EXPECT_EQ(memo.SelectedText(), "i");
    // Starting from the end with "i" selected, Shift+Ctrl+Home extends the selection to the text's
    // start. Enter then replaces the whole selection with CR LF.
    Press(Home, true, true);
    EXPECT_EQ(memo.SelectedText(), "Ai");
    Press(Enter);
    EXPECT_EQ(memo.Text(), "\r\n");
    // The title saw none of these keys.
    EXPECT_FALSE(list_->WasKeyPressed(Enter));
    EXPECT_FALSE(list_->IsKeyHeld(Enter));
}

TEST_F(TextBoxes, TypedAndPastedTextDropsWhatCp932LacksAndControlCharacters)
{
    TRukoTextBox& edit = Make(LT_EDIT, "edit", 10, 10, 120, 16);
    list_->SetFocus(&edit);
    // TypeText takes UTF-8, and the box keeps the CP932 bytes. Characters with no CP932 form are
    // dropped, so only the last one survives.
    list_->TypeText("\xC3\xA9\xF0\x9F\x98\x80\xE3\x82\xA2"); // é😀ア
    EXPECT_EQ(edit.Text(), Utf8ToCp932("ア"));
    host_.Clipboard = "m\tA\nnext line";
    Press('V', false, true);
    EXPECT_EQ(edit.Text(), Utf8ToCp932("ア") + "mA"); // up to the break, the tab dropped
    Press('A', false, true);
    Press('C', false, true);
    EXPECT_EQ(host_.Clipboard, "アmA");

    TRukoTextBox& memo = Memo("");
    list_->SetFocus(&memo);
    // In a memo, a lone LF, CR LF and a lone CR each become CR LF. Copying turns every CR LF back
    // into LF, and the clipboard holds UTF-8, as the edit's copied text shows.
    host_.Clipboard = "A\nm\r\ni\r";
    Press('V', false, true);
    EXPECT_EQ(memo.Text(), "A\r\nm\r\ni\r\n");
    Press('A', false, true);
    Press('C', false, true);
    EXPECT_EQ(host_.Clipboard, "A\nm\ni\n");
}

TEST_F(TextBoxes, TypingStopsAtTheCapOnACharacterBoundaryButScriptsSetAnyText)
{
    TRukoTextBox& edit = Make(LT_EDIT, "edit", 10, 10, 120, 16);
    list_->SetFocus(&edit);
    // One byte short of the cap. A two-byte character would pass MaxTyped and is refused whole,
    // while a single "i" still fits.
    const std::string full(TRukoEdit::MaxTyped - 1, 'A');
    edit.SetText(full);
    Press(End);
    list_->TypeText("\xE3\x81\x82"); // あ: two bytes, one too many
    EXPECT_EQ(edit.Text().size(), full.size());
    list_->TypeText("iii");
    EXPECT_EQ(edit.Text(), full + "i");
    // Text set by a script skips the cap, so here it ends two bytes over.
    edit.SetText(full + "mmm");
    EXPECT_EQ(edit.Text().size(), TRukoEdit::MaxTyped + 2);
}

TEST_F(TextBoxes, OneUndoTakesBackARunOfTypingAndUndoesItself)
{
    TRukoTextBox& memo = Memo("A");
    Press(End);
    list_->TypeText("m");
    list_->TypeText("i");
    Press('Z', false, true);
    EXPECT_EQ(memo.Text(), "A");
    Press('Z', false, true);
    EXPECT_EQ(memo.Text(), "Ami");
    // This Back is now the last edit, so the undo brings "Ami" back rather than returning to "A".
    Press(Back);
    Press('Z', false, true);
    EXPECT_EQ(memo.Text(), "Ami");
}

TEST_F(TextBoxes, AReadOnlyBoxMovesSelectsAndCopiesOnly)
{
    TRukoTextBox& memo = Memo("Ami");
    memo.SetReadOnly(true);
    EXPECT_FALSE(memo.WantsTextInput());
    Press(Right, true);
    Press(Back);
    Press(Del);
    list_->TypeText("i");
    host_.Clipboard = "m";
    Press('V', false, true);
    // Ctrl+X in a read-only box copies the selected "A" but removes nothing.
    Press('X', false, true);
    EXPECT_EQ(memo.Text(), "Ami");
    EXPECT_EQ(host_.Clipboard, "A");
}

TEST_F(TextBoxes, TheCompositionShowsAtTheCaretOutsideTheTextAndACommitEndsIt)
{
    TRukoTextBox& edit = Make(LT_EDIT, "edit", 10, 10, 120, 16);
    list_->SetFocus(&edit);
    list_->TypeText("AA");
    Press(Left);
    const TRect before = edit.CaretRect();
    // Cursor and length count scalars; a dropped emoji no longer counts.
    list_->Compose("\xF0\x9F\x98\x80mm", 2, -1);
    EXPECT_EQ(edit.Composition(), "mm");
    EXPECT_EQ(edit.Text(), "AA");
    EXPECT_EQ(edit.CaretRect().Left, before.Left + 4);
    Press(Back); // the input method's
    EXPECT_EQ(edit.Text(), "AA");
    list_->Compose("", 0, -1);
    EXPECT_EQ(edit.CaretRect().Left, before.Left);
    // The commit inserts "mi" at the caret, which is 1 after Left, giving "A" + "mi" + "A".
    list_->Compose("i", 1, -1);
    list_->TypeText("mi");
    EXPECT_EQ(edit.Composition(), "");
    EXPECT_EQ(edit.Text(), "AmiA");
}

TEST_F(TextBoxes, MemoRowsBreakWhereTheRulesAllow)
{
    // 7 + 4 + 7 = 18 px fit a row of 20 (the memo's text area is its width less 22).
    TRukoTextBox& memo = Memo("AA AA\r\nAAAm", 42);
    // "AAAm" has no break point and is 25 pixels wide, over the 20 available. It is split by width
    // into "AA" (14) and "Am" (11).
    EXPECT_EQ(RowTexts(memo), (std::vector<std::string>{"AA ", "AA", "AA", "Am"}));
    // "「" may not end a row: it goes down with the word after it.
    memo.SetText("A" + Utf8ToCp932("「") + "A");
    EXPECT_EQ(RowTexts(memo).front(), "A");
}

TEST_F(TextBoxes, RowsAfterEditsEqualAFreshLayout)
{
    TRukoTextBox& memo = Memo("", 60);
    // The fixed seed makes the 400 steps the same on every run. ASSERT stops at the first step
    // whose rows differ and reports that step.
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"A", "i",    " ",          "m",
                                             a_,  "\r\n", "AAAA AAAA ", Utf8ToCp932("「」")};
    for (int step = 0; step < 400; ++step) {
        const int what = int(random() % 6);
        if (what < 3) {
            const std::string& piece = pieces[random() % pieces.size()];
            list_->TypeText(Cp932ToUtf8(piece));
        } else if (what == 3) {
            Press(Back);
        } else {
            // The move is Left or Up. About one move in three is made with Shift, so it selects
            // text and the next Back deletes a selection.
            Press(int(random() % 2) ? Left : Up, random() % 3 == 0);
        }
        // The fresh memo's width of 60 matches the edited memo. Its rows come from a single
        // SetText, so any difference comes from the rows kept up to date across edits.
        TRukoMemo fresh(list_.get());
        fresh.FontName = "Pix";
        fresh.FontHeight = 8;
        fresh.SetBounds(0, 0, 60, 60);
        fresh.SetText(memo.Text());
        ASSERT_EQ(RowTexts(memo), RowTexts(fresh)) << step;
    }
}

TEST_F(TextBoxes, ABoxCoveredAtItsCentreIsNeitherShownNorHit)
{
    TRukoTextBox& edit = Make(LT_EDIT, "edit", 10, 10, 60, 16);
    EXPECT_TRUE(edit.Shown());
    EXPECT_EQ(list_->Focused(), &edit);
    TRukoControl& cover = *list_->CreateComponent(LT_BOX)->AsControl();
    cover.SetName("cover");
    cover.SetPriority(1);
    // The edit spans 10..70 by 10..26, so its centre (40, 18) lies inside the cover's 30..50 by
    // 12..22.
    cover.SetBounds(30, 12, 20, 10);
    Frame();
    EXPECT_FALSE(edit.Shown());
    // Even at (12, 12), which the cover leaves bare, the hit goes to the base and not the edit.
    EXPECT_EQ(list_->GetActiveBase().HitTest(12, 12, ~0u), &list_->GetActiveBase());
    cover.SetVisible(false);
    Frame();
    EXPECT_TRUE(edit.Shown());
}

TEST_F(TextBoxes, EnterInAnEditInsertsNothingButNotifies)
{
    TRukoTextBox& edit = Make(LT_EDIT, "edit", 10, 10, 60, 16);
    edit.NotifyCommand = "on";
    list_->TypeText("Ai");
    Press(Enter);
    EXPECT_EQ(edit.Text(), "Ai");
    ASSERT_EQ(test::CountEvents(*list_, PR_ONNOTIFY), 1);
    // The notify carries the key code and the edit's text.
    EXPECT_EQ(list_->Events().Entries().back().Args, (std::vector<std::string>{"13", "Ai"}));
}

TEST_F(TextBoxes, AHeldKeyRepeatsAfter300AndThenEvery50Ms)
{
    TRukoTextBox& memo = Memo(std::string(20, 'i'));
    Press(End);
    // The key down deletes one character at once, before any repeat time has passed.
    list_->Key(Back, true);
    EXPECT_EQ(memo.Text().size(), 19u);
    for (int i = 0; i < 20; ++i)
        Frame(15); // 300 ms: the first repeat
    EXPECT_EQ(memo.Text().size(), 18u);
    // The repeats land at 350, 400 and 450 ms, so three more characters go.
    for (int i = 0; i < 10; ++i)
        Frame(15); // 150 ms more: three repeats
    EXPECT_EQ(memo.Text().size(), 15u);
    list_->Key(Back, false);
    // After the release, even a 300 ms frame deletes nothing.
    Frame(300);
    EXPECT_EQ(memo.Text().size(), 15u);
}

TEST_F(TextBoxes, FocusGoesToAShownMemoButAnEditLeavesItToAnotherBox)
{
    TRukoTextBox& memo = Memo("A");
    TRukoTextBox& edit = Make(LT_EDIT, "edit", 10, 80, 60, 16);
    EXPECT_EQ(list_->Focused(), &memo);
    // A script's text selects all of an edit.
    edit.SetText("Ami");
    EXPECT_EQ(edit.SelectedText(), "Ami");
    // A new edit starts hidden.
    EXPECT_FALSE(list_->CreateComponent(LT_EDIT)->AsControl()->Visible);
}

TEST_F(TextBoxes, BothKindsAnswerTheirTableRows)
{
    test::TProbe<TRukoEdit> edit(list_.get());
    test::ExpectOwnPropertiesOfKind(edit, LT_EDIT);
    test::TProbe<TRukoMemo> memo(list_.get());
    test::ExpectOwnPropertiesOfKind(memo, LT_MEMO);
}

TEST_F(TextBoxes, BoxesAtTheEndsOfTheCoordinatesKeepTheirTextAreaInside)
{
    for (int kind : {LT_EDIT, LT_MEMO}) {
        // Left at INT32_MAX - 1 plus width 40, and top at INT32_MIN, put the edges at the ends of
        // int32. The checks below require the text area to stay inside the drawn rectangle with a
        // non-negative size and at least one visible row.
        TRukoTextBox& box = Make(kind, "far", INT32_MAX - 1, INT32_MIN, 40, 30);
        box.SetText("A\r\nA");
        const TRect drawn = box.GetDrawRect(), area = box.TextArea();
        EXPECT_TRUE(area.Left >= drawn.Left && area.Right <= drawn.Right && area.Width() >= 0) << kind;
        EXPECT_TRUE(area.Top >= drawn.Top && area.Bottom <= drawn.Bottom && area.Height() >= 0) << kind;
        EXPECT_GE(box.VisibleRows(), 1);
    }
}

TEST_F(TextBoxes, RecordsComeBackWholeAndOldOnesHaveNoInputMethodMode)
{
    TRukoTextBox& memo = Memo("Ai\r\nm");
    memo.HAlign = HA_RIGHT;
    memo.ImeMode = 7;
    memo.SetReadOnly(true);
    test::ExpectStableRecord(*list_, memo);
    TRukoTextBox& edit = Make(LT_EDIT, "edit", 10, 80, 60, 16);
    edit.SetPaused(true);
    test::ExpectStableRecord(*list_, edit);

    // This hand-written version 141 edit record has no input method mode field. ImeMode loads as
    // 3, the height of -8 gives a line height of 8, and the stream must end exactly at the last
    // field read.
    TKwBigMemoryStream s;
    test::WriteControlPart(s, 141, "old");
    WriteBool(s, false);
    WriteStr(s, "Am");
    WriteStr(s, "Pix");
    WriteInt(s, -8);
    WriteByte(s, 0);
    WriteInt(s, 0);
    WriteInt(s, 0xFFFFFF);
    WriteBool(s, true);
    WriteStr(s, "on");
    s.SetPosition(0);
    auto& old = *list_->CreateComponent(LT_EDIT)->AsControl()->AsTextBox();
    old.LoadFromStream(s, 141);
    EXPECT_EQ(s.GetPosition(), int64_t(s.Bytes().size()));
    EXPECT_EQ(old.Text(), "Am");
    EXPECT_EQ(old.ImeMode, 3);
    EXPECT_EQ(old.LineHeight(), 8);
    EXPECT_TRUE(old.ReadOnly);
}

} // namespace
} // namespace ruko
