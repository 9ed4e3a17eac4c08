// The drawing loops against a plain per-pixel reference written straight from the blend rules, on
// random rectangles, flips, keys, masks and clips in every drawing format.
#include "graphics/dibsfc.h"
#include "graphics/drawrows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ruko {
namespace {

// The channel masks of one pixel format in red, green, blue order; a zero mask marks a channel the
// format does not have.
struct TChannels
{
    uint32_t Mask[3];
};

// 15 and 16 are the packed 5-5-5 and 5-6-5 layouts, 24 and 32 hold one byte per channel, and any
// other format, here 8, is a single 8-bit value held in the last slot.
TChannels ChannelsOf(int format)
{
    switch (format) {
    case 15:
        return {{0x7C00, 0x03E0, 0x001F}};
    case 16:
        return {{0xF800, 0x07E0, 0x001F}};
    case 24:
    case 32:
        return {{0xFF0000, 0xFF00, 0xFF}};
    default:
        return {{0, 0, 0xFF}};
    }
}

// Counts the trailing zero bits, that is the position of the lowest set bit; for example 0x03E0
// gives 5. The mask must not be zero, or the loop never ends.
int ShiftOf(uint32_t mask)
{
    int s = 0;
    while (!((mask >> s) & 1))
        ++s;
    return s;
}

// Applies f(d, s) to each extracted channel (0..max) and packs the results.
uint32_t PerChannel(int format, uint32_t d, uint32_t s,
                    const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& f)
{
    // Each channel is shifted down to 0..max, passed to f together with max, then shifted back and
    // masked so that an overflowing result cannot spill into the neighbouring channel; for format
    // 16 green, the mask 0x07E0 gives shift 5 and max 63.
    uint32_t out = 0;
    for (uint32_t mask : ChannelsOf(format).Mask) {
        if (!mask) continue;
        const int shift = ShiftOf(mask);
        const uint32_t max = mask >> shift;
        out |= (f((d & mask) >> shift, (s & mask) >> shift, max) << shift) & mask;
    }
    return out;
}

// A weighted blend per channel, ((255 - w) * d + w * s) / 256; equal pixels return d unchanged.
// For example d = 0, s = 200, w = 128 gives 128 * 200 / 256 = 100.
uint32_t RefBlend(int format, uint32_t d, uint32_t s, uint32_t w)
{
    if (d == s) return d;
    return PerChannel(format, d, s,
                      [w](uint32_t dc, uint32_t sc, uint32_t) { return ((255 - w) * dc + w * sc) / 256; });
}

// Adds w/256 of the source channel to the destination and clamps at the channel maximum; for a
// 5-bit channel, d = 30, s = 20 and w = 255 give min(31, 30 + 19) = 31.
uint32_t RefAdd(int format, uint32_t d, uint32_t s, uint32_t w)
{
    return PerChannel(format, d, s, [w](uint32_t dc, uint32_t sc, uint32_t max) {
        return std::min(max, dc + w * sc / 256);
    });
}

uint32_t RandomPixel(std::mt19937& rng, int format)
{
    // Every channel bit of the format is collected, so random values never set bits outside its
    // channels, such as the top byte of 32-bit pixels.
    uint32_t all = 0;
    for (uint32_t mask : ChannelsOf(format).Mask)
        all |= mask;
    // Few distinct values so that keys and equal pixels occur.
    const uint32_t v = rng() & all;
    return (rng() % 4 == 0) ? (v & 0x0F0F0F & all) : v;
}

void FillRandom(TCustomDIBX& dib, std::mt19937& rng)
{
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x)
            dib.SetPixel(x, y, RandomPixel(rng, dib.PixelFormat()));
}

// Levels mix the extremes 0 and 255 with their neighbours 1 and 254 and the midpoint 128, the
// values at which the rules switch between skipping, copying and blending.
void FillRandomMask(TCustomDIBX& mask, std::mt19937& rng)
{
    const uint32_t levels[] = {0, 255, 1, 128, 254};
    // Half the masks look like alpha planes (long clear and opaque runs), which the fast paths
    // take whole.
    const bool runs = rng() % 2;
    // In run mode the level changes with a chance of one in seven per pixel and carries across the
    // end of each row; it starts at 0, so the mask begins clear.
    uint32_t run = 0;
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x) {
            if (runs) {
                if (rng() % 7 == 0) run = levels[rng() % 5];
                mask.SetPixel(x, y, run);
            } else
                mask.SetPixel(x, y, rng() % 2 ? levels[rng() % 5] : rng() % 256);
        }
}

TRect RandomRect(std::mt19937& rng, int w, int h)
{
    // Sometimes reaching outside the source: those parts must be clipped, never read.
    const int left = int(rng() % (w + 6)) - 3, top = int(rng() % (h + 6)) - 3;
    // Left and top range from -3 to w + 2 and h + 2, and width and height from 0 to w + 1 and h +
    // 1, so empty rectangles and rectangles wider than the source both occur.
    return TRect(left, top, left + int(rng() % (w + 2)), top + int(rng() % (h + 2)));
}

// Each drawing operation the reference models; RunOp maps each one to exactly one surface call.
enum class EOp
{
    Draw,
    DrawKey,
    DrawAlpha,
    DrawAlphaKey,
    DrawMask,
    DrawAlphaMask,
    DrawAdd,
    DrawAddMask,
    DrawMaskColor
};

// What one operation makes of destination d, source s, mask m; nullopt leaves d.
std::optional<uint32_t> RefPixel(EOp op, int format, uint32_t d, uint32_t s, uint32_t m, int64_t key,
                                 uint32_t alpha, uint32_t value)
{
    switch (op) {
    case EOp::Draw:
        return s;
    case EOp::DrawKey:
        // key is an int64_t, so a key of -1 never equals any pixel and turns the key test off.
        return int64_t(s) == key ? std::nullopt : std::optional(s);
    case EOp::DrawAlpha:
        return RefBlend(format, d, s, alpha);
    case EOp::DrawAlphaKey:
        return int64_t(s) == key ? std::nullopt : std::optional(RefBlend(format, d, s, alpha));
    case EOp::DrawMask:
        // Mask 0 leaves the pixel alone, 255 copies the source, and every other value blends with
        // the mask as the weight.
        if (m == 0) return std::nullopt;
        return m == 255 ? s : RefBlend(format, d, s, m);
    case EOp::DrawAlphaMask: {
        // The weight is alpha scaled by the mask, except that a full mask uses alpha exactly; for
        // example alpha 200 with mask 128 gives 100. A weight of 0 skips the pixel.
        const uint32_t w = m == 255 ? alpha : alpha * m / 256;
        return w == 0 ? std::nullopt : std::optional(RefBlend(format, d, s, w));
    }
    case EOp::DrawAdd:
        if (int64_t(s) == key) return std::nullopt;
        // Format 8 adds the raw values with saturation at 255 and ignores alpha; other formats add
        // per channel, weighted by alpha.
        if (format == 8) return std::min<uint32_t>(255, d + s);
        return RefAdd(format, d, s, alpha);
    case EOp::DrawAddMask:
        // The masked add has no key test and no full-mask shortcut: mask 255 with alpha 255 gives
        // a weight of 254.
        return RefAdd(format, d, s, alpha * m / 256);
    case EOp::DrawMaskColor: {
        // The fixed colour value, not the source, is blended in with the mask as coverage; alpha
        // 255 uses the mask alone, a full mask uses alpha alone, and otherwise their product over
        // 256 is used.
        const uint32_t w = alpha == 255 ? m : m == 255 ? alpha : alpha * m / 256;
        return w == 0 ? std::nullopt : std::optional(RefBlend(format, d, value, w));
    }
    }
    return std::nullopt;
}

// DrawMaskColor reads the mask as its source and paints value through it, so src is not passed to
// that call.
void RunOp(EOp op, TCustomDIBX& dest, int x, int y, const TCustomDIBX& src, const TRect& r, bool fh, bool fv,
           const TCustomDIBX& mask, int alpha, uint32_t value)
{
    switch (op) {
    case EOp::Draw:
        dest.Draw(x, y, src, r, false, fh, fv);
        break;
    case EOp::DrawKey:
        dest.Draw(x, y, src, r, true, fh, fv);
        break;
    case EOp::DrawAlpha:
        dest.DrawAlpha(x, y, src, r, false, fh, fv, alpha);
        break;
    case EOp::DrawAlphaKey:
        dest.DrawAlpha(x, y, src, r, true, fh, fv, alpha);
        break;
    case EOp::DrawMask:
        dest.DrawMask(x, y, src, r, fh, fv, mask);
        break;
    case EOp::DrawAlphaMask:
        dest.DrawAlphaMask(x, y, src, r, fh, fv, mask, alpha);
        break;
    case EOp::DrawAdd:
        dest.DrawAdd(x, y, src, r, fh, fv, alpha);
        break;
    case EOp::DrawAddMask:
        dest.DrawAddMask(x, y, src, r, fh, fv, mask, alpha);
        break;
    case EOp::DrawMaskColor:
        dest.DrawMaskColor(x, y, mask, r, fh, fv, value, alpha);
        break;
    }
}

// Walks over a's size only and stops at the first difference, which it records in where as the
// position with the got and want values.
bool SameSurface(const TCustomDIBX& a, const TCustomDIBX& b, std::string& where)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
                where = "(" + std::to_string(x) + "," + std::to_string(y) + ") got " +
                        std::to_string(a.GetPixel(x, y)) + " want " + std::to_string(b.GetPixel(x, y));
                return false;
            }
    return true;
}

TEST(DrawReference, RectangleCopiesMatchThePlainRulesOnRandomRectanglesFlipsAndClips)
{
    // A fixed seed, so a failing format, op and round can be reproduced.
    std::mt19937 rng(20261210);
    const EOp ops[] = {EOp::Draw,          EOp::DrawKey, EOp::DrawAlpha,   EOp::DrawAlphaKey, EOp::DrawMask,
                       EOp::DrawAlphaMask, EOp::DrawAdd, EOp::DrawAddMask, EOp::DrawMaskColor};
    for (int format : {32, 24, 16, 15, 8})
        for (EOp op : ops)
            for (int round = 0; round < 40; ++round) {
                const int sw = 1 + int(rng() % 23), sh = 1 + int(rng() % 9);
                // The mask is sometimes one column narrower than the source, so masked draws must
                // stop at its edge as well.
                TDIBX src(sw, sh, format), dest(29, 13, format), mask(sw - int(rng() % 2), sh, 8);
                FillRandom(src, rng);
                FillRandom(dest, rng);
                FillRandomMask(mask, rng);
                // The key is taken from a source pixel, so keyed operations always have at least
                // one pixel to skip.
                src.TransparentColor = src.GetPixel(int(rng() % sw), int(rng() % sh));
                const bool clipped = rng() % 2;
                if (clipped)
                    dest.ClipRect =
                        TRect(int(rng() % 8), int(rng() % 4), 14 + int(rng() % 16), 6 + int(rng() % 8));
                const TRect r = RandomRect(rng, sw, sh);
                const bool fh = rng() % 2, fv = rng() % 2;
                const int x = int(rng() % 40) - 10, y = int(rng() % 20) - 5;
                // Half the rounds use a random alpha in 1..255; the rest use exactly 255 or 128,
                // the cases most likely to have their own paths.
                const int alpha = int(rng() % 2 ? 1 + rng() % 255 : (rng() % 2 ? 255 : 128));
                const uint32_t value = RandomPixel(rng, format);

                // The expected surface starts as a copy of dest before the draw and is updated by
                // the reference rules alone.
                TDIBX expected(dest.Width(), dest.Height(), format);
                expected.Assign(dest);
                // The reference writes only inside dest's effective clip.
                const TRect clip = dest.EffectiveClip();
                // DrawMaskColor reads the mask as its source, so its readable area is bounded by
                // the mask instead of src.
                const TCustomDIBX& read =
                    op == EOp::DrawMaskColor ? static_cast<const TCustomDIBX&>(mask) : src;
                // Parts of r outside the surface being read, and for masked operations outside the
                // mask too, are dropped, never wrapped; this is how a narrower mask shortens the
                // draw.
                TRect readable = IntersectRect(r, read.BoundsRect());
                const bool masked = op == EOp::DrawMask || op == EOp::DrawAlphaMask || op == EOp::DrawAddMask;
                if (masked) readable = IntersectRect(readable, mask.BoundsRect());
                for (int sy = readable.Top; sy < readable.Bottom; ++sy)
                    for (int sx = readable.Left; sx < readable.Right; ++sx) {
                        // Offsets are measured from r, not from the readable part, so clipped-off
                        // source columns still move the rest. With fh, column r.Right - 1 lands at
                        // x: for r from 2 to 5, source column 4 goes to x, 3 to x + 1 and 2 to x +
                        // 2.
                        const int dx = x + (fh ? r.Right - 1 - sx : sx - r.Left);
                        const int dy = y + (fv ? r.Bottom - 1 - sy : sy - r.Top);
                        if (!clip.Contains(dx, dy)) continue;
                        // Operations without a mask see 255 as the mask value.
                        const uint32_t m = (masked || op == EOp::DrawMaskColor) ? mask.GetPixel(sx, sy) : 255;
                        const auto out = RefPixel(op, format, expected.GetPixel(dx, dy), src.GetPixel(sx, sy),
                                                  m, src.TransparentColor, uint32_t(alpha), value);
                        if (out) expected.SetPixel(dx, dy, *out);
                    }
                // The draw runs only after the whole expectation has been built from the earlier
                // contents.
                RunOp(op, dest, x, y, src, r, fh, fv, mask, alpha, value);
                std::string where;
                ASSERT_TRUE(SameSurface(dest, expected, where))
                    << "format " << format << " op " << int(op) << " round " << round << " at " << where;
            }
}

// The 32-bit masked row kernels, on each path the processor offers (AVX2 and SSE2), over rows long
// and short with every rule, opacity, mask texture, a separate or in-place output and one colour
// or a row of them: equal to the plain rules pixel for pixel, the top byte of every result 0.
TEST(DrawReference, MaskedRowKernelsEqualThePlainRulesOnEachPath)
{
    using pixels::EMaskRule;
    std::mt19937 rng(20261213);
    // A one-pixel reference per rule: a is the destination input, b the source and m the mask.
    // Inputs come from RandomPixel, so their top byte is already 0.
    const EMaskRule rules[] = {EMaskRule::Copy, EMaskRule::Weighted, EMaskRule::Add, EMaskRule::Coverage};
    auto expected = [](EMaskRule rule, uint32_t a, uint32_t b, uint32_t m, uint32_t alpha) -> uint32_t {
        uint32_t w = 0;
        switch (rule) {
        case EMaskRule::Copy:
            // A full mask copies b with its top byte cleared; any other mask value blends with the
            // mask as the weight, and 0 leaves a.
            if (m == 255) return b & 0xFFFFFF;
            w = m;
            break;
        case EMaskRule::Weighted:
            w = m == 255 ? alpha : alpha * m / 256;
            break;
        case EMaskRule::Add:
            return RefAdd(32, a, b, alpha * m / 256);
        case EMaskRule::Coverage:
            w = alpha == 255 ? m : m == 255 ? alpha : alpha * m / 256;
            break;
        }
        return w == 0 ? a : RefBlend(32, a, b, w);
    };
    for (bool wide : {false, true}) {
        // The wide path runs only where pixels::WideRowsAvailable reports it; the narrow path
        // always runs.
        if (wide && !pixels::WideRowsAvailable()) continue;
        for (int round = 0; round < 4000; ++round) {
            // n runs from 0 to 69, so empty rows occur; the mask is kept at least one pixel wide
            // so that a surface can be made when n is 0.
            const int n = int(rng() % 70);
            const EMaskRule rule = rules[rng() % 4];
            const uint32_t alpha = rng() % 3 ? 1 + rng() % 255 : 255;
            // solid paints one colour through MaskRowSolid32On; inPlace passes the output buffer
            // as both destination and first input, which must give the same result as a separate
            // output.
            const bool solid = rng() % 2, inPlace = rng() % 2;
            TDIBX mask(std::max(n, 1), 1, 8);
            FillRandomMask(mask, rng);
            const size_t count = static_cast<size_t>(n);
            std::vector<uint32_t> a(count), b(count), out(count);
            const uint32_t colour = RandomPixel(rng, 32);
            for (int i = 0; i < n; ++i) {
                a[size_t(i)] = RandomPixel(rng, 32);
                // Sources equal to the destination keep it: make some.
                b[size_t(i)] = solid ? colour : rng() % 5 == 0 ? a[size_t(i)] : RandomPixel(rng, 32);
            }
            // Mask values are read straight from the single row of the 8-bit mask surface, one
            // byte per pixel.
            const uint8_t* m = mask.ScanLine(0);
            std::vector<uint32_t> want(count);
            for (int i = 0; i < n; ++i)
                want[size_t(i)] = expected(rule, a[size_t(i)], b[size_t(i)], m[i], alpha);
            if (solid) {
                out = a;
                pixels::MaskRowSolid32On(wide, out.data(), colour, m, n, rule, alpha);
            } else if (inPlace) {
                out = a;
                pixels::MaskRow32On(wide, out.data(), out.data(), b.data(), m, n, rule, alpha);
            } else
                pixels::MaskRow32On(wide, out.data(), a.data(), b.data(), m, n, rule, alpha);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[size_t(i)], want[size_t(i)])
                    << "wide " << wide << " round " << round << " rule " << int(rule) << " alpha " << alpha
                    << " solid " << solid << " at " << i << " of " << n << " mask " << int(m[i]);
        }
    }
}

// A stretch whose target is exactly r's size must equal Draw, or DrawAlpha below full opacity,
// with the same flips and clip.
TEST(DrawReference, StretchAtOneToOneEqualsTheRectangleCopyWithTheSameFlips)
{
    std::mt19937 rng(7);
    for (int format : {32, 16, 8})
        for (int round = 0; round < 30; ++round) {
            TDIBX src(17, 11, format), a(31, 19, format), b(31, 19, format);
            FillRandom(src, rng);
            FillRandom(a, rng);
            b.Assign(a);
            const TRect r(int(rng() % 5), int(rng() % 4), 8 + int(rng() % 9), 5 + int(rng() % 6));
            const bool fh = rng() % 2, fv = rng() % 2;
            const int x = int(rng() % 30) - 8, y = int(rng() % 20) - 6;
            // Both surfaces receive the same clip, or neither does, so the only difference left is
            // the drawing call.
            if (rng() % 2) a.ClipRect = b.ClipRect = TRect(3, 2, 25, 15);
            const int alpha = rng() % 2 ? 255 : 100;
            a.StretchDraw(Bounds(x, y, r.Width(), r.Height()), src, r, false, fh, fv, alpha);
            if (alpha == 255)
                b.Draw(x, y, src, r, false, fh, fv);
            else
                b.DrawAlpha(x, y, src, r, false, fh, fv, alpha);
            std::string where;
            ASSERT_TRUE(SameSurface(a, b, where)) << format << " round " << round << " " << where;
        }
}

// Angle 0 at zoom 1 must put pivot (px, py) of r at (x, y), which equals drawing r with its
// top-left corner at (x - px, y - py).
TEST(DrawReference, RotationByZeroAtZoomOneEqualsDrawWithThePivotOnThePoint)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round) {
        TDIBX src(13, 9, 32), a(40, 30, 32), b(40, 30, 32);
        FillRandom(src, rng);
        FillRandom(a, rng);
        b.Assign(a);
        const TRect r(int(rng() % 4), int(rng() % 3), 6 + int(rng() % 7), 4 + int(rng() % 5));
        const int px = int(rng() % r.Width()), py = int(rng() % r.Height());
        const int x = int(rng() % 40) - 5, y = int(rng() % 30) - 5;
        const int alpha = rng() % 2 ? 255 : int(1 + rng() % 254);
        a.RotateDraw(x, y, 1.0, 1.0, src, r, px, py, 0.0, false, false, false, alpha);
        if (alpha == 255)
            b.Draw(x - px, y - py, src, r, false, false, false);
        else
            b.DrawAlpha(x - px, y - py, src, r, false, false, false, alpha);
        std::string where;
        ASSERT_TRUE(SameSurface(a, b, where)) << "round " << round << " " << where;
    }
}

// What a rotated draw makes of d from s at opacity alpha (0..511) through mask value m.
std::optional<uint32_t> RefRotated(int format, uint32_t d, uint32_t s, uint32_t m, bool masked, int alpha)
{
    // Alphas from 256 to 511 select additive drawing with weight alpha - 256, scaled again by the
    // mask when masked; for example alpha 384 with mask 128 adds at weight 64.
    if (alpha > 255) {
        const uint32_t w = uint32_t(std::min(alpha - 256, 255));
        return RefAdd(format, d, s, masked ? w * m / 256 : w);
    }
    // Opaque draws copy, or follow the DrawMask rules when masked; the key passed is -1, so
    // RefPixel never skips on it.
    if (alpha == 255) return masked ? RefPixel(EOp::DrawMask, format, d, s, m, -1, 255, 0) : std::optional(s);
    return masked ? RefPixel(EOp::DrawAlphaMask, format, d, s, m, -1, uint32_t(alpha), 0)
                  : std::optional(RefBlend(format, d, s, uint32_t(alpha)));
}

TEST(DrawReference, RotationSamplesEachPixelByTheInverseMappingRule)
{
    std::mt19937 rng(41);
    for (int format : {32, 16, 15, 24})
        for (int round = 0; round < 80; ++round) {
            TDIBX src(11, 7, format), dest(36, 28, format), mask(11, 7, 8);
            FillRandom(src, rng);
            FillRandom(dest, rng);
            FillRandomMask(mask, rng);
            src.TransparentColor = src.GetPixel(int(rng() % 11), int(rng() % 7));
            TDIBX expected(36, 28, format);
            expected.Assign(dest);
            const TRect r(int(rng() % 3), int(rng() % 2), 6 + int(rng() % 6), 4 + int(rng() % 4));
            const int px = int(rng() % r.Width()), py = int(rng() % r.Height());
            const int x = int(rng() % 36), y = int(rng() % 28);
            const double angle = double(rng() % 6283) / 1000, zx = 0.3 + double(rng() % 300) / 100,
                         zy = 0.3 + double(rng() % 300) / 100;
            const bool fh = rng() % 2, fv = rng() % 2, masked = rng() % 3 == 0,
                       keyed = !masked && rng() % 3 == 0;
            // A third of the rounds are opaque; the rest split between partial opacity 1..254 and
            // additive 256..511.
            const int alpha = rng() % 3 == 0 ? 255
                              : rng() % 2    ? int(1 + rng() % 254)
                                             : int(256 + rng() % 256);
            // du/dx = trunc(cos(-a) / zx * 65536) and so on; the pivot maps to (x, y); flips mirror
            // the sampling within the source rectangle.
            const int64_t dudx = int64_t(std::cos(-angle) / zx * 65536),
                          dvdx = int64_t(std::sin(-angle) / zy * 65536);
            const int64_t dudy = int64_t(-std::sin(-angle) / zx * 65536),
                          dvdy = int64_t(std::cos(-angle) / zy * 65536);
            // The pivot's place in the sampled rectangle, mirrored when flipped, in 16.16; for
            // example width 6 with px 2 and fh gives 4 * 65536.
            const int64_t pu = int64_t(fh ? r.Width() - px : px) * 65536,
                          pv = int64_t(fv ? r.Height() - py : py) * 65536;
            // Only the box from RotatedBounds is scanned, cut to the 36 by 28 destination; pixels
            // outside it are expected to stay unchanged.
            const TRect box = RotatedBounds(x, y, zx, zy, r, px, py, angle, fh, fv);
            for (int dy = std::max(box.Top, 0); dy < std::min(box.Bottom, 28); ++dy)
                for (int dx = std::max(box.Left, 0); dx < std::min(box.Right, 36); ++dx) {
                    // k and l are the inverse-mapped column and row within r, floored by the
                    // arithmetic shift; samples outside 0..width - 1 or 0..height - 1 leave the
                    // pixel.
                    const int64_t k = (pu + (dx - x) * dudx + (dy - y) * dudy) >> 16;
                    const int64_t l = (pv + (dx - x) * dvdx + (dy - y) * dvdy) >> 16;
                    if (k < 0 || k >= r.Width() || l < 0 || l >= r.Height()) continue;
                    const int sx = fh ? r.Right - 1 - int(k) : r.Left + int(k),
                              sy = fv ? r.Bottom - 1 - int(l) : r.Top + int(l);
                    const uint32_t s = src.GetPixel(sx, sy);
                    // Keyed draws skip source pixels equal to the key before any blending, and the
                    // mask is read at the same source position as the colour.
                    if (keyed && int64_t(s) == src.TransparentColor) continue;
                    const auto out = RefRotated(format, expected.GetPixel(dx, dy), s, mask.GetPixel(sx, sy),
                                                masked, alpha);
                    if (out) expected.SetPixel(dx, dy, *out);
                }
            if (masked)
                dest.RotateDrawMask(x, y, zx, zy, src, r, px, py, angle, mask, fh, fv, alpha);
            else
                dest.RotateDraw(x, y, zx, zy, src, r, px, py, angle, keyed, fh, fv, alpha);
            std::string where;
            ASSERT_TRUE(SameSurface(dest, expected, where))
                << "format " << format << " round " << round << " " << where;
        }
}

// Nearest-neighbour sampling of a scaled draw, written from the rule: 16.16 steps with the source
// centre sampled, a clip cut carried into the start as a fraction, and mirrored walks.
std::vector<int> RefSamples(int destLo, int destHi, int clipLo, int clipHi, int srcLo, int srcHi, bool flip)
{
    // -1 marks destination positions outside the clip, which are never drawn.
    std::vector<int> samples(size_t(std::max(0, destHi - destLo)), -1);
    // Source span per destination pixel; 4 source pixels over 8 destination pixels give 0.5, a
    // step of 32768.
    const double scale = double(srcHi - srcLo) / double(destHi - destLo);
    const int lo = std::max(destLo, clipLo), hi = std::min(destHi, clipHi);
    const int64_t step = int64_t(scale * 65536.0) * (flip ? -1 : 1);
    // The fraction carries the part of the walk cut off by the clip: starting 3 pixels into the
    // destination at scale 0.5 begins the source 1.5 pixels in, which is 98304.
    const int64_t fraction = int64_t(double(lo - destLo) * scale * 65536.0);
    // Half a step is added so each pixel samples its centre. For source 0..4 over destination
    // 0..8, the plain walk gives 0,0,1,1,2,2,3,3; the flipped walk starts one unit below srcHi,
    // stepping down, and gives 3,3,2,2,1,1,0,0.
    const int64_t u0 = flip ? int64_t(srcHi) * 65536 - fraction - 1 + step / 2
                            : int64_t(srcLo) * 65536 + fraction + step / 2;
    for (int i = lo; i < hi; ++i)
        samples[size_t(i - destLo)] = int((u0 + int64_t(i - lo) * step) >> 16);
    return samples;
}

TEST(DrawReference, ScaledDrawsSampleByTheFixedPointRuleUnderClipsAndFlips)
{
    std::mt19937 rng(31);
    for (int format : {32, 16, 15, 24, 8})
        for (int round = 0; round < 60; ++round) {
            const int sw = 2 + int(rng() % 20), sh = 2 + int(rng() % 12);
            TDIBX src(sw, sh, format), dest(40, 30, format), mask(sw, sh, 8);
            FillRandom(src, rng);
            FillRandom(dest, rng);
            FillRandomMask(mask, rng);
            // Left is at most sw / 2 and Right always exceeds it, so r is never empty; the same
            // holds for the rows.
            const TRect r(int(rng() % (sw / 2 + 1)), int(rng() % (sh / 2 + 1)), sw - int(rng() % (sw / 2)),
                          sh - int(rng() % (sh / 2)));
            // Targets from 1 to 50 wide and 1 to 40 high both shrink and enlarge r, and may start
            // off the surface.
            const TRect to =
                Bounds(int(rng() % 30) - 8, int(rng() % 24) - 6, 1 + int(rng() % 50), 1 + int(rng() % 40));
            if (rng() % 2)
                dest.ClipRect =
                    TRect(int(rng() % 10), int(rng() % 8), 20 + int(rng() % 20), 15 + int(rng() % 15));
            const bool fh = rng() % 2, fv = rng() % 2, masked = rng() % 2, additive = rng() % 3 == 0,
                       keyed = !masked && rng() % 2;
            src.TransparentColor = src.GetPixel(int(rng() % sw), int(rng() % sh));
            const int alpha = rng() % 2 ? 255 : int(1 + rng() % 254);
            const TRect clip = dest.EffectiveClip();
            const std::vector<int> cols =
                RefSamples(to.Left, to.Right, clip.Left, clip.Right, r.Left, r.Right, fh);
            const std::vector<int> rows =
                RefSamples(to.Top, to.Bottom, clip.Top, clip.Bottom, r.Top, r.Bottom, fv);

            TDIBX expected(dest.Width(), dest.Height(), format);
            expected.Assign(dest);
            for (int y = std::max(to.Top, clip.Top); y < std::min(to.Bottom, clip.Bottom); ++y)
                for (int x = std::max(to.Left, clip.Left); x < std::min(to.Right, clip.Right); ++x) {
                    const int sx = cols[size_t(x - to.Left)], sy = rows[size_t(y - to.Top)];
                    // Samples falling outside r leave the pixel unchanged.
                    if (sx < r.Left || sx >= r.Right || sy < r.Top || sy >= r.Bottom) continue;
                    const uint32_t d = expected.GetPixel(x, y), s = src.GetPixel(sx, sy);
                    if (keyed && int64_t(s) == src.TransparentColor) continue;
                    const uint32_t m = masked ? mask.GetPixel(sx, sy) : 255;
                    std::optional<uint32_t> out;
                    // The rules follow the draw chosen below: additive first, then an opaque copy
                    // or DrawMask, then a blend at partial alpha.
                    if (additive)
                        out = RefAdd(format, d, s, masked ? uint32_t(alpha) * m / 256 : uint32_t(alpha));
                    else if (alpha == 255)
                        out =
                            masked ? RefPixel(EOp::DrawMask, format, d, s, m, -1, 255, 0) : std::optional(s);
                    else
                        out = masked ? RefPixel(EOp::DrawAlphaMask, format, d, s, m, -1, uint32_t(alpha), 0)
                                     : std::optional(RefBlend(format, d, s, uint32_t(alpha)));
                    if (out) expected.SetPixel(x, y, *out);
                }
            if (additive && masked)
                dest.StretchDrawAddMask(to, src, r, mask, fh, fv, alpha);
            else if (additive)
                dest.StretchDrawAdd(to, src, r, keyed, fh, fv, alpha);
            else if (masked)
                dest.StretchDrawMask(to, src, r, mask, fh, fv, alpha);
            else
                dest.StretchDraw(to, src, r, keyed, fh, fv, alpha);
            std::string where;
            ASSERT_TRUE(SameSurface(dest, expected, where))
                << "format " << format << " round " << round << " " << where;
        }
}

} // namespace
} // namespace ruko
