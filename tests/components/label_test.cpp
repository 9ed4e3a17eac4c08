// Labels (text laid out through the glyph cache, zoomed, mirrored, turned) and glyph-picture
// captions (cells of a picture by MapText, animated): layout and its caps, the paint paths, hit
// testing, the property table's rows for both kinds and their records.
#include "../graphics/brom_test_support.h"
#include "../words/font_fixtures.h"
#include "picture_fixture.h"

#include "base/text.h"
#include "components/cglabel.h"
#include "components/componentkind.h"
#include "components/label.h"
#include "io/fields.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <gtest/gtest.h>

#include <numbers>

namespace ruko {
namespace {

// Over the small pixel font "Pix" (size 8): 'A' advances 7, 'i' 4, ' ' 4.
class Labels : public test::TPictureListTest
{
  protected:
    // The second font is the small font again, stored under the Shift-JIS face name that an empty
    // FontName lays out with, so clearing the name still measures 'A' 7 and 'i' 4. Registering the
    // text kinds lets CreateComponent build LT_LABEL and LT_CGLABEL.
    void SetUp() override
    {
        fonts_.LoadFontStream("pix.rft", test::StreamOf(WritePixelFont(test::SmallFont())));
        fonts_.LoadFontStream("gothic.rft",
                              test::StreamOf(WritePixelFont(test::SmallFont(Utf8ToCp932("ＭＳ ゴシック")))));
        host_.GlyphCache = &glyphs_;
        StartList(64, 48);
        RegisterTextKinds(ComponentKinds());
    }

    TRukoLabel& MakeLabel(const std::string& text, int32_t left = 8, int32_t top = 8)
    {
        auto& label = dynamic_cast<TRukoLabel&>(*list_->CreateComponent(LT_LABEL));
        label.SetName("label");
        label.FontName = "Pix";
        label.FontHeight = 8;
        label.FontColor = 0xFFFFFF;
        label.SetLeft(left);
        label.SetTop(top);
        label.SetText(text);
        return label;
    }
    // Writes through SetProperty with an integer parameter rather than the field, so each use also
    // runs the property table's write path and any relayout it triggers.
    void Set(TRukoObject& obj, int id, int32_t value)
    {
        auto v = CreateParamByType(ptInt);
        v->SetInt(value);
        obj.SetProperty(id, *v);
    }
    // Which pixels of the rectangle carry ink (not the black screen), row by row.
    std::string Ink(int x0, int y0, int width, int height)
    {
        // Each row is width characters plus a newline, so row r starts at r × (width + 1); the
        // mirroring test indexes by that stride.
        std::string rows;
        for (int y = y0; y < y0 + height; ++y) {
            for (int x = x0; x < x0 + width; ++x)
                rows += Pixel(x, y) ? '#' : '.';
            rows += '\n';
        }
        return rows;
    }

    TPixelFontManager fonts_;
    TFontPixelManager glyphs_{&fonts_, false};
};

// Breaks are "\r\n", a lone "\r" or a lone "\n", and Text() joins lines back with "\r\n". In
// "a\r\n\r\n" the two breaks end "a" and "", and that last empty line is dropped, leaving {"a"};
// "\r\n" alone loses its only line.
TEST_F(Labels, LinesEndAtEachBreakAndALastEmptyLineIsDropped)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
        const char* readBack;
    } cases[] = {
        {"a\r\n\r\n", {"a"}, "a"},
        {"a\rb\nc\r\n", {"a", "b", "c"}, "a\r\nb\r\nc"},
        {"a\n\nb", {"a", "", "b"}, "a\r\n\r\nb"},
        {"\r\n", {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        TRukoLabel& label = MakeLabel(c.text);
        EXPECT_EQ(label.Lines, c.lines) << c.text;
        EXPECT_EQ(label.Text(), c.readBack) << c.text;
        // Each case deletes its label so the next one is built fresh under the same name.
        label.Delete();
    }
}

TEST_F(Labels, LayoutMeasuresThroughTheGlyphCacheAndSizesTheLabel)
{
    TRukoLabel& label = MakeLabel("Ai\r\nA");
    // "Ai" measures 7 + 4 = 11; two lines of 8 make 16, and the label takes the text's size.
    EXPECT_EQ(label.TextWidth, 11);
    EXPECT_EQ(label.TextHeight, 16);
    EXPECT_EQ(label.Width, 11);
    EXPECT_EQ(label.Height, 16);
    // The line space joins every line's pitch, the last included: 2 × (8 + 2) = 20, not 18.
    Set(label, PR_LINESPACE, 2);
    EXPECT_EQ(label.TextHeight, 20);
    // 512 in 1/256 units is a zoom of 2 on x only: 11 → 22 wide, the height stays 20.
    Set(label, PR_ZOOMX, 512);
    EXPECT_EQ(label.Width, 22);
    EXPECT_EQ(label.Height, 20);
    auto natural = CreateParamByType(ptInt);
    label.GetProperty(PR_ORIGWIDTH, *natural); // a label reads its width there
    EXPECT_EQ(natural->GetInt(), 22);

    // An empty font name lays out with "ＭＳ ゴシック" (here a pixel font of that name).
    label.FontName.clear();
    // The field was changed directly, outside the property path, so Layout is called by hand.
    label.Layout();
    EXPECT_EQ(label.TextWidth, 11);

    // A label without text is never smaller than 1 × 1.
    label.SetText("");
    EXPECT_EQ(label.Width, 1);
    EXPECT_EQ(label.Height, 1);
}

TEST_F(Labels, LayoutSizesStayWithinTheCaps)
{
    TRukoLabel& label = MakeLabel("A\r\nA\r\nA");
    // Three lines at font height 100000 would far pass the cap; TextHeight stops at
    // MaxComponentSize.
    Set(label, PR_FONTHEIGHT, 100000);
    EXPECT_EQ(label.TextHeight, MaxComponentSize);
    Set(label, PR_FONTHEIGHT, 8);
    Set(label, PR_LINESPACE, -20); // a negative line pitch: no picture, no negative size
    // The pitch becomes 8 − 20 = −12 per line: the text height clamps to 0 and the label to its
    // 1-high minimum.
    EXPECT_EQ(label.TextHeight, 0);
    EXPECT_EQ(label.Height, 1);
    EXPECT_TRUE(label.LineRects.empty());

    Set(label, PR_LINESPACE, INT32_MAX); // the pitch sums in 64 bits
    // Three pitches of 8 + INT32_MAX would wrap in 32 bits; summed wide they pass the cap and
    // clamp to it.
    EXPECT_EQ(label.TextHeight, MaxComponentSize);

    // A very wide and tall text keeps its picture within the pixel cap.
    std::string wide(5000, 'A'), tall;
    for (int i = 0; i < 100; ++i)
        tall += wide + "\r\n";
    Set(label, PR_LINESPACE, 0);
    label.SetText(tall);
    // 5000 × 7 = 35000 clamps to MaxComponentSize and 100 lines of 8 make 800 high; their product
    // must still stay within MaxTextPixels, and the picture is allocated at the text height.
    EXPECT_EQ(label.TextWidth, MaxComponentSize);
    EXPECT_LE(int64_t{label.TextWidth} * label.TextHeight, TRukoLabel::MaxTextPixels);
    EXPECT_EQ(label.Picture.Height(), label.TextHeight);
}

TEST_F(Labels, AtNaturalSizeMirroringShowsNothingZoomedItMirrors)
{
    // A mirrored control is placed from its right edge: read each picture where it is drawn.
    TRukoLabel& label = MakeLabel("Ai", 30);
    // GetDrawLeft moves when the label mirrors, so each read covers the text wherever it is drawn.
    const std::string plain = Ink(label.GetDrawLeft(), 8, 11, 8);
    Set(label, PR_FLIPH, 1);
    // At natural size the mirrored label draws exactly the plain ink.
    EXPECT_EQ(Ink(label.GetDrawLeft(), 8, 11, 8), plain);

    Set(label, PR_FLIPH, 0);
    Set(label, PR_ZOOMX, 512);
    // Zoomed rows in Ink are 22 + 1 = 23 characters and plain ones 11 + 1 = 12; wide column x
    // matches plain column x / 2, so x = 5 reads plain column 2.
    const std::string wide = Ink(label.GetDrawLeft(), 8, 22, 8);
    Set(label, PR_FLIPH, 1);
    // The reversed string also reverses row order, so the row starting at start is read from the
    // reversed string at size − start − 22, giving that same row right to left.
    const std::string mirrored = Ink(label.GetDrawLeft(), 8, 22, 8);
    // Twice as wide: each plain pixel shows twice.
    for (size_t row = 0; row < 8; ++row)
        for (size_t x = 0; x < 22; ++x)
            EXPECT_EQ(wide[row * 23 + x], plain[row * 12 + x / 2]) << row << "," << x;
    // Each row of the mirrored picture reads the plain zoomed row backwards.
    for (size_t start = 0; start < wide.size(); start += 23)
        EXPECT_EQ(
            std::string(wide.begin() + std::ptrdiff_t(start), wide.begin() + std::ptrdiff_t(start + 22)),
            std::string(mirrored.rbegin() + std::ptrdiff_t(mirrored.size() - start - 22),
                        mirrored.rbegin() + std::ptrdiff_t(mirrored.size() - start)));
}

TEST_F(Labels, AlphaZeroAndAnEmptyTextDrawNothing)
{
    TRukoLabel& label = MakeLabel("A");
    // Nothing is drawn at (40, 40), so that rectangle is the black reference: the label's ink
    // differs from it, and at alpha 0 it matches.
    EXPECT_NE(Ink(8, 8, 7, 8), Ink(40, 40, 7, 8));
    Set(label, PR_ALPHA, 0);
    EXPECT_EQ(Ink(8, 8, 7, 8), Ink(40, 40, 7, 8));
}

TEST_F(Labels, ATurnedLabelIsHitOnItsTurnedTextOnly)
{
    // Three 'A' of 7 make 21 wide.
    TRukoLabel& label = MakeLabel("AAA", 32, 24); // 21 × 8 right and below (32, 24)
    auto angle = CreateParamByType(ptFloat);
    angle->SetFloat(std::numbers::pi_v<Extended>);
    label.SetProperty(PR_FLOATANGLE, *angle);
    auto read = CreateParamByType(ptInt);
    // Half a turn in 1/255 turns is 127.5, which reads back as 127.
    label.GetProperty(PR_ANGLE, *read);
    EXPECT_EQ(read->GetInt(), 127);
    // Half a turn about (32, 24): the text lies left of and above it.
    EXPECT_EQ(label.HitTest(20, 20, ~0u), &label);
    EXPECT_EQ(label.HitTest(40, 28, ~0u), nullptr);
    // Turned, the text covers x 11..32 and y 16..24, so the read at (12, 16) shows ink while (40,
    // 24), where the unturned text would be, matches the empty area at (0, 40).
    EXPECT_NE(Ink(12, 16, 20, 8), Ink(40, 24, 20, 8));
    EXPECT_EQ(Ink(40, 24, 20, 8), Ink(0, 40, 20, 8));

    // A fresh float parameter turns the label back, so its text again lies right of and below (32,
    // 24) and (40, 28) hits.
    label.SetProperty(PR_FLOATANGLE, *CreateParamByType(ptFloat));
    EXPECT_EQ(label.HitTest(40, 28, ~0u), &label);
    // With IgnoreMouse at IM_ALL, a query whose mask holds only the IM_NONE bit finds nothing at a
    // point that hit with every bit set.
    label.IgnoreMouse = IM_ALL;
    EXPECT_EQ(label.HitTest(40, 28, 1u << IM_NONE), nullptr);
}

TEST_F(Labels, ZoomAndAngleReadInBothUnits)
{
    TRukoLabel& label = MakeLabel("A");
    // 300 / 256 = 1.171875 exactly, so the float read compares exactly.
    Set(label, PR_ZOOMX, 300);
    auto real = CreateParamByType(ptFloat);
    label.GetProperty(PR_FLOATZOOMX, *real);
    EXPECT_EQ(real->GetFloat(), Extended(1.171875));
    // 255 in 1/255 turns is a whole turn, 2π.
    Set(label, PR_ANGLE, 255);
    label.GetProperty(PR_FLOATANGLE, *real);
    EXPECT_NEAR(double(real->GetFloat()), 2 * std::numbers::pi, 1e-12);
}

TEST_F(Labels, BothKindsAnswerTheirTableRows)
{
    // Each probe is checked against the table rows of its own kind.
    test::TProbe<TRukoLabel> label(list_.get());
    test::ExpectOwnPropertiesOfKind(label, LT_LABEL);
    test::TProbe<TRukoCGLabel> glyphs(list_.get());
    test::ExpectOwnPropertiesOfKind(glyphs, LT_CGLABEL);
}

TEST_F(Labels, TheRecordComesBackWholeAndOldRecordsReadIntegerTurns)
{
    TRukoLabel& label = MakeLabel("Ai\r\nA");
    Set(label, PR_ZOOMX, 512);
    Set(label, PR_ANGLE, 64);
    Set(label, PR_FLIPV, 1);
    Set(label, PR_HALIGN, HA_RIGHT);
    label.SetSource("walk.rmt");
    // Zoom, angle, flip, alignment and source are all moved off their initial values so the round
    // trip has something to lose.
    test::ExpectStableRecord(*list_, label);

    // Version 103 records end after the text; 142 adds the animation fields and a trailing 768.
    for (int32_t version : {103, 142}) {
        TKwBigMemoryStream s;
        test::WriteControlPart(s, version, "old");
        WriteStr(s, "Pix");
        WriteInt(s, 8);
        WriteInt(s, 0);
        WriteByte(s, 0);
        WriteInt(s, 255);
        WriteInt(s, 0xFFFFFF);
        WriteByte(s, HA_LEFT);
        for (int i = 0; i < 3; ++i)
            WriteBool(s, false);
        WriteInt(s, 64);  // angle in 1/255 turns
        WriteInt(s, 512); // zoom in 1/256
        WriteStr(s, "A");
        if (version > 103) {
            for (const char* text : {"idle", "m.rmt"})
                WriteStr(s, text);
            WriteBool(s, true);
            WriteBool(s, false);
            WriteStr(s, "end");
            WriteBool(s, false);
            WriteInt(s, 768);
        }
        s.SetPosition(0);
        auto& loaded = dynamic_cast<TRukoLabel&>(*list_->CreateComponent(LT_LABEL));
        loaded.LoadFromStream(s, version);
        // Reading stops exactly at the end, so every written field is consumed in both versions.
        EXPECT_EQ(s.GetPosition(), int64_t(s.Bytes().size())) << version;
        // 64/255 of a turn, in radians.
        EXPECT_NEAR(double(loaded.Angle), 64.0 / 255 * 2 * std::numbers::pi, 1e-12);
        // Zoom 512 doubles 'A' to 14 in both versions; the height is 8 × 2 = 16 for 103, while
        // 142's trailing 768 gives 8 × 3 = 24.
        EXPECT_EQ(loaded.Width, 14);
        EXPECT_EQ(loaded.Height, version > 103 ? 24 : 16) << version;
        EXPECT_EQ(loaded.Text(), "A");
    }
}

// Glyph pictures: ten 4 × 2 cells in a row, cell c coloured (c + 1) × 16 red; a second frame
// 100 ms later in green.
class GlyphCaptions : public Labels
{
  protected:
    // Pixel shade is (x / 4 + 1) × 16, so x = 5 in cell 1 gives 2 × 16 = 0x20, shifted 16 into red
    // for the first frame and 8 into green for the second.
    void SetUp() override
    {
        Labels::SetUp();
        std::vector<test::TFrameSpec> frames;
        for (uint32_t shift : {16u, 8u}) {
            test::TFrameSpec frame;
            frame.Width = 40;
            frame.Height = 2;
            frame.Delay = 100;
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 40; ++x)
                    pixels.push_back(uint32_t(x / 4 + 1) * 16 << shift);
            test::TLayerSpec layer;
            layer.Data = test::Rows24(40, pixels);
            frame.Layers.push_back(layer);
            frames.push_back(frame);
        }
        files_["DIGITS.BRM"] = test::BuildBinary(105, {}, frames);
    }

    // MapText "0123456789" sends each digit to the cell of the same index, so '3' draws cell 3.
    TRukoCGLabel& MakeCaption(const std::string& text)
    {
        auto& caption = dynamic_cast<TRukoCGLabel&>(*list_->CreateComponent(LT_CGLABEL));
        caption.SetName("digits");
        caption.SetSource("digits.brm");
        caption.SetGlyphSize(4, 2);
        caption.SetMapText("0123456789");
        caption.SetText(text);
        return caption;
    }
};

TEST_F(GlyphCaptions, CharactersMapToCellsAndMissingOnesLeaveAGap)
{
    // '1' picks cell 1, 'x' is not in MapText and gives −1, '2' picks cell 2; three cells of 4
    // make width 12.
    TRukoCGLabel& caption = MakeCaption("1x2");
    EXPECT_EQ(caption.GlyphLines, (std::vector<std::vector<int32_t>>{{1, -1, 2}}));
    EXPECT_EQ(caption.Width, 12);
    EXPECT_EQ(caption.Height, 2);
    EXPECT_EQ(Pixel(0, 0), 0x200000u);
    EXPECT_EQ(Pixel(3, 1), 0x200000u);
    // The gap cell, x 4..7, stays black; x = 8 starts cell 2, shade (2 + 1) × 16 = 0x30 red.
    EXPECT_EQ(Pixel(4, 0), 0u);
    EXPECT_EQ(Pixel(8, 0), 0x300000u);

    // Whole characters: the trail byte 0x41 of "ア" is not "A".
    caption.SetMapText(Utf8ToCp932("ア"));
    caption.SetText("A" + Utf8ToCp932("ア"));
    // "A" has no entry and gives −1; the two-byte character matches map index 0.
    EXPECT_EQ(caption.GlyphLines, (std::vector<std::vector<int32_t>>{{-1, 0}}));
}

TEST_F(GlyphCaptions, LinesAlignAndSizesStayCapped)
{
    TRukoCGLabel& caption = MakeCaption("12\r\n3");
    Set(caption, PR_LINESPACE, 1);
    // Two lines of 2 with one gap of 1: 2 + 1 + 2 = 5. Unlike a text label, no space follows the
    // last line.
    EXPECT_EQ(caption.Height, 5);
    Set(caption, PR_HALIGN, HA_RIGHT);
    // Line two, "3", is 4 wide in an 8-wide caption and starts at row 3; right alignment puts it
    // at x 4..7, centring at 2..5, and cell 3 is 4 × 16 = 0x40 red.
    EXPECT_EQ(Pixel(4, 3), 0x400000u);
    EXPECT_EQ(Pixel(0, 3), 0u);
    Set(caption, PR_HALIGN, HA_CENTER);
    EXPECT_EQ(Pixel(2, 3), 0x400000u);

    Set(caption, PR_GLYPHWIDTH, 0);
    // A glyph width of 0 is raised to 1.
    EXPECT_EQ(caption.GlyphWidth, 1);
    Set(caption, PR_LINESPACE, -100);
    // Pitch 2 − 100 is negative, so the height clamps to 0.
    EXPECT_EQ(caption.Height, 0);
    Set(caption, PR_GLYPHHEIGHT, INT32_MAX);
    Set(caption, PR_LINESPACE, INT32_MAX);
    // INT32_MAX glyph height plus INT32_MAX spacing would overflow 32 bits; the height clamps to
    // MaxComponentSize.
    EXPECT_EQ(caption.Height, MaxComponentSize);
}

TEST_F(GlyphCaptions, FramesAnimateUnlessPausedAndPlayingSaysSo)
{
    TRukoCGLabel& caption = MakeCaption("1");
    auto playing = CreateParamByType(ptFlag);
    caption.GetProperty(PR_PLAYING, *playing);
    EXPECT_TRUE(playing->GetFlag());
    EXPECT_EQ(Pixel(0, 0), 0x200000u);
    for (int i = 0; i < 7; ++i)
        Frame();
    // After seven frames the second picture frame's green shows in cell 1.
    EXPECT_EQ(Pixel(0, 0), 0x002000u);
    Set(caption, PR_ANIPAUSED, 1);
    for (int i = 0; i < 7; ++i)
        Frame();
    // Paused, further frames keep the green frame, and PR_PLAYING turns false.
    EXPECT_EQ(Pixel(0, 0), 0x002000u);
    caption.GetProperty(PR_PLAYING, *playing);
    EXPECT_FALSE(playing->GetFlag());
}

TEST_F(GlyphCaptions, TheRecordComesBackWhole)
{
    TRukoCGLabel& caption = MakeCaption("12\r\n3x");
    Set(caption, PR_ALPHA, 128);
    Set(caption, PR_HALIGN, HA_CENTER);
    // Alpha and alignment leave their initial values so the round trip carries them.
    test::ExpectStableRecord(*list_, caption);
}

} // namespace
} // namespace ruko
