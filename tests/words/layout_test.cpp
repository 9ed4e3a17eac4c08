// Layout with square cells (FontChangeable: every character as wide and high as its size), so
// rows and pages follow from the rules alone.
#include "base/text.h"
#include "graphics/bromcache.h"
#include "graphics/png.h"
#include "words/kwword.h"

#include <gtest/gtest.h>

#include <map>

using namespace ruko;

namespace {

std::string Sjis(const std::string& utf8)
{
    return Utf8ToCp932(utf8);
}

// Pages joined by " || ", rows by "|"; a line break shows as "/", an image as "*"; a row not
// starting at x 0 ends with "@x".
std::string DescribePages(const TWdPageList& pages)
{
    std::string out;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p) out += " || ";
        for (size_t r = 0; r < pages[p]->Rows.size(); ++r) {
            const TWdRow& row = *pages[p]->Rows[r];
            if (r) out += "|";
            int64_t startX = -1;
            for (const TWdGlyph* g : row.Children) {
                if (g == row.IndentSpace.get()) continue;
                if (startX < 0) startX = g->X;
                out += g->IsLineBreak() ? "/" : g->GetKind() == gkImg ? "*" : g->GetText();
            }
            if (startX > 0) out += "@" + std::to_string(startX);
        }
    }
    return Cp932ToUtf8(out);
}

struct TLayoutCase
{
    std::string Text; // UTF-8
    int32_t Width, Height;
    bool Paging;
    std::string Pages;
};

TEST(Layout, RowsAndPagesFollowTheBreakRules)
{
    const std::vector<TLayoutCase> cases = {
        // A blank stays with the word before it.
        {"abc def", 40, 0, false, "abc |def"},
        // A unit wider than the width is never split.
        {"abcdef", 30, 0, false, "abcdef"},
        // "。" may not start a row: it stays with its word even past the width.
        {"ab cd。", 40, 0, false, "ab |cd。"},
        {"abc。", 30, 0, false, "abc。"},
        // "「" may not end a row: it moves with the following word.
        {"ab 「cd", 40, 0, false, "ab |「cd"},
        // Double-byte characters without ruby break anywhere; a ruby holds its run together.
        {"あいう", 20, 0, false, "あい|う"},
        {"<RUBY VALUE=x>あいう</RUBY>え", 20, 0, false, "あいう|え"},
        {"<NOBR>あいう</NOBR>", 20, 0, false, "あいう"},
        // One character in two sizes keeps each size's width.
        {"ab <FONT SIZE=20>ab</FONT>", 50, 0, false, "ab |ab"},
        // Width 0: as wide as the widest row.
        {"abc def<BR>g", 0, 0, false, "abc def/|g"},
        // Paging: rows under the height start a new page.
        {"a<BR>b<BR>c<BR>d", 100, 25, true, "a/|b/ || c/|d"},
        {"a<BR>b<BR>c<BR>d", 100, 25, false, "a/|b/|c/|d"},
        // A first row taller than the page stays on it.
        {"<FONT SIZE=40>a</FONT><BR>b", 100, 25, true, "a/ || b"},
        {"<FONT SIZE=40>a b</FONT>", 10, 25, true, "a  || b"},
        // A line break in an empty row advances by a blank's height.
        {"<BR><BR>a<BR>b", 100, 35, true, "/|/|a/ || b"},
        {"a<CLEAR>b<BR CLEAR>c", 100, 100, true, "a/ || b/ || c"},
        // Indents: the next rows start where the indent was set.
        {"ab<INDENT>cd ef gh", 60, 0, false, "abcd |ef @20|gh@20"},
        {"ab<INDENT>cd ef<UNDENT> gh", 60, 0, false, "abcd |ef @20|gh"},
        // An indent as wide as the row: the unit goes alone onto the indented row.
        {"abcde<INDENT>fghijk", 40, 0, false, "abcde|fghijk@50"},
        // Alignment: centred rows halve toward zero; right rows end at the width.
        {"<DIV ALIGN=CENTER>ab</DIV>", 45, 0, false, "ab@12"},
        {"<DIV ALIGN=RIGHT>ab<BR>cde</DIV>f", 45, 0, false, "ab/@25|cdef@5"},
        // An alignment change inside a row applies from the next row on.
        {"a<DIV ALIGN=RIGHT>b", 45, 0, false, "ab"},
        {"<DIV ALIGN=RIGHT><BR>a", 45, 0, false, "/@45|a@35"},
        // Glyphs that draw nothing leave the row's alignment open.
        {"<EVENT VALUE=x><DIV ALIGN=RIGHT>abc", 100, 0, false, "abc@70"},
        {"<EVENT VALUE=x><DIV ALIGN=CENTER>abc", 100, 0, false, "abc@35"},
        {"<VAR NAME=x><DIV ALIGN=RIGHT>abc", 100, 0, false, "abc@70"},
        {"<HISTCHAR VALUE=x><DIV ALIGN=RIGHT>abc", 100, 0, false, "abc@70"},
        {"<EVENT VALUE=x>a<DIV ALIGN=RIGHT>bc", 100, 0, false, "abc"},
    };
    for (const TLayoutCase& c : cases) {
        TKwWord word;
        word.DefaultSize = 10;
        word.Width = c.Width;
        word.PageHeight = c.Height;
        word.Paging = c.Paging;
        word.SetText({Sjis(c.Text)});
        TWdPageList pages;
        word.Layout(pages);
        EXPECT_EQ(DescribePages(pages), c.Pages) << c.Text << " in " << c.Width << "×" << c.Height;
    }
}

TEST(Layout, RowHeightsAndBaselines)
{
    TKwWord word;
    word.DefaultSize = 10;
    word.Width = 200;
    word.LineSpacing = 3;
    word.Paging = 0;
    word.SetText({"a<FONT SIZE=20>b</FONT><RUBY VALUE=r>c</RUBY><BR>d"});
    TWdPageList pages;
    word.Layout(pages);
    ASSERT_EQ(pages.size(), 1u);
    const TWdRow& first = *pages[0]->Rows[0];
    EXPECT_EQ(first.Height, 20);
    // Characters stand on one bottom line.
    EXPECT_EQ(first.Children[0]->Y, 10);
    EXPECT_EQ(first.Children[1]->Y, 0);
    EXPECT_EQ(first.Children[2]->Height, 15);
    EXPECT_EQ(first.Children[2]->Y, 5);
    EXPECT_EQ(pages[0]->Rows[1]->Y, 23);
    EXPECT_EQ(pages[0]->Height, 33);
}

TEST(Layout, ALongRunOfOpeningBracketsIsOneUnitWithoutRecursion)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "\x81\x75"; // 「
    text += "a";
    TKwWord word;
    word.DefaultSize = 1;
    word.Width = 10;
    word.SetText({text});
    TWdPageList pages;
    word.Layout(pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->Rows.size(), 1u);
}

// Everything a glyph holds that a text, a layout, typing, hovering or fading may set.
std::string GlyphFacts(const TKwWord& word)
{
    std::string out;
    for (const auto& g : word.Glyphs) {
        out += std::to_string(g->GetKind()) + ":" + g->GetText() + "|" + g->GetLink() + "|" + g->GetRuby();
        out += " at " + std::to_string(g->X) + "," + std::to_string(g->Y) + " " + std::to_string(g->Width) +
               "x" + std::to_string(g->Height) + (g->Parent ? " in a row" : "") +
               (g->Word == &word ? "" : " of another document");
        if (auto* r = dynamic_cast<const TWdReal*>(g.get()))
            out += " alpha " + std::to_string(r->Alpha) + (r->Active ? " active" : "") + " wait " +
                   std::to_string(r->Wait) + " fade " + std::to_string(r->FadeTime) + "/" +
                   std::to_string(r->FadeElapsed) + "/" + std::to_string(r->FadeFrom);
        if (auto* c = dynamic_cast<const TWdChar*>(g.get())) {
            const TDecorate& d = *c->Decoration;
            out += " look " + std::to_string(d.Size) + "," + std::to_string(d.Color) + "," +
                   std::to_string(d.Style) + "," + std::to_string(d.Border) + "," +
                   std::to_string(d.NoBreak) + d.FontName + " drawn " + std::to_string(c->RenderedRect.Left) +
                   "," + std::to_string(c->RenderedRect.Bottom);
        }
        out += "\n";
    }
    return Cp932ToUtf8(out);
}

TEST(Layout, ANewTextInAUsedDocumentMakesWhatAFreshDocumentMakes)
{
    // Longer than the first text, then shorter: the spare glyphs run out, then some are left.
    const std::vector<std::string> texts = {
        "<A HREF=l>ab</A><VAR NAME=x>c<RUBY VALUE=r>あい</RUBY><IMG SRC=p>d<BR>e",
        "<FONT SIZE=20 COLOR=#FF0000>fg</FONT><WAIT VALUE=7><A HREF=m>hi jk</A></WAIT><NOBR>lm</NOBR>"
        "<RUBY VALUE=s>う</RUBY><BR>n<B>o</B>",
        "p<A HREF=q>r</A>",
    };
    TKwWord used;
    used.DefaultSize = 10;
    used.Width = 50;
    for (const std::string& utf8 : texts) {
        const std::string text = Sjis(utf8);
        used.SetText({text});
        TKwWord fresh;
        fresh.DefaultSize = 10;
        fresh.Width = 50;
        fresh.SetText({text});
        EXPECT_EQ(GlyphFacts(used), GlyphFacts(fresh)) << utf8;
        TWdPageList usedPages, freshPages;
        used.Layout(usedPages);
        fresh.Layout(freshPages);
        EXPECT_EQ(DescribePages(usedPages), DescribePages(freshPages)) << utf8;
        EXPECT_EQ(GlyphFacts(used), GlyphFacts(fresh)) << utf8;
        // What showing the text leaves on its glyphs, and an expression's output.
        used.VarValues.push_back("x=12");
        used.EvaluateRange(0, used.GetGlyphCount() - 1, false);
        for (const auto& g : used.Glyphs)
            if (auto* r = dynamic_cast<TWdReal*>(g.get())) {
                r->Alpha = 200;
                r->Active = true;
                r->StartFade(100);
                r->FadeStep(10);
                if (auto* c = dynamic_cast<TWdChar*>(r)) c->RenderedRect = TRect(1, 2, 3, 4);
            }
    }
}

TEST(Layout, SourceOffsetsAndPartialRanges)
{
    TKwWord word;
    word.DefaultSize = 10;
    word.Width = 100;
    word.SetText({"ab<BR>cd"});
    EXPECT_EQ(word.GlyphIndexOfSource(1), 0);
    EXPECT_EQ(word.GlyphIndexOfSource(3), 2);
    EXPECT_EQ(word.GlyphIndexOfSource(9), -1);
    EXPECT_EQ(word.SourceOffsetOf(word.GetGlyph(3)), 3);
    TWdPageList pages;
    word.Layout(pages, 1, 3);
    EXPECT_EQ(DescribePages(pages), "b/");
    word.Layout(pages, 3, 99);
    EXPECT_EQ(DescribePages(pages), "b/ || cd");
}

class FloatingImages : public ::testing::Test
{
  protected:
    std::map<std::string, std::vector<uint8_t>> files_;
    std::unique_ptr<TBromCollection> cache_;
    TBromCollection* saved_ = nullptr;

    void SetUp() override
    {
        AddPicture("TALL.PNG", 20, 30);
        AddPicture("WIDE.PNG", 30, 10);
        TBromFileSource source;
        source.Exists = [this](const std::string& name) { return files_.count(UpperCaseText(name)) > 0; };
        source.Load = [this](const std::string& name) { return files_.at(UpperCaseText(name)); };
        cache_ = std::make_unique<TBromCollection>(source, 0);
        saved_ = BromMan;
        BromMan = cache_.get();
    }
    void TearDown() override
    {
        BromMan = saved_;
        cache_.reset();
    }
    void AddPicture(const std::string& name, int w, int h)
    {
        std::vector<uint32_t> pixels(size_t(w * h), 0x336699);
        files_[name] = EncodePngXrgb(w, h, pixels.data(), w * 4);
    }
};

TEST_F(FloatingImages, FloatsNarrowTheRowsBesideThem)
{
    TKwWord word;
    word.DefaultSize = 10;
    word.Width = 60;
    word.Paging = 0;
    word.SetText({"ab"});
    // Floating images come from stored documents (markup aligns images 3..5 only).
    auto left = std::make_unique<TWdImg>(word, "tall.png", 1);
    auto right = std::make_unique<TWdImg>(word, "wide.png", 2);
    word.InsertGlyph(0, std::move(right));
    word.InsertGlyph(0, std::move(left));
    word.InsertGlyph(4, std::make_unique<TWdOpeReturn>(word));
    word.InsertGlyph(5, std::make_unique<TWdChar>(word, 'c', word.Decorations.Acquire(TDecorate())));
    word.InsertGlyph(6, std::make_unique<TWdOpeReturn>(word));
    word.InsertGlyph(7, std::make_unique<TWdChar>(word, 'd', word.Decorations.Acquire(TDecorate())));
    word.InsertGlyph(8, std::make_unique<TWdOpeReturn>(word));
    word.InsertGlyph(9, std::make_unique<TWdChar>(word, 'e', word.Decorations.Acquire(TDecorate())));
    TWdPageList pages;
    word.Layout(pages);
    ASSERT_EQ(pages.size(), 1u);
    const auto& rows = pages[0]->Rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->Children[0]->X, 0);  // left float
    EXPECT_EQ(rows[0]->Children[1]->X, 30); // right float ends at the width
    EXPECT_EQ(rows[0]->Children[2]->X, 20); // text beside the left float
    EXPECT_EQ(rows[1]->Y, 10);
    EXPECT_EQ(rows[1]->Children[0]->X, 20); // still beside the tall float
    EXPECT_EQ(rows[2]->Children[0]->X, 20);
    EXPECT_EQ(rows[3]->Y, 30);
    EXPECT_EQ(rows[3]->Children[0]->X, 0); // below it
    EXPECT_EQ(pages[0]->Height, 40);
}

TEST_F(FloatingImages, AFloatAfterAnIndentAndATallFloatOnAPage)
{
    TKwWord word;
    word.DefaultSize = 10;
    word.Width = 60;
    word.PageHeight = 20;
    word.SetText({"a<INDENT>b<BR>"});
    word.InsertGlyph(word.GetGlyphCount(), std::make_unique<TWdImg>(word, "tall.png", 1));
    word.InsertGlyph(word.GetGlyphCount(),
                     std::make_unique<TWdChar>(word, 'c', word.Decorations.Acquire(TDecorate())));
    TWdPageList pages;
    word.Layout(pages);
    // The float after the indented empty row goes on it (no endless closing), and being taller
    // than the page on a page with rows before it, it starts a page of its own.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(DescribePages(pages), "ab/ || *c");
    EXPECT_EQ(pages[1]->Rows[0]->Children.back()->X, 30); // beside the float, after the indent
}

TEST(Layout, InlineImagesAlignWithinTheRow)
{
    // Images the file manager does not have are 0 × 0 and lay out as nothing.
    TKwWord word;
    word.DefaultSize = 10;
    word.Width = 100;
    word.SetText({"a<IMG SRC=none.png>b"});
    TWdPageList pages;
    word.Layout(pages);
    EXPECT_EQ(DescribePages(pages), "a*b");
    EXPECT_EQ(pages[0]->Rows[0]->Children[1]->Width, 0);
}

} // namespace
