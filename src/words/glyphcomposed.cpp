/*
 * Makes, finds and copies composed glyphs. Composed first measures a glyph's drawing with a
 * painter that has no pixels and only collects the box of each step. It then draws the glyph again
 * into the look's own zeroed mask and colour buffers over the union of those boxes. The result is
 * kept in one of the glyph's slots, and the slots are replaced in turn. ComposedTouched gives the
 * union of the step boxes for a cell and a clip. CopyComposed writes the stored pixels only after
 * checking that every destination mask byte it would write is still zero.
 */
#include "words/glyphcomposed.h"

namespace ruko::glyphdraw {

namespace {

// Composed glyphs larger than this are drawn step by step: they would hold much memory each.
constexpr int64_t MaxComposedArea = 48 * 48;
// Cells beyond this are drawn step by step, where placing the glyph clamps its position.
constexpr int32_t MaxComposedCell = 1 << 28;

} // namespace

// Returns a kept look as soon as one Fits. Otherwise it builds a new one, or gives null in three
// cases: the cell is inverted, an edge lies beyond MaxComposedCell, or the touched box holds more
// than MaxComposedArea pixels. For example, a 50×50 box (2500 > 2304) is not composed, and the
// caller draws it step by step.
const TGlyphComposed* Composed(const TFontPixel& glyph, const TRect& cell, uint32_t text,
                               uint32_t borderColour, uint32_t shadowColour, int32_t b, int32_t s,
                               bool leftOpen, bool rightOpen)
{
    // Refusing edges beyond ±2^28 keeps the cell width and height computed below well inside 32
    // bits.
    auto far = [](int32_t v) { return v < -MaxComposedCell || v > MaxComposedCell; };
    if (far(cell.Left) || far(cell.Top) || far(cell.Right) || far(cell.Bottom) || cell.Right < cell.Left ||
        cell.Bottom < cell.Top)
        return nullptr;
    // A slot may still be empty; the first look that matches every field and the glyph's bitmap is
    // returned.
    for (const std::shared_ptr<const TGlyphComposed>& kept : glyph.Composed)
        if (kept && kept->Fits(glyph, cell, text, borderColour, shadowColour, b, s, leftOpen, rightOpen))
            return kept.get();
    auto made = std::make_shared<TGlyphComposed>();
    made->Border = b;
    made->Shadow = s;
    made->Text = text;
    made->BorderColour = borderColour;
    made->ShadowColour = shadowColour;
    made->LeftOpen = leftOpen;
    made->RightOpen = rightOpen;
    made->CellWidth = cell.Right - cell.Left;
    made->CellHeight = cell.Bottom - cell.Top;
    made->Metrics = TGlyphComposed::MetricsOf(glyph);
    // The glyph is measured in a cell at the origin, so Steps and Box end up relative to the
    // cell's top left corner.
    const TRect own(0, 0, made->CellWidth, made->CellHeight);
    // A clip this wide keeps any step from being cut while measuring; half the range leaves room
    // for offsets added later.
    const TRect everywhere(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
    // Null surfaces with TGlyphWrites::None and Steps handed over: this pass only learns where
    // drawing would write, and Touched then gives the union.
    TPainter<F32> measure(nullptr, 0, nullptr, 0, everywhere, false, TGlyphWrites::None, &made->Steps);
    DrawIn(measure, glyph, false, own, text, borderColour, shadowColour, b, s, leftOpen, rightOpen);
    made->Box = measure.Touched();
    const int64_t width = made->Box.Right - made->Box.Left, height = made->Box.Bottom - made->Box.Top;
    // The product is taken in 64 bits, so a large box is refused rather than overflowing.
    if (width * height > MaxComposedArea) return nullptr;
    // Both buffers start at 0, the empty mask a composed glyph assumes. Mask stays 0 wherever
    // nothing is written, which CopyComposed relies on.
    made->Mask.assign(size_t(width * height), 0);
    made->Colours.assign(made->Mask.size(), 0);
    if (!made->Mask.empty()) {
        // Row pitches are the box width: 4 bytes per colour and 1 byte per mask pixel.
        TPainter<F32> painter(reinterpret_cast<uint8_t*>(made->Colours.data()), intptr_t(width) * 4,
                              made->Mask.data(), intptr_t(width),
                              TRect(0, 0, int32_t(width), int32_t(height)), false, TGlyphWrites::Both);
        // Moving the cell by −Box.Left, −Box.Top puts the box's corner at the buffers' origin. For
        // example, Box at (−2, −1) places the cell at (2, 1).
        const TRect shifted(-made->Box.Left, -made->Box.Top, made->CellWidth - made->Box.Left,
                            made->CellHeight - made->Box.Top);
        DrawIn(painter, glyph, false, shifted, text, borderColour, shadowColour, b, s, leftOpen, rightOpen);
    }
    // Records the bitmap the look was drawn from, so Fits refuses the look once the glyph's bitmap
    // is no longer the same.
    made->Coverage.Take(glyph.Bitmap);
    // ComposedNext names the slot to replace next and then moves on cyclically, so the oldest look
    // is let go first.
    std::shared_ptr<const TGlyphComposed>& slot = glyph.Composed[glyph.ComposedNext];
    glyph.ComposedNext = uint8_t((glyph.ComposedNext + 1) % std::size(glyph.Composed));
    slot = std::move(made);
    return slot.get();
}

// Unions each step box, offset to the cell and clipped, rather than the clipped Box. The result is
// then what step-by-step drawing reports, even where the steps leave gaps.
TRect ComposedTouched(const TGlyphComposed& composed, const TRect& clip, const TRect& cell)
{
    TRect touched;
    for (const TRect& step : composed.Steps) {
        const TRect r = IntersectRect(OffsetRect(step, cell.Left, cell.Top), clip);
        if (!r.IsEmpty()) touched = UnionRect(touched, r);
    }
    return touched;
}

// Works in two passes. The first refuses the whole copy when any pixel the glyph writes already
// has coverage, so a false return leaves both surfaces as they were. The second pass writes.
bool CopyComposed(const TGlyphComposed& composed, uint32_t* colourBits, intptr_t colourPitch,
                  uint8_t* maskBits, intptr_t maskPitch, const TRect& clip, const TRect& cell)
{
    const int32_t x = cell.Left, y = cell.Top;
    const TRect box = IntersectRect(OffsetRect(composed.Box, x, y), clip);
    // Clipped away entirely: there is nothing to write, and that counts as copied.
    if (box.IsEmpty()) return true;
    const size_t width = size_t(composed.Box.Right - composed.Box.Left), n = size_t(box.Right - box.Left);
    // The clipped box's top left pixel inside the stored Mask, whose rows are `width` bytes apart.
    const uint8_t* tile = composed.Mask.data() + size_t(box.Top - y - composed.Box.Top) * width +
                          size_t(box.Left - x - composed.Box.Left);
    uint8_t* firstRow = maskBits + box.Top * maskPitch + box.Left;
    const int32_t rows = box.Bottom - box.Top;
    for (int32_t row = 0; row < rows; ++row)
        if (AnyInBoth(tile + size_t(row) * width, firstRow + row * maskPitch, n)) return false;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* from = tile + size_t(row) * width;
        // Colours has Mask's layout, so the same offset from the buffer start finds each pixel's
        // colour.
        const uint32_t* colours = composed.Colours.data() + (from - composed.Mask.data());
        uint8_t* m = firstRow + row * maskPitch;
        uint32_t* c = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(colourBits) +
                                                  (box.Top + row) * colourPitch) +
                      box.Left;
#ifdef __SSE2__
        if (n >= 8) {
            const __m128i zero = _mm_setzero_si128();
            Rows8(n, m, c, [&](size_t i) {
                // The mask is 0 wherever the glyph writes: its own mask joins the rest.
                const __m128i written = Load8Bytes(from + i);
                // Holds 0xFF where the glyph writes nothing: the old colour stays there, and the
                // stored colour replaces it everywhere else.
                const __m128i kept = _mm_cmpeq_epi8(written, zero);
                const __m128i kept16 = _mm_unpacklo_epi8(kept, kept);
                const __m128i* old = reinterpret_cast<const __m128i*>(c + i);
                const __m128i* now = reinterpret_cast<const __m128i*>(colours + i);
                // ORing the masks gives the copied byte wherever the destination was 0, which the
                // first pass ensured for every pixel written.
                return TGroup8{
                    _mm_or_si128(written, Load8Bytes(m + i)),
                    Select(_mm_unpacklo_epi16(kept16, kept16), _mm_loadu_si128(old), _mm_loadu_si128(now)),
                    Select(_mm_unpackhi_epi16(kept16, kept16), _mm_loadu_si128(old + 1),
                           _mm_loadu_si128(now + 1))};
            });
            continue;
        }
#endif
        // Scalar rows and rows shorter than 8: only pixels the glyph covers are written.
        for (size_t i = 0; i < n; ++i)
            if (from[i]) {
                m[i] = from[i];
                c[i] = colours[i];
            }
    }
    return true;
}

} // namespace ruko::glyphdraw
