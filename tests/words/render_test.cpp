// A message page drawn with committed pixel fonts (IPAGothic at 16 and 8 pixels, made once with
// rukotool font): ruby spread over three characters, an outline, a shadow, a hovered link,
// centred and right rows and an inline image, against a reviewed golden picture. Set
// RUKO_UPDATE_GOLDEN=1 to write the golden instead (review it before committing).
#include "base/fileio.h"
#include "base/globals.h"
#include "base/text.h"
#include "fonttext.h"
#include "graphics/bromcache.h"
#include "graphics/png.h"
#include "words/fontpixels.h"
#include "words/kwword.h"
#include "words/packfonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace ruko;

namespace {

// Fixtures are read from the source tree rather than the build tree, so a golden written with
// RUKO_UPDATE_GOLDEN lands beside the committed files.
const std::string Fixtures = std::string(RUKO_SOURCE_DIR) + "/tests/words/fixtures/";

// Each test gets its own glyph manager and picture cache, placed in the FontPixelMan and BromMan
// globals for the test and put back afterwards.
class MessagePage : public ::testing::Test
{
  protected:
    // Declared before glyphs_, so it is destroyed after the glyph manager that holds its address.
    TPixelFontManager pixelFonts_;
    std::unique_ptr<TFontPixelManager> glyphs_;
    std::unique_ptr<TBromCollection> cache_;
    // Keys are upper case because both source lambdas upper-case the requested name, so markup
    // asking for "pic.png" finds "PIC.PNG".
    std::map<std::string, std::vector<uint8_t>> files_;
    // These initialisers run when the fixture is built, before SetUp replaces the globals, so
    // TearDown restores whatever was installed before the test.
    TFontPixelManager* savedGlyphs_ = FontPixelMan;
    TBromCollection* savedCache_ = BromMan;

    void SetUp() override
    {
        // Each fixture text is parsed and packed into pixel-font bytes, then loaded under its file
        // name; a failed read stops SetUp and so the test.
        for (const char* name : {"msg16.txt", "msg8.txt"}) {
            std::string text;
            ASSERT_TRUE(ReadHostFile(Fixtures + name, text)) << name;
            pixelFonts_.LoadFontStream(
                name, TRangeStream::OverBytes(WritePixelFont(tool::ParseFontText(text, name))));
        }
        glyphs_ = std::make_unique<TFontPixelManager>(&pixelFonts_, false);
        FontPixelMan = glyphs_.get();
        // The 20x12 picture has diagonal bands two pixels wide: (row + column) % 4 below 2 picks
        // the blue value, so pixel 0 (0,0) is blue and pixel 21 (row 1, column 1, sum 2) is red.
        std::vector<uint32_t> pixels(20 * 12);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (i / 20 + i % 20) % 4 < 2 ? 0x30C0F0 : 0xF03030;
        // The row pitch is 20 pixels of 4 bytes each.
        files_["PIC.PNG"] = EncodePngXrgb(20, 12, pixels.data(), 20 * 4);
        TBromFileSource source;
        source.Exists = [this](const std::string& name) { return files_.count(UpperCaseText(name)) > 0; };
        source.Load = [this](const std::string& name) { return files_.at(UpperCaseText(name)); };
        cache_ = std::make_unique<TBromCollection>(source, 0);
        BromMan = cache_.get();
    }
    void TearDown() override
    {
        FontPixelMan = savedGlyphs_;
        BromMan = savedCache_;
    }
};

// The cases fit the centre of the K-th of Count equal slices, (2K-1)·Width/(2·Count), with halves
// going to the even neighbour: (1,2,2) gives 0.5 and so 0, and (2,2,2) gives 1.5 and so 2. The
// last case, 2^40/6, checks widths past 32 bits.
TEST(RubyPlacement, CharacterKSitsAtItsShareOfTheRunRoundedHalfToEven)
{
    struct TCase
    {
        int64_t K, Width, Count, Offset;
    };
    for (const TCase& c : {TCase{1, 48, 4, 6}, TCase{4, 48, 4, 42}, TCase{1, 3, 2, 1}, TCase{1, 2, 2, 0},
                           TCase{2, 2, 2, 2}, TCase{1, 5, 1, 2}, TCase{2, 10, 4, 4}, TCase{3, 10, 4, 6},
                           TCase{1, int64_t(1) << 40, 3, 183251937963}})
        EXPECT_EQ(RubyCharOffset(c.K, c.Width, c.Count), c.Offset) << c.K << " " << c.Width << " " << c.Count;
}

TEST_F(MessagePage, MatchesItsGolden)
{
    TKwWord word;
    word.DefaultFont = "Msg";
    word.DefaultSize = 16;
    word.FontChangeable = 0;
    word.Width = 160;
    word.PageHeight = 76;
    word.LineSpacing = 2;
    word.TextColor = 0xFFFFFF;
    word.LinkColor = 0xFFC040;
    word.ActiveLinkColor = 0x40FF40;
    word.OriginX = 4;
    word.OriginY = 2;
    // The markup is written in UTF-8 here and converted to CP932 before layout.
    word.SetText({Utf8ToCp932("<DIV ALIGN=CENTER><RUBY VALUE=さんもじ>三文字</RUBY>と"
                              "<FONT BORDER=1 BCOLOR=#2040FF>縁</FONT></DIV><BR>"),
                  Utf8ToCp932("<DIV ALIGN=RIGHT><FONT SHADOW=2 SCOLOR=#000000>影</FONT> "
                              "<A HREF=go>リンク</A> <A HREF=other>絵</A></DIV><BR>"),
                  Utf8ToCp932("<IMG SRC=pic.png ALIGN=CENTER>文字<BR>")});
    TWdPageList pages;
    word.Layout(pages);
    // A single page means the picture holds all three rows.
    ASSERT_EQ(pages.size(), 1u);
    TDIBX display(168, 80, 32);
    // The background goes through ColorToPixel so it matches the display's pixel format.
    display.Fill(uint32_t(display.ColorToPixel(0x404040)));
    word.DisplaySurface = &display;
    TWdPage& page = *pages[0];
    // ShowAll shows every glyph at once instead of typing them.
    page.Prepare(true);
    page.ShowAll();
    // Over the second character of "リンク": the whole link takes the hover colour.
    const TWdGlyph* link = nullptr;
    for (const auto& g : word.Glyphs)
        if (g->GetLink() == "go" && !link) link = g.get();
    ASSERT_NE(link, nullptr);
    // The glyph offsets are page coordinates, so the origin is added to reach display coordinates;
    // 20 across and 8 down falls inside the second 16-pixel character, halfway down its height.
    page.UpdateHover(word.OriginX + link->PageX() + 20, word.OriginY + link->PageY() + 8);
    EXPECT_EQ(page.LinkAt(word.OriginX + link->PageX() + 20, word.OriginY + link->PageY() + 8), "go");
    // The hover must leave dirty rectangles, or Draw would not repaint the link in its hover
    // colour.
    EXPECT_FALSE(word.DirtyRects.empty());
    page.Draw();

    const std::string golden = Fixtures + "golden/message_page.png";
    const std::vector<uint8_t> png =
        EncodePngXrgb(display.Width(), display.Height(),
                      reinterpret_cast<const uint32_t*>(display.ScanLine(0)), display.Pitch());
    // Any value of the variable, even "0", writes the golden and skips the comparison.
    if (std::getenv("RUKO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WriteHostFileAtomic(
            golden, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
        return;
    }
    std::string stored;
    ASSERT_TRUE(ReadHostFile(golden, stored)) << golden;
    // Pixels are compared as colours through PixelToColor, so the stored picture's pixel format
    // need not match the display's. Differences are counted instead of stopping at the first one.
    const TDecodedPicture expected =
        DecodePng(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
    ASSERT_EQ(expected.Picture.Width(), display.Width());
    ASSERT_EQ(expected.Picture.Height(), display.Height());
    int differing = 0;
    for (int y = 0; y < display.Height(); ++y)
        for (int x = 0; x < display.Width(); ++x)
            if (expected.Picture.PixelToColor(expected.Picture.GetPixel(x, y)) !=
                display.PixelToColor(display.GetPixel(x, y)))
                ++differing;
    EXPECT_EQ(differing, 0);
}

// A page rendered again after its colours and its display's format changed shows as a document
// made with them from the start. It ends as it starts, so a look kept from the last render would
// serve the first characters of the next.
TEST_F(MessagePage, ARenderAfterChangedSettingsShowsThem)
{
    const std::vector<std::string> text = {
        Utf8ToCp932("<FONT BORDER=1>縁取り</FONT>文字と<FONT SHADOW=1>影</FONT><A HREF=go>リンク</A>"
                    "<FONT BORDER=1>端</FONT>")};
    // Settings only; calling it on its own at the second render changes the look of an already
    // laid-out page without laying it out again.
    auto configure = [](TKwWord& word, uint32_t textColour, uint32_t borderColour, uint32_t linkColour) {
        word.DefaultFont = "Msg";
        word.DefaultSize = 16;
        word.FontChangeable = 0;
        word.Width = 160;
        word.PageHeight = 40;
        word.TextColor = int32_t(textColour);
        word.BorderColor = int32_t(borderColour);
        word.ShadowColor = int32_t(borderColour);
        word.LinkColor = int32_t(linkColour);
    };
    auto show = [](TKwWord& word, TWdPage& page, TDIBX& display) {
        display.Fill(0);
        word.DisplaySurface = &display;
        page.Prepare(false);
        page.ShowAll();
        page.Draw();
    };
    auto lay = [&](TKwWord& word, TWdPageList& pages, uint32_t textColour, uint32_t borderColour,
                   uint32_t linkColour) {
        configure(word, textColour, borderColour, linkColour);
        word.SetText(text);
        word.Layout(pages);
    };
    TKwWord word;
    TWdPageList pages;
    lay(word, pages, 0xFFFFFF, 0x2040FF, 0xFFC040);
    // The first render is 32-bit and the later ones 16-bit, so the display format changes between
    // renders as well as the colours.
    TDIBX first(160, 40, 32);
    show(word, *pages[0], first);

    configure(word, 0x30F060, 0xFF2020, 0x4040FF);
    TDIBX again(160, 40, 16);
    show(word, *pages[0], again);

    TKwWord fresh;
    TWdPageList freshPages;
    lay(fresh, freshPages, 0x30F060, 0xFF2020, 0x4040FF);
    TDIBX expected(160, 40, 16);
    show(fresh, *freshPages[0], expected);
    // Raw pixels can be compared directly because both pictures are 16-bit. Requiring more than
    // 100 non-black pixels stops two blank pictures from passing.
    int differing = 0, lit = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) {
            differing += again.GetPixel(x, y) != expected.GetPixel(x, y);
            lit += expected.GetPixel(x, y) != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 100);
}

} // namespace
