/*
 * Checks the caption list, which holds one font, border and shadow setting for all its captions:
 * Measure fills each caption's advances and size through the glyph cache, and Draw renders a
 * caption onto the list's surface and clears its Dirty mark. Cases cover how border and shadow
 * widen characters, plain text blended through the glyph mask against outlined text drawn from a
 * picture in the surface's format, caps on metrics and widths, quiet failure when no face exists,
 * and Shift-JIS splitting. The record tests cover version-dependent quality and shadow, a text
 * kept inside the reserved bytes, and truncated records leaving the list unchanged.
 */
#include "../words/font_fixtures.h"

#include "base/error.h"
#include "base/text.h"
#include "components/labellist.h"
#include "io/fields.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <gtest/gtest.h>

namespace ruko {
namespace {

// Captions over the small pixel font "Pix" (size 8): 'A' advances 7, 'i' 4, 'm' 4, ' ' 4.
class CaptionTest : public ::testing::Test
{
  protected:
    // Only "Pix" is loaded, and the surface starts at 0 so any nonzero pixel is ink.
    void SetUp() override
    {
        fonts_.LoadFontStream("pix.rft", test::StreamOf(WritePixelFont(test::SmallFont())));
        list_.Glyphs = &glyphs_;
        list_.FontName = "Pix";
        list_.FontHeight = 8;
        surface_.Fill(0);
        list_.Surface = &surface_;
    }

    TPixelFontManager fonts_;
    TFontPixelManager glyphs_{&fonts_, false};
    TKwLabelList list_;
    TDIBX surface_{64, 24, 32};
};

TEST_F(CaptionTest, DecorationWidensEveryCharacterAndTheLine)
{
    TKwLabelDIB& ab = list_.Add();
    ab.SetText("Ai");
    TKwLabelDIB& a = list_.Add();
    a.SetText("A");
    list_.Measure();
    // One advance per character, 'A' 7 and 'i' 4; the width sums them to 11, and MaxWidth is the
    // widest caption.
    EXPECT_EQ(ab.Advances, (std::vector<int32_t>{7, 4}));
    EXPECT_EQ(ab.Width, 11);
    EXPECT_EQ(a.Width, 7);
    EXPECT_EQ(ab.Height, 8);
    EXPECT_EQ(list_.MaxWidth(), 11);

    list_.Border = 1;
    list_.Shadow = 2;
    list_.Measure();
    // Border 1 and shadow 2 add 2 × 1 + 2 = 4 to every advance and to the height: 7 → 11, 4 → 8, 8
    // → 12.
    EXPECT_EQ(ab.Advances, (std::vector<int32_t>{11, 8}));
    EXPECT_EQ(ab.Height, 12);
    // Only indices 0 and 1 exist; any other gives nullptr.
    EXPECT_EQ(list_.Item(2), nullptr);
    EXPECT_EQ(list_.Item(-1), nullptr);
}

TEST_F(CaptionTest, PlainTextIsDrawnInTheFontColourThroughTheMaskAlone)
{
    TKwLabelDIB& caption = list_.Add();
    caption.SetText("A");
    // The colour value holds red in its low byte, while surface pixels read red in the high byte.
    list_.FontColor = 0x0000FF; // red
    list_.Measure();
    caption.Draw(10, 5);
    EXPECT_FALSE(caption.Dirty);
    // 'A' of the fixture: coverage 255 where x + y is odd, placed at (1, 0) in its cell; full
    // coverage blends with weight 255 of 256.
    const uint32_t red = 0xFE0000;
    EXPECT_EQ(surface_.GetPixel(10 + 1 + 1, 5 + 0), red);
    // At (11, 5) the glyph's x + y is 0, even, so no ink.
    EXPECT_EQ(surface_.GetPixel(10 + 1 + 0, 5 + 0), 0u);
    EXPECT_EQ(surface_.GetPixel(10 + 1 + 0, 5 + 1), red);
    // A new text renders again; the same text does not mark it.
    caption.SetText("A");
    // An equal text leaves Dirty false; a different one sets it.
    EXPECT_FALSE(caption.Dirty);
    caption.SetText("i");
    EXPECT_TRUE(caption.Dirty);
}

TEST_F(CaptionTest, OutlinedTextUsesItsPictureAndFollowsTheSurfaceFormat)
{
    TKwLabelDIB& caption = list_.Add();
    caption.SetText("i");
    list_.Border = 1;
    list_.BorderColor = 0xFF0000; // blue
    list_.Measure();
    // FontColor is left as it starts; the dot at (3, 2) reads white, as the expectation below
    // shows.
    caption.Draw(0, 0);
    EXPECT_EQ(caption.Picture.PixelFormat(), 32);
    // 'i' sits at (2, 1) of its cell, moved (1, 1) by the border: column 3, rows 2 and 4..7.
    EXPECT_EQ(surface_.GetPixel(3, 2), uint32_t(surface_.ColorToPixel(0xFFFFFF)));
    // Column 2 beside the dot is outline, and so is (3, 3), the gap row between dot and stem.
    EXPECT_EQ(surface_.GetPixel(2, 2), uint32_t(surface_.ColorToPixel(0xFF0000)));
    EXPECT_EQ(surface_.GetPixel(3, 3), uint32_t(surface_.ColorToPixel(0xFF0000)));

    // Pointing the list at a 16-bit surface makes the next Draw rebuild the picture in that
    // format; colours compare through ColorToPixel because the packing differs.
    TDIBX wide(64, 24, 16);
    wide.Fill(0);
    list_.Surface = &wide;
    caption.Draw(0, 0);
    EXPECT_EQ(caption.Picture.PixelFormat(), 16);
    EXPECT_EQ(wide.GetPixel(3, 2), uint32_t(wide.ColorToPixel(0xFFFFFF)));
}

TEST_F(CaptionTest, MetricsAreClampedAndHeightsBelowOneDrawNothing)
{
    TKwLabelDIB& caption = list_.Add();
    caption.SetText("A");
    struct Case
    {
        int32_t height, border, shadow;
        int32_t wantHeight, wantWidth;
    };
    // The pixel font has no glyph at the asked size beyond 8: those sizes measure blanks.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {-5, 3, 3, 0, 0},
        {8, 100, 0, 8 + 64, 7 + 64},
        {8, -4, 40, 8 + 32, 7 + 32},
    };
    // Border and shadow each stop at 32, and the border counts twice: 100 → 32 adds 64, while −4 →
    // 0 with shadow 40 → 32 adds 32. Heights below 1 measure 0 × 0 whatever the decoration.
    for (const Case& c : cases) {
        list_.FontHeight = c.height;
        list_.Border = c.border;
        list_.Shadow = c.shadow;
        list_.Measure();
        EXPECT_EQ(caption.Height, c.wantHeight) << c.height << " " << c.border << " " << c.shadow;
        EXPECT_EQ(caption.Width, c.wantWidth) << c.height << " " << c.border << " " << c.shadow;
    }
    list_.FontHeight = 100000;
    // The drawn height caps the asked one at 512.
    EXPECT_EQ(list_.DrawnFontHeight(), 512);

    list_.FontHeight = 0;
    list_.Measure();
    surface_.Fill(0);
    // At height 0 Draw writes nothing; row 1 stays black across 16 columns.
    caption.Draw(0, 0);
    for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(surface_.GetPixel(x, 1), 0u);
}

TEST_F(CaptionTest, WidthsAreSummedWideAndCapped)
{
    TKwLabelDIB& caption = list_.Add();
    caption.SetText(std::string(5000, 'A')); // 5000 × 7 passes 32768
    list_.Measure();
    // The width is summed without wrapping and capped at MaxCaptionWidth, and the drawn picture
    // takes that same width.
    EXPECT_EQ(caption.Width, TKwLabelList::MaxCaptionWidth);
    caption.Draw(0, 0);
    EXPECT_EQ(caption.Picture.Width(), TKwLabelList::MaxCaptionWidth);
}

TEST_F(CaptionTest, NoFaceAtAllDrawsNothingAndRaisesNothing)
{
    TFontPixelManager bare(nullptr, false); // no pixel fonts, no installed faces
    list_.Glyphs = &bare;
    TKwLabelDIB& caption = list_.Add();
    caption.SetText("A");
    // The glyph lookup itself throws for a missing face, but Measure and Draw let nothing out: the
    // caption measures 0 wide and no pixel changes.
    EXPECT_THROW(bare.GetGlyph('A', "Pix", 0, 8), ERukoError);
    EXPECT_NO_THROW(list_.Measure());
    EXPECT_EQ(caption.Width, 0);
    EXPECT_NO_THROW(caption.Draw(0, 0));
    EXPECT_EQ(surface_.GetPixel(2, 0), 0u);
}

TEST_F(CaptionTest, TrailBytesBelongToTheirCharacter)
{
    // 0x83 0x5C is one character; its trail is not the single-byte 0x5C.
    EXPECT_EQ(CaptionCodes("\x83\x5C\x5C"
                           "A\x82"),
              (std::vector<uint16_t>{0x835C, 0x5C, 'A', 0x82}));
}

// Record fields as a version of the holding record gives them.
TEST(CaptionRecord, VersionsDecideQualityAndShadow)
{
    struct Case
    {
        int32_t version, storedQuality, wantQuality;
        bool hasShadow;
    };
    // Quality: version 100 reads a stored 2 as 3, version 108 reads 1 as 0, and from 109 it is
    // kept; shadow fields exist from 122 on.
    const Case cases[] = {
        {100, 2, 3, false}, {108, 1, 0, false}, {108, 0, 0, false}, {109, 2, 2, false},
        {121, 1, 1, false}, {122, 2, 2, true},  {150, 3, 3, true},
    };
    for (const Case& c : cases) {
        TKwLabelList source;
        source.Quality = c.storedQuality;
        source.Border = 2;
        source.Alpha = 128;
        source.FontHeight = 20;
        source.FontName = "Pix";
        source.FontColor = 0x123456;
        source.BorderColor = 0x654321;
        source.FontStyle = 5;
        source.Reserved[0] = 7;
        source.Reserved[211] = 9;
        source.Shadow = 3;
        source.ShadowColor = 0xABCDEF;
        TKwBigMemoryStream whole;
        source.SaveToStream(whole);
        std::vector<uint8_t> bytes = whole.TakeBytes();
        // Shadow and its colour are the last two 4-byte fields, so dropping 8 bytes yields a
        // record as a version below 122 writes it.
        if (!c.hasShadow) bytes.resize(bytes.size() - 8); // an older record ends before the shadow
        TKwBigMemoryStream s(bytes);

        TKwLabelList loaded;
        // Preset values show that a record without shadow fields leaves them untouched.
        loaded.Shadow = 1;
        loaded.ShadowColor = 77;
        loaded.LoadFromStream(s, c.version);
        EXPECT_EQ(s.Remaining(), 0) << c.version;
        EXPECT_EQ(loaded.Quality, c.wantQuality) << c.version;
        EXPECT_EQ(loaded.Border, 2);
        EXPECT_EQ(loaded.Alpha, 128);
        EXPECT_EQ(loaded.FontHeight, 20);
        EXPECT_EQ(loaded.FontName, "Pix");
        EXPECT_EQ(loaded.FontColor, 0x123456);
        EXPECT_EQ(loaded.BorderColor, 0x654321);
        EXPECT_EQ(loaded.FontStyle, 5);
        EXPECT_EQ(loaded.Reserved, source.Reserved);
        EXPECT_EQ(loaded.Shadow, c.hasShadow ? 3 : 1) << c.version;
        EXPECT_EQ(loaded.ShadowColor, c.hasShadow ? 0xABCDEF : 77) << c.version;
    }
}

TEST(CaptionRecord, AKeptTextRidesInTheReservedBytesWithoutChangingTheLayout)
{
    TKwLabelList plain;
    TKwBigMemoryStream plainRecord;
    plain.SaveToStream(plainRecord);
    std::string twoByte;
    for (int i = 0; i < 120; ++i)
        twoByte += Utf8ToCp932("道");
    struct Case
    {
        std::string Text, Kept;
    };
    // Texts up to MaxKeptText bytes are kept and longer ones cut, two-byte characters only whole:
    // 120 of them (240 bytes) are cut to 103, which is 206 bytes.
    const std::vector<Case> cases = {
        {"", ""},
        {Utf8ToCp932("セーブ"), Utf8ToCp932("セーブ")},
        {std::string(TKwLabelList::MaxKeptText, 'a'), std::string(TKwLabelList::MaxKeptText, 'a')},
        {std::string(TKwLabelList::MaxKeptText + 5, 'a'), std::string(TKwLabelList::MaxKeptText, 'a')},
        // Whole characters only: 103 of them fill 206 of the 207 bytes.
        {twoByte, twoByte.substr(0, 206)},
    };
    for (const Case& c : cases) {
        TKwLabelList source;
        TKwBigMemoryStream record;
        source.SaveToStream(record, c.Text);
        // The text is stored inside Reserved, so the record keeps the plain size.
        EXPECT_EQ(record.Bytes().size(), plainRecord.Bytes().size());
        record.SetPosition(0);
        TKwLabelList loaded;
        loaded.LoadFromStream(record, 150);
        EXPECT_EQ(loaded.KeptText(), c.Kept) << c.Text.size();
        // Written again as it was loaded, the text stays.
        TKwBigMemoryStream again;
        loaded.SaveToStream(again);
        // Saving without a text writes Reserved as loaded, so the kept text survives byte for
        // byte.
        EXPECT_EQ(again.Bytes(), record.Bytes());
    }
    TKwLabelList none;
    // A fresh list has none; a stray byte without the mark has none either, and a marked length
    // beyond MaxKeptText is refused.
    EXPECT_EQ(none.KeptText(), std::nullopt);
    none.Reserved[0] = 'R';
    EXPECT_EQ(none.KeptText(), std::nullopt);
    std::copy(TKwLabelList::KeptTextMark.begin(), TKwLabelList::KeptTextMark.end(), none.Reserved.begin());
    none.Reserved[TKwLabelList::KeptTextMark.size()] = uint8_t(TKwLabelList::MaxKeptText + 1);
    EXPECT_EQ(none.KeptText(), std::nullopt);
}

TEST(CaptionRecord, ADamagedRecordLeavesTheListAsItWas)
{
    TKwLabelList source;
    source.FontName = "Pix";
    TKwBigMemoryStream whole;
    source.SaveToStream(whole);
    const std::vector<uint8_t> bytes = whole.TakeBytes();
    // Cuts inside the start, the middle and one byte short of the end each throw ERukoError.
    for (size_t cut : {size_t(3), size_t(20), bytes.size() - 1}) {
        TKwBigMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(cut)));
        TKwLabelList loaded;
        EXPECT_THROW(loaded.LoadFromStream(s, 150), ERukoError) << cut;
        // The list keeps its initial face and height: nothing from an unfinished record is
        // applied.
        EXPECT_EQ(loaded.FontName, Utf8ToCp932("ＭＳ Ｐゴシック"));
        EXPECT_EQ(loaded.FontHeight, 12);
    }
}

} // namespace
} // namespace ruko
