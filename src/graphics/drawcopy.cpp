// Rectangle copies: plain, keyed, weighted, masked and additive, with flips and clipping.
#include "graphics/dibsfc.h"
#include "graphics/drawclip.h"
#include "graphics/drawpixels.h"
#include "graphics/drawrows.h"

#include <cstring>
#include <vector>

namespace ruko {

using namespace pixels;

// Fits a copy of srcRect placed at (x, y) into the readable source, the mask and the destination's
// clip. It fills g with the clipped destination origin, the size and the source pixel where the
// walk starts. It returns false, leaving g unfinished, when nothing is left to draw. Mirroring
// means destination columns run through the source from right to left, so every cut on a mirrored
// axis comes off the opposite source edge.
bool ClipCopy(const TCustomDIBX& dest, int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
              const TCustomDIBX* mask, bool flipH, bool flipV, TCopyGeometry& g)
{
    // The readable part of the source: inside srcRect, the source and the mask.
    TRect readable = IntersectRect(srcRect, source.BoundsRect());
    // The mask is read at the source's coordinates, so it bounds the readable area too.
    if (mask) readable = IntersectRect(readable, mask->BoundsRect());
    if (readable.IsEmpty()) return false;
    // Cutting the source moves the destination origin on the side the cut lands on.
    int64_t dx = int64_t(x) + (flipH ? srcRect.Right - readable.Right : readable.Left - srcRect.Left);
    // Rows follow the same rule. For example, a srcRect 10 wide over a source 8 wide reads columns
    // 0 to 7. Unmirrored, the copy starts at x; mirrored, it starts at x + 2, since the unreadable
    // columns 9 and 8 would have landed first.
    int64_t dy = int64_t(y) + (flipV ? srcRect.Bottom - readable.Bottom : readable.Top - srcRect.Top);
    TRect src = readable;

    const TRect clip = dest.EffectiveClip();
    if (clip.IsEmpty()) return false;
    // Position and size stay 64-bit, so adding a cut cannot overflow before the clip tests.
    int64_t w = src.Width(), h = src.Height();
    // A left cut removes destination columns that come from the source's left edge when unmirrored
    // and from its right edge when mirrored. For example, dx -3 with clip.Left 0 and w 10 leaves w
    // 7, and either raises src.Left by 3 or lowers src.Right by 3.
    if (dx < clip.Left) {
        const int64_t cut = clip.Left - dx;
        // A cut at least as wide as what is left means the copy lies wholly outside the clip; the
        // later cuts use the same test.
        if (cut >= w) return false;
        (flipH ? src.Right : src.Left) += int32_t(flipH ? -cut : cut);
        dx = clip.Left;
        w -= cut;
    }
    if (dx + w > clip.Right) {
        const int64_t cut = dx + w - clip.Right;
        if (cut >= w) return false;
        (flipH ? src.Left : src.Right) += int32_t(flipH ? cut : -cut);
        w -= cut;
    }
    // Rows are cut the same way, with flipV choosing which source edge loses them.
    if (dy < clip.Top) {
        const int64_t cut = clip.Top - dy;
        if (cut >= h) return false;
        (flipV ? src.Bottom : src.Top) += int32_t(flipV ? -cut : cut);
        dy = clip.Top;
        h -= cut;
    }
    if (dy + h > clip.Bottom) {
        const int64_t cut = dy + h - clip.Bottom;
        if (cut >= h) return false;
        (flipV ? src.Top : src.Bottom) += int32_t(flipV ? cut : -cut);
        h -= cut;
    }
    g.DestX = int32_t(dx);
    g.DestY = int32_t(dy);
    g.Width = int32_t(w);
    g.Height = int32_t(h);
    // On a mirrored axis the walk starts at the last readable column or row. Only the vertical
    // step is stored, so row walkers take the horizontal direction from flipH.
    g.SrcX = flipH ? src.Right - 1 : src.Left;
    g.SrcY = flipV ? src.Bottom - 1 : src.Top;
    g.SrcStepY = flipV ? -1 : 1;
    return true;
}

namespace {

// Calls row(dest row, source row, mask row) for every row of a clipped copy; the source and mask
// pointers address the walk's first column.
template <class Row>
void ForEachRow(TCustomDIBX& dest, const TCustomDIBX& source, const TCustomDIBX* mask, const TCopyGeometry& g,
                Row row)
{
    // The source and the mask are read at the same coordinates, so mask bytes line up with source
    // pixels.
    for (int32_t r = 0; r < g.Height; ++r) {
        const int32_t sy = g.SrcY + r * g.SrcStepY;
        uint8_t* d = dest.Lock(g.DestX, g.DestY + r);
        const uint8_t* s = source.Lock(g.SrcX, sy);
        const uint8_t* m = mask ? mask->Lock(g.SrcX, sy) : nullptr;
        // A failed lock on any surface stops the whole copy, and rows already drawn stay drawn.
        if (!d || !s || (mask && !m)) return;
        row(d, s, m);
    }
}

// One row loop per (format, flip, operation): the flip is a template argument so that the row
// loops stay free of per-pixel branches on it.
template <class F, bool FlipH, class PixelOp>
void RowsWithMask(TCustomDIBX& dest, const TCustomDIBX& source, const TCustomDIBX* mask,
                  const TCopyGeometry& g, PixelOp op)
{
    const int32_t n = g.Width;
    ForEachRow(dest, source, mask, g, [&](uint8_t* d, const uint8_t* s, const uint8_t* m) {
        for (int32_t i = 0; i < n; ++i) {
            // Mirrored rows index backwards from the walk's first column, so pixel i reads source
            // index -i.
            const intptr_t si = FlipH ? -intptr_t(i) : intptr_t(i);
            // Without a mask every pixel gets the full weight 255; with one, the weight is read
            // one byte per pixel.
            const uint32_t mv = m ? m[si] : 255;
            F::Store(d, i, op(F::Load(d, i), F::Load(s, si), mv));
        }
    });
}

template <class F, class PixelOp>
void Rows(TCustomDIBX& dest, const TCustomDIBX& source, const TCustomDIBX* mask, const TCopyGeometry& g,
          bool flipH, PixelOp op)
{
    // Turns the runtime flip into the template argument.
    if (flipH)
        RowsWithMask<F, true>(dest, source, mask, g, op);
    else
        RowsWithMask<F, false>(dest, source, mask, g, op);
}

// The formats with row kernels (32, 15 and 16 bits) draw whole rows; mirrored rows are gathered
// into a buffer first. False for the other formats, which the per-pixel loops draw.
bool KernelRows(TCustomDIBX& dest, const TCustomDIBX& source, const TCustomDIBX* mask, const TCopyGeometry& g,
                bool flipH, EDrawMode mode, uint32_t w, bool keyed, uint32_t key)
{
    // Other formats return false here, and the caller falls back to its per-pixel loops.
    const int32_t format = dest.PixelFormat();
    if (format != 32 && format != 15 && format != 16) return false;
    const size_t n = size_t(g.Width);
    // The scratch row serves keyed blends only.
    std::vector<uint8_t> scratch(keyed && mode == EDrawMode::Blend ? n : 0), weights(flipH && mask ? n : 0);
    // The pixels buffer holds n 32-bit slots, and 15- and 16-bit rows use it as 16-bit values,
    // filling half of it. Mask weights are buffered only when a mirrored mask needs reversing.
    std::vector<uint32_t> pixels(flipH ? n : 0);
    ForEachRow(dest, source, mask, g, [&](uint8_t* d, const uint8_t* s, const uint8_t* m) {
        if (flipH) {
            // The walk starts at the row's last column and steps left.
            for (size_t i = 0; i < n; ++i)
                if (format == 32)
                    pixels[i] = reinterpret_cast<const uint32_t*>(s)[-intptr_t(i)];
                else
                    reinterpret_cast<uint16_t*>(pixels.data())[i] =
                        reinterpret_cast<const uint16_t*>(s)[-intptr_t(i)];
            // Reversing the mask as well keeps each weight beside its source pixel.
            if (m)
                for (size_t i = 0; i < n; ++i)
                    weights[i] = m[-intptr_t(i)];
            // After the gather, the kernels read plain left-to-right rows.
            s = reinterpret_cast<const uint8_t*>(pixels.data());
            m = m ? weights.data() : nullptr;
        }
        if (format == 32)
            DrawRow32(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(s), m, g.Width, mode,
                      w, keyed, key, scratch.data());
        else
            DrawRow16(format, reinterpret_cast<uint16_t*>(d), reinterpret_cast<const uint16_t*>(s), m,
                      g.Width, mode, w, keyed, key, scratch.data());
    });
    // Returns true even if a failed lock stopped the rows early, so the caller does not draw
    // again.
    return true;
}

// Each copy below that takes a source needs it in the destination's pixel format; a mismatch draws
// nothing.
bool SameFormat(const TCustomDIBX& a, const TCustomDIBX& b)
{
    return a.PixelFormat() == b.PixelFormat();
}

// A mask must be 8-bit, one weight byte per pixel.
bool IsMask(const TCustomDIBX& mask)
{
    return mask.PixelFormat() == 8;
}

// A negative TransparentColor means there is no key, so keying stays off even when useKey asks for
// it.
uint32_t KeyOf(const TCustomDIBX& source, bool useKey, bool& keyed)
{
    keyed = useKey && source.TransparentColor >= 0;
    return keyed ? uint32_t(source.TransparentColor) : 0;
}

} // namespace

// A plain copy in which key-coloured source pixels keep the destination. It has no row-kernel
// path.
void TCustomDIBX::Draw(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool useKey,
                       bool flipH, bool flipV)
{
    TCopyGeometry g;
    if (!SameFormat(*this, source) || !ClipCopy(*this, x, y, source, srcRect, nullptr, flipH, flipV, g))
        return;
    bool keyed;
    const uint32_t key = KeyOf(source, useKey, keyed);
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        // Unkeyed, unmirrored copies move whole rows, and a vertical flip is already covered by
        // the negative SrcStepY. memmove tolerates source and destination rows that overlap in
        // memory. The unkeyed case that remains is always mirrored, so flipH is passed as true.
        if (!keyed && !flipH) {
            for (int32_t r = 0; r < g.Height; ++r) {
                uint8_t* d = Lock(g.DestX, g.DestY + r);
                const uint8_t* s = source.Lock(g.SrcX, g.SrcY + r * g.SrcStepY);
                if (!d || !s) return;
                std::memmove(d, s, size_t(g.Width) * F::Bytes);
            }
        } else if (!keyed)
            Rows<F>(*this, source, nullptr, g, true, [](uint32_t, uint32_t s, uint32_t) { return s; });
        else
            Rows<F>(*this, source, nullptr, g, flipH,
                    [key](uint32_t d, uint32_t s, uint32_t) { return s == key ? d : s; });
    });
}

// A mask weight of 255 copies the source, 0 keeps the destination, and anything between blends by
// the mask value. The row kernels run this as a copy at full weight.
void TCustomDIBX::DrawMask(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool flipH,
                           bool flipV, const TCustomDIBX& mask)
{
    TCopyGeometry g;
    if (!SameFormat(*this, source) || !IsMask(mask) ||
        !ClipCopy(*this, x, y, source, srcRect, &mask, flipH, flipV, g))
        return;
    if (KernelRows(*this, source, &mask, g, flipH, EDrawMode::Copy, 255, false, 0)) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        Rows<F>(*this, source, &mask, g, flipH, [](uint32_t d, uint32_t s, uint32_t m) {
            // The blend is computed for every pixel and then chosen, so the end weights yield the
            // exact source or destination value whatever Blend returns there.
            const uint32_t b = Blend<F>(d, s, m);
            return m == 255 ? s : m == 0 ? d : b;
        });
    });
}

void TCustomDIBX::DrawAlpha(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                            bool useKey, bool flipH, bool flipV, int32_t alpha)
{
    // An alpha of zero or less draws nothing, and an alpha above 255 is clamped to 255.
    if (alpha <= 0) return;
    const uint32_t w = uint32_t(std::min(alpha, 255));
    TCopyGeometry g;
    if (!SameFormat(*this, source) || !ClipCopy(*this, x, y, source, srcRect, nullptr, flipH, flipV, g))
        return;
    bool keyed;
    const uint32_t key = KeyOf(source, useKey, keyed);
    if (KernelRows(*this, source, nullptr, g, flipH, EDrawMode::Blend, w, keyed, key)) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        if (keyed)
            Rows<F>(*this, source, nullptr, g, flipH, [w, key](uint32_t d, uint32_t s, uint32_t) {
                const uint32_t b = Blend<F>(d, s, w);
                return s == key ? d : b;
            });
        else
            Rows<F>(*this, source, nullptr, g, flipH,
                    [w](uint32_t d, uint32_t s, uint32_t) { return Blend<F>(d, s, w); });
    });
}

void TCustomDIBX::DrawAlphaMask(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                                bool flipH, bool flipV, const TCustomDIBX& mask, int32_t alpha)
{
    if (alpha <= 0) return;
    const uint32_t a = uint32_t(std::min(alpha, 255));
    TCopyGeometry g;
    if (!SameFormat(*this, source) || !IsMask(mask) ||
        !ClipCopy(*this, x, y, source, srcRect, &mask, flipH, flipV, g))
        return;
    if (KernelRows(*this, source, &mask, g, flipH, EDrawMode::Blend, a, false, 0)) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        // A full mask uses the alpha exactly, since 255 * 255 >> 8 would give 254. Otherwise,
        // alpha 128 over mask 200 gives (128 * 200) >> 8 = 100.
        Rows<F>(*this, source, &mask, g, flipH, [a](uint32_t d, uint32_t s, uint32_t m) {
            // A weight that rounds down to 0 leaves the pixel alone rather than darkening it.
            const uint32_t w = m == 255 ? a : (a * m) >> 8;
            const uint32_t b = Blend<F>(d, s, w);
            return w == 0 ? d : b;
        });
    });
}

void TCustomDIBX::DrawAdd(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool flipH,
                          bool flipV, int32_t alpha)
{
    if (alpha <= 0) return;
    const uint32_t w = uint32_t(std::min(alpha, 255));
    TCopyGeometry g;
    if (!SameFormat(*this, source) || !ClipCopy(*this, x, y, source, srcRect, nullptr, flipH, flipV, g))
        return;
    bool keyed;
    // Keying is on whenever the source has a transparent colour, because useKey is fixed to true.
    const uint32_t key = KeyOf(source, true, keyed);
    if (KernelRows(*this, source, nullptr, g, flipH, EDrawMode::Add, w, keyed, key)) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        // Alpha does not apply here: 200 plus 100 caps at 255, and key-coloured source values keep
        // the destination.
        if constexpr (F::Format == 8) {
            // Masks accumulate by raw addition.
            Rows<F>(*this, source, nullptr, g, flipH, [keyed, key](uint32_t d, uint32_t s, uint32_t) {
                const uint32_t sum = std::min<uint32_t>(d + s, 255);
                return keyed && s == key ? d : sum;
            });
        } else if (keyed)
            Rows<F>(*this, source, nullptr, g, flipH, [w, key](uint32_t d, uint32_t s, uint32_t) {
                // Other formats add through AddWeighted at weight w, keeping the destination
                // wherever the source matches the key.
                const uint32_t sum = AddWeighted<F>(d, s, w);
                return s == key ? d : sum;
            });
        else
            Rows<F>(*this, source, nullptr, g, flipH,
                    [w](uint32_t d, uint32_t s, uint32_t) { return AddWeighted<F>(d, s, w); });
    });
}

void TCustomDIBX::DrawAddMask(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                              bool flipH, bool flipV, const TCustomDIBX& mask, int32_t alpha)
{
    // No key applies here. The weight is (a * m) >> 8 with no full-mask case, so alpha 255 over
    // mask 255 gives 254.
    if (alpha <= 0) return;
    const uint32_t a = uint32_t(std::min(alpha, 255));
    TCopyGeometry g;
    if (!SameFormat(*this, source) || !IsMask(mask) ||
        !ClipCopy(*this, x, y, source, srcRect, &mask, flipH, flipV, g))
        return;
    if (KernelRows(*this, source, &mask, g, flipH, EDrawMode::Add, a, false, 0)) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        Rows<F>(*this, source, &mask, g, flipH,
                [a](uint32_t d, uint32_t s, uint32_t m) { return AddWeighted<F>(d, s, (a * m) >> 8); });
    });
}

void TCustomDIBX::DrawMaskColor(int32_t x, int32_t y, const TCustomDIBX& mask, const TRect& srcRect,
                                bool flipH, bool flipV, uint32_t value, int32_t alpha)
{
    // The mask is the only surface read, and it supplies per-pixel coverage of the solid colour
    // value. ClipCopy therefore gets it as the source, with no separate mask.
    if (alpha <= 0 || !IsMask(mask)) return;
    const uint32_t a = uint32_t(std::min(alpha, 255));
    TCopyGeometry g;
    // The mask plays the source: its own geometry bounds the read.
    if (!ClipCopy(*this, x, y, mask, srcRect, nullptr, flipH, flipV, g)) return;
    const int32_t format = PixelFormat();
    // Unmirrored 32-, 15- and 16-bit rows use the mask kernels; mirrored rows and other formats
    // take the per-pixel loop below.
    if ((format == 32 || format == 15 || format == 16) && !flipH) {
        // The 16-bit kernel reads a source row, so the colour, cut to its low 16 bits, is repeated
        // across the row's width. The 32-bit path needs no such row.
        const std::vector<uint16_t> solid16(format == 32 ? 0 : size_t(g.Width), uint16_t(value));
        for (int32_t r = 0; r < g.Height; ++r) {
            uint8_t* d = Lock(g.DestX, g.DestY + r);
            const uint8_t* m = mask.Lock(g.SrcX, g.SrcY + r * g.SrcStepY);
            if (!d || !m) return;
            if (format == 32) {
                uint32_t* row = reinterpret_cast<uint32_t*>(d);
                // Only the colour's low 24 bits are passed on, with the top byte cleared.
                MaskRowSolid32(row, value & 0x00FFFFFF, m, g.Width, EMaskRule::Coverage, a);
            } else {
                uint16_t* row = reinterpret_cast<uint16_t*>(d);
                // The destination row serves as both the output and the first input.
                MaskRow16(format, row, row, solid16.data(), m, g.Width, EMaskRule::Coverage, a);
            }
        }
        return;
    }
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        auto op = [a, value](uint32_t d, uint32_t m) {
            // The mask alone sets the weight at full alpha, the alpha alone sets it under a full
            // mask, and otherwise the weight is (a * m) >> 8. A weight of zero leaves the pixel
            // unchanged.
            const uint32_t w = a == 255 ? m : m == 255 ? a : (a * m) >> 8;
            const uint32_t b = Blend<F>(d, value, w);
            return w == 0 ? d : b;
        };
        for (int32_t r = 0; r < g.Height; ++r) {
            uint8_t* d = Lock(g.DestX, g.DestY + r);
            const uint8_t* m = mask.Lock(g.SrcX, g.SrcY + r * g.SrcStepY);
            if (!d || !m) return;
            // Mirrored reads step left from the walk's first mask column.
            if (flipH)
                for (int32_t i = 0; i < g.Width; ++i)
                    F::Store(d, i, op(F::Load(d, i), m[-i]));
            else
                for (int32_t i = 0; i < g.Width; ++i)
                    F::Store(d, i, op(F::Load(d, i), m[i]));
        }
    });
}

} // namespace ruko
