/*
 * Checks TFontPixelManager::DrawGlyph, which draws one glyph's 8-bit coverage bitmap into a colour
 * surface and a separate 8-bit mask, returning the rectangle it touched. Some tests compare
 * against hand-worked pixel values. Others compare against stamped references: ReferenceOutline
 * for plain borders, and DrawGlyphByStamps for the randomised test. Block builds the glyphs.
 * TCanvas holds a 16 × 12 32-bit surface filled black with a cleared mask, and draws in white
 * text, a red border and a blue shadow. The cases cover opaque drawing, borders, shadows, "over"
 * blending, bars, centring, clipping and 15/16-bit formats.
 */
#include "words/fontpixels.h"
#include "words/fontstamps.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

using namespace ruko;

namespace {

// Values are 0xRRGGBB. TCanvas::Draw uses White for text, Red for the border and Blue for the
// shadow.
constexpr uint32_t Black = 0x000000, White = 0xFFFFFF, Red = 0xFF0000, Blue = 0x0000FF;

// A glyph of w × h pixels of `coverage`, at bearing 0 and top 0, in a cell as wide as it.
std::unique_ptr<TFontPixel> Block(int w, int h, uint8_t coverage = 255)
{
    // Other metrics (bearing, offsets, A and C widths, bars) keep TFontPixel's defaults, which the
    // tests then set as needed.
    auto glyph = std::make_unique<TFontPixel>();
    glyph->Size = h;
    glyph->Bitmap.SetSize(w, h, 8);
    glyph->Bitmap.Fill(coverage);
    glyph->CharB = w;
    return glyph;
}

struct TCanvas
{
    TDIBX colour{16, 12, 32};
    TDIBX mask{16, 12, 8};
    TCanvas()
    {
        colour.Fill(Black);
        mask.Fill(0);
    }
    // Defaults give no border, no shadow and no open sides, drawn non-opaque.
    void Draw(const TFontPixel& glyph, TRect cell, int border = 0, int shadow = 0, bool opaque = false,
              bool leftOpen = false, bool rightOpen = false)
    {
        TFontPixelManager::DrawGlyph(glyph, colour, mask, opaque, cell, White, Red, Blue, border, shadow,
                                     leftOpen, rightOpen);
    }
};

TEST(DrawGlyph, PlainSetsColourWhereThereIsCoverageAndKeepsTheLargerMask)
{
    const auto block = Block(2, 2, 100);
    // Pixel (0, 0) is cleared. The bearing of 1 and top offset of 2 place glyph pixel (0, 0) at
    // surface (1, 2), and (1, 0) at (2, 2).
    TFontPixel& glyph = *block;
    glyph.Bitmap.SetPixel(0, 0, 0);
    glyph.LeftBearing = 1;
    glyph.TopOffset = 2;
    TCanvas canvas;
    canvas.mask.SetPixel(2, 2, 150);
    canvas.Draw(glyph, TRect(0, 0, 3, 4));
    EXPECT_EQ(canvas.colour.GetPixel(1, 2), Black); // no coverage
    EXPECT_EQ(canvas.mask.GetPixel(1, 2), 0u);
    EXPECT_EQ(canvas.colour.GetPixel(2, 2), White);
    // When drawn non-opaque, a covered pixel takes the text colour whole and the mask keeps the
    // larger value: 150 stays over 100.
    EXPECT_EQ(canvas.mask.GetPixel(2, 2), 150u);
    EXPECT_EQ(canvas.mask.GetPixel(2, 3), 100u);

    TCanvas opaque;
    opaque.mask.SetPixel(2, 2, 150);
    // When drawn opaque, the colour is written even where coverage is 0, and the mask is replaced
    // by the coverage, so 150 drops to 100.
    opaque.Draw(glyph, TRect(0, 0, 3, 4), 0, 0, true);
    EXPECT_EQ(opaque.colour.GetPixel(1, 2), White);
    EXPECT_EQ(opaque.mask.GetPixel(1, 2), 0u);
    EXPECT_EQ(opaque.mask.GetPixel(2, 2), 100u);
}

TEST(DrawGlyph, BorderStampsTheSquareAroundEachPixelAndTheGlyphSitsInside)
{
    const auto block = Block(1, 1);
    TFontPixel& glyph = *block;
    TCanvas canvas;
    // The glyph lands at the cell's corner plus the border (5, 5); its one-pixel border fills the
    // 3 × 3 square from (4, 4) to (6, 6).
    canvas.Draw(glyph, TRect(4, 4, 7, 7), 1);
    // Drawn rectangle (4, 4) 3 × 3; the glyph at (+1, +1).
    for (int y = 4; y < 7; ++y)
        for (int x = 4; x < 7; ++x) {
            EXPECT_EQ(canvas.mask.GetPixel(x, y), 255u) << x << "," << y;
            EXPECT_EQ(canvas.colour.GetPixel(x, y), x == 5 && y == 5 ? White : Red) << x << "," << y;
        }
    EXPECT_EQ(canvas.mask.GetPixel(7, 5), 0u);
}

// The outline as written: each coverage pixel in row order stamps the square around it, rows
// outer and columns inner, on 32-bit pixels one at a time; then the glyph over the border colour.
void ReferenceOutline(const TFontPixel& glyph, TDIBX& colour, TDIBX& mask, int x0, int y0, int b,
                      uint32_t text, uint32_t border)
{
    // Blends the low three bytes as (d·(255 − w) + s·w) / 255, truncated, and drops the top byte:
    // d = 0, s = 255, w = 128 gives 128 per channel.
    auto blend = [](uint32_t d, uint32_t s, uint32_t w) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const uint32_t dc = (d >> shift) & 255, sc = (s >> shift) & 255;
            out |= ((dc * (255 - w) + sc * w) / 255) << shift;
        }
        return out;
    };
    const TDIBX& bits = glyph.Bitmap;
    // First pass: each covered pixel stamps the (2b + 1)² square around it in the border colour,
    // checked against the surface bounds only. The centre is skipped because the second pass
    // overwrites it. The mask grows as m + c(255 − m)/255: for m = 100 and c = 100 that is 160,
    // with a colour weight of 100·255/160 = 159. Since c ≥ 1, `now` is at least 1.
    for (int gy = 0; gy < bits.Height(); ++gy)
        for (int gx = 0; gx < bits.Width(); ++gx) {
            const uint32_t c = bits.GetPixel(gx, gy);
            if (!c) continue;
            for (int dy = -b; dy <= b; ++dy)
                for (int dx = -b; dx <= b; ++dx) {
                    const int x = x0 + b + gx + dx, y = y0 + b + gy + dy;
                    if ((dx == 0 && dy == 0) || x < 0 || y < 0 || x >= mask.Width() || y >= mask.Height())
                        continue;
                    const uint32_t m = mask.GetPixel(x, y);
                    const uint32_t now = m + c * (255 - m) / 255;
                    mask.SetPixel(x, y, now);
                    colour.SetPixel(x, y, blend(colour.GetPixel(x, y), border, c * 255 / now));
                }
        }
    // Second pass: each covered glyph pixel sets the mask to 255, and its colour is blended from
    // the border colour, not from what is on the surface, toward the text colour by its coverage.
    for (int gy = 0; gy < bits.Height(); ++gy)
        for (int gx = 0; gx < bits.Width(); ++gx) {
            const uint32_t c = bits.GetPixel(gx, gy);
            const int x = x0 + b + gx, y = y0 + b + gy;
            if (!c || x >= mask.Width() || y >= mask.Height()) continue;
            mask.SetPixel(x, y, 255);
            colour.SetPixel(x, y, blend(border, text, c));
        }
}

TEST(DrawGlyph, OutlineEqualsStampingOnePixelAtATime)
{
    // Smooth coverage over a surface that already holds other colours and coverage.
    const auto block = Block(7, 6);
    TFontPixel& glyph = *block;
    uint32_t seed = 12345;
    // A linear congruential step; each call returns bits 16–23 of the new seed. The comma operator
    // stores the seed first and then yields those bits.
    auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            glyph.Bitmap.SetPixel(x, y, next() < 80 ? 0 : next());
    for (int b : {1, 2, 3}) {
        TCanvas canvas, reference;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                // Half the pixels get no mask; the colour is built from three rolls, one per
                // channel.
                const uint32_t m = next() < 128 ? 0 : next(), c = next() << 16 | next() << 8 | next();
                for (TCanvas* each : {&canvas, &reference}) {
                    each->mask.SetPixel(x, y, m);
                    each->colour.SetPixel(x, y, c);
                }
            }
        // The cell is as big as the 7 × 6 bitmap, and the reference is drawn at that cell's corner
        // (3, 2).
        canvas.Draw(glyph, TRect(3, 2, 10, 8), b);
        ReferenceOutline(glyph, reference.colour, reference.mask, 3, 2, b, White, Red);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(canvas.mask.GetPixel(x, y), reference.mask.GetPixel(x, y))
                    << b << ": " << x << "," << y;
                ASSERT_EQ(canvas.colour.GetPixel(x, y), reference.colour.GetPixel(x, y))
                    << b << ": " << x << "," << y;
            }
    }
}

// Random glyphs (empty, partial and full coverage, bars) drawn over random surfaces, with borders
// 0..4, shadows, open sides, clips, cells reaching past the surface and each colour format: the
// outline equals the one stamped a coverage pixel at a time, pixel for pixel, mask and colour.
TEST(DrawGlyph, OutlineEqualsStampingOverRandomGlyphsSurfacesAndClips)
{
    // A fixed seed makes any failure repeat, and the round number printed lets that round be
    // found.
    std::mt19937 random(20261213);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int round = 0; round < 3000; ++round) {
        const int format = std::array{15, 16, 24, 32}[size_t(pick(0, 3))];
        // Either side may be 0, which gives an empty bitmap.
        const int w = pick(0, 12), h = pick(0, 12);
        const auto block = Block(w, h);
        TFontPixel& glyph = *block;
        const int zeros = pick(0, 100), fulls = pick(0, 100);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int roll = pick(0, 199);
                // zeros and fulls are per-glyph shares out of 200. With zeros = 100 and fulls =
                // 100, every pixel is either 0 or 255, with no partial coverage.
                glyph.Bitmap.SetPixel(x, y, roll < zeros ? 0 : roll < zeros + fulls ? 255 : pick(1, 254));
            }
        glyph.Size = pick(0, 16);
        glyph.LeftBearing = pick(0, 3);
        glyph.TopOffset = pick(0, 3);
        glyph.RightSpace = pick(0, 3);
        glyph.CharA = pick(-2, 4);
        glyph.CharB = w;
        glyph.CharC = pick(-2, 4);
        if (pick(0, 3) == 0) glyph.UnderlineSize = pick(1, 2);
        if (pick(0, 3) == 0) {
            glyph.StrikePosition = pick(0, 8);
            glyph.StrikeSize = pick(1, 2);
        }

        const int sw = pick(1, 30), sh = pick(1, 24);
        TDIBX colour(sw, sh, format), reference(sw, sh, format), mask(sw, sh, 8), referenceMask(sw, sh, 8);
        // Few colours, so that stamps meet pixels already of their own colour.
        const uint32_t palette[] = {uint32_t(random()) & 0xFFFFFF, uint32_t(random()) & 0xFFFFFF,
                                    uint32_t(random()) & 0xFFFFFF, uint32_t(random()) & 0xFFFFFF};
        // Colours are turned into the surface's own pixel format first, so a value written reads
        // back unchanged; only four colours make repeats likely.
        auto colourAt = [&] { return uint32_t(colour.ColorToPixel(palette[pick(0, 3)])); };
        // A clear mask, coverage on half the pixels, or on a few: some beside the glyph, none under it.
        const int maskCoverage = std::array{0, 50, 5}[size_t(pick(0, 2))];
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const uint32_t c = colourAt(), m = pick(0, 99) < maskCoverage ? uint32_t(pick(1, 255)) : 0;
                colour.SetPixel(x, y, c);
                reference.SetPixel(x, y, c);
                mask.SetPixel(x, y, m);
                referenceMask.SetPixel(x, y, m);
            }
        // In about a third of the rounds, both colour surfaces get the same clip rectangle. It may
        // start up to 2 pixels off the surface or have zero size, and the masks get no clip of
        // their own.
        if (pick(0, 2) == 0) {
            const int l = pick(-2, sw), t = pick(-2, sh);
            colour.ClipRect = reference.ClipRect = TRect(l, t, l + pick(0, sw), t + pick(0, sh));
        }
        const int cx = pick(-8, sw), cy = pick(-8, sh);
        // The cell may start up to 8 pixels before the surface or past its end, and may have zero
        // width or height.
        const TRect cell(cx, cy, cx + pick(0, 20), cy + pick(0, 16));
        const uint32_t text = colourAt(), border = colourAt(), shadow = colourAt();
        const int b = pick(0, 4), s = pick(0, 3);
        const bool opaque = pick(0, 3) == 0, leftOpen = pick(0, 1), rightOpen = pick(0, 1);
        // Drawn again, over the first drawing or on a cleared mask, after the glyph's coverage has
        // changed or not: an outline kept from the first draw must never outlive its bitmap.
        for (int pass = 0; pass < 2; ++pass) {
            // Taken before each pass, so the check on the returned rectangle only looks at what
            // this pass changed.
            std::vector<uint32_t> maskBefore;
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                    maskBefore.push_back(mask.GetPixel(x, y));
            const TRect touched = TFontPixelManager::DrawGlyph(glyph, colour, mask, opaque, cell, text,
                                                               border, shadow, b, s, leftOpen, rightOpen);
            const TRect referenceTouched = DrawGlyphByStamps(glyph, reference, referenceMask, opaque, cell,
                                                             text, border, shadow, b, s, leftOpen, rightOpen);
            ASSERT_EQ(touched, referenceTouched) << "round " << round << " pass " << pass;
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    ASSERT_EQ(mask.GetPixel(x, y), referenceMask.GetPixel(x, y))
                        << "round " << round << " pass " << pass << " border " << b << " shadow " << s
                        << " at " << x << "," << y;
                    ASSERT_EQ(colour.GetPixel(x, y), reference.GetPixel(x, y))
                        << "round " << round << " pass " << pass << " border " << b << " shadow " << s
                        << " at " << x << "," << y;
                    // The rectangle given back holds every mask pixel written.
                    if (mask.GetPixel(x, y) != maskBefore[size_t(y * sw + x)]) {
                        ASSERT_TRUE(touched.Contains(x, y)) << "round " << round << " at " << x << "," << y;
                    }
                }
            // The guard keeps pick(0, w − 1) a valid range when the bitmap is empty.
            if (w > 0 && h > 0 && pick(0, 1))
                glyph.Bitmap.SetPixel(pick(0, w - 1), pick(0, h - 1), pick(0, 255));
            if (pick(0, 1)) {
                // Both masks are cleared together so the two drawings keep starting from the same
                // state.
                mask.Fill(0);
                referenceMask.Fill(0);
            }
        }
    }
}

TEST(DrawGlyph, OverAccumulatesTheMaskAndWeightsTheColour)
{
    const auto block = Block(1, 1, 128);
    TFontPixel& glyph = *block;
    TCanvas canvas;
    canvas.mask.Fill(255);
    // A mask of 255 makes the weight equal the coverage: 0 + 255·128/255 = 128 per channel.
    canvas.Draw(glyph, TRect(0, 0, 1, 1), 0, 1); // with a shadow the glyph is blended "over"
    // Full mask: weight = coverage, half-way from black to white, truncated.
    EXPECT_EQ(canvas.colour.GetPixel(0, 0), 0x808080u);
    // The shadow at (+1, +1), drawn the same way in its own colour.
    EXPECT_EQ(canvas.colour.GetPixel(1, 1), 0x000080u);

    // On an empty mask the first coverage takes its colour whole: mask 128, weight 128 × 255 / 128.
    TCanvas empty;
    empty.Draw(glyph, TRect(0, 0, 1, 1), 0, 1);
    EXPECT_EQ(empty.mask.GetPixel(0, 0), 128u);
    EXPECT_EQ(empty.colour.GetPixel(0, 0), White);
    EXPECT_EQ(empty.colour.GetPixel(1, 1), Blue);
}

TEST(DrawGlyph, ShadowIsOutlinedWhenThereIsABorderAndDrawnFirst)
{
    const auto block = Block(1, 1);
    TFontPixel& glyph = *block;
    TCanvas canvas;
    // b = 1 and s = 2 from cell (2, 2): the glyph is at (3, 3) and the shadow glyph at (5, 5). The
    // shadow's outline reaches (4, 4) and (6, 6); (4, 4) ends up red only because the glyph's
    // outline is drawn after the shadow.
    canvas.Draw(glyph, TRect(2, 2, 6, 6), 1, 2);
    EXPECT_EQ(canvas.colour.GetPixel(3, 3), White);
    EXPECT_EQ(canvas.colour.GetPixel(5, 5), Blue); // shadow glyph at (+b+s, +b+s)
    EXPECT_EQ(canvas.colour.GetPixel(6, 6), Blue); // its outline
    EXPECT_EQ(canvas.colour.GetPixel(4, 4), Red);  // the glyph's outline over the shadow's
    EXPECT_EQ(canvas.mask.GetPixel(7, 7), 0u);
}

TEST(DrawGlyph, BarsSpanTheCellAndOpenSidesShortenThem)
{
    // No pixels at all, so only the bars draw: the underline is the bottom row of Size (row 5),
    // and the strike covers rows 2 and 3.
    const auto block = Block(0, 0);
    TFontPixel& glyph = *block;
    glyph.Size = 6;
    glyph.UnderlineSize = 1;
    glyph.StrikePosition = 2;
    glyph.StrikeSize = 2;
    struct TCase
    {
        int shadow;
        bool leftOpen, rightOpen;
        int underLeft, underRight, shadowLeft;
    };
    // Shadow 0: the bars fill the cell's columns 2–9. Shadow 2 with the right side open: text 2–7
    // and shadow 2–9. Shadow 2 with the left side open: text 2–9 and shadow 4–9. Row 7 holds the
    // underline's shadow.
    for (const TCase& c : {TCase{0, false, false, 2, 10, -1}, TCase{2, false, true, 2, 8, 2},
                           TCase{2, true, false, 2, 10, 4}}) {
        TCanvas canvas;
        canvas.Draw(glyph, TRect(2, 0, 10, 6), 0, c.shadow, false, c.leftOpen, c.rightOpen);
        for (int x = 0; x < 16; ++x) {
            const bool under = x >= c.underLeft && x < c.underRight;
            EXPECT_EQ(canvas.colour.GetPixel(x, 2), under ? White : Black) << x << " shadow " << c.shadow;
            // With a shadow, the strike's shadow moves to rows 4–5 and covers the underline in row
            // 5, so row 5 is only checked without one.
            if (c.shadow == 0) {
                EXPECT_EQ(canvas.colour.GetPixel(x, 5), under ? White : Black) << x;
            }
            const bool shade = c.shadow && x >= c.shadowLeft && x < 10;
            EXPECT_EQ(canvas.colour.GetPixel(x, 7), shade ? Blue : Black) << x << " shadow " << c.shadow;
        }
        EXPECT_EQ(canvas.mask.GetPixel(5, 5), 255u);
    }
}

TEST(DrawGlyph, CentresByCharacterWidthsAndFallsBackToHalfTheSpace)
{
    struct TCase
    {
        int a, b, c;
        int expectedLeft;
    };
    // Cell 10 wide, size 10, bitmap 2: free space f = 8.
    for (const TCase& c : {TCase{1, 2, 1, 4},    // (1 + 1) × 8 / 4 = 4
                           TCase{0, 2, 0, 4},    // A + C = 0: f div 2
                           TCase{-5, 2, 0, 4},   // A + B + C <= 0: f div 2, never a division by it
                           TCase{3, 2, 1, 5}}) { // (3 + 1) × 8 / 6 = 5.33, nearest 5
        const auto block = Block(2, 1);
        TFontPixel& glyph = *block;
        glyph.Size = 10;
        glyph.CharA = c.a;
        glyph.CharB = c.b;
        glyph.CharC = c.c;
        TCanvas canvas;
        canvas.Draw(glyph, TRect(0, 0, 10, 1));
        int left = -1;
        // Scans from the right, so the last value assigned is the leftmost column with any mask.
        for (int x = 15; x >= 0; --x)
            if (canvas.mask.GetPixel(x, 0)) left = x;
        EXPECT_EQ(left, c.expectedLeft) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(DrawGlyph, EveryWriteStaysInsideTheClipAndTheSurfaces)
{
    const auto block = Block(40, 300);
    TFontPixel& glyph = *block;
    glyph.Size = 8;
    glyph.TopOffset = 0;
    // Bars and borders far larger than the surface, a strike above the glyph, and a cell reaching
    // ±2·10⁹ test the edge arithmetic at extreme sizes.
    glyph.UnderlineSize = 100000;
    glyph.StrikePosition = -50;
    glyph.StrikeSize = 1000;
    TCanvas canvas;
    canvas.colour.ClipRect = TRect(4, 4, 8, 8);
    for (TRect cell : {TRect(-20, -20, 30, 30), TRect(2, 2, 40, 10), TRect(-2000000000, 5, 2000000000, 9)})
        for (int border : {0, 2, 40})
            canvas.Draw(glyph, cell, border, 3, false, true, true);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
            if (!inside) {
                // The mask stays clear outside the colour surface's ClipRect, so that clip also
                // limits the mask.
                EXPECT_EQ(canvas.mask.GetPixel(x, y), 0u) << x << "," << y;
                EXPECT_EQ(canvas.colour.GetPixel(x, y), Black) << x << "," << y;
            }
        }
    // Shows that something was drawn inside the clip.
    EXPECT_EQ(canvas.mask.GetPixel(5, 5), 255u);
}

TEST(DrawGlyph, FifteenAndSixteenBitSurfacesBlendInTheirChannels)
{
    const auto block = Block(1, 1, 128);
    TFontPixel& glyph = *block;
    for (int format : {15, 16}) {
        TDIBX colour(2, 2, format), mask(2, 2, 8);
        colour.Fill(0);
        mask.Fill(255);
        const uint32_t white = uint32_t(colour.ColorToPixel(0xFFFFFF));
        // Text white and border and shadow 0, with a shadow of 1 so the "over" blend is used on a
        // full mask.
        TFontPixelManager::DrawGlyph(glyph, colour, mask, false, TRect(0, 0, 1, 1), white, 0, 0, 0, 1, false,
                                     false);
        // Each channel: 128 / 255 of its maximum, truncated (31 → 15, 63 → 31).
        EXPECT_EQ(colour.GetPixel(0, 0),
                  format == 15 ? (15u << 10 | 15u << 5 | 15u) : (15u << 11 | 31u << 5 | 15u))
            << format;
        EXPECT_EQ(mask.GetPixel(0, 0), 255u);
    }
}

} // namespace
