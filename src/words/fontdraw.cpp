// DrawGlyph: a cached glyph with its outline, shadow and bars onto a colour surface and the 8-bit
// coverage mask beside it, step by step (glyphpainter.h) or copied from its composed look
// (glyphcomposed.h).
#include "words/glyphcomposed.h"
#include "words/glyphpainter.h"

#include <algorithm>
#include <functional>

namespace ruko {

using namespace glyphdraw;

namespace {

// `beforeWriting`, when given, is told where the drawing writes before it does.
TRect DrawGlyphWith(bool reference, TGlyphWrites writes, const TFontPixel& glyph, TCustomDIBX& colour,
                    TCustomDIBX& mask, bool opaque, const TRect& cell, uint32_t textColour,
                    uint32_t borderColour, uint32_t shadowColour, int32_t border, int32_t shadow,
                    bool leftOpen, bool rightOpen,
                    const std::function<void(const TRect&)>* beforeWriting = nullptr)
{
    // Each surface asked once: this runs for every character of a page.
    if (mask.PixelFormat() != 8 || glyph.Bitmap.PixelFormat() != 8) return TRect();
    const TRect maskBounds = mask.BoundsRect();
    if (maskBounds.IsEmpty()) return TRect();
    uint8_t* maskBits = mask.Lock(0, 0);
    if (!maskBits) return TRect();
    // Inside the colour surface too, so that one is not empty either.
    const TRect clip = IntersectRect(colour.EffectiveClip(), maskBounds);
    if (clip.IsEmpty()) return TRect();
    const int32_t b = std::clamp(border, 0, MaxDecoration), s = std::clamp(shadow, 0, MaxDecoration);
    if (writes == TGlyphWrites::Colour && (b > 0 || s > 0)) return TRect();
    uint8_t* colourBits = writes == TGlyphWrites::Mask ? nullptr : colour.Lock(0, 0);
    const int32_t format = colour.PixelFormat();
    // Other formats keep their colours; the mask is still composed.
    if (format != 15 && format != 16 && format != 32) colourBits = nullptr;
    auto draw = [&](TGlyphWrites part) {
        auto in = [&](auto pixels) {
            TPainter<decltype(pixels)> painter(colourBits, colour.Pitch(), maskBits, mask.Pitch(), clip,
                                               reference, part);
            DrawIn(painter, glyph, opaque, cell, textColour, borderColour, shadowColour, b, s, leftOpen,
                   rightOpen);
            return painter.Touched();
        };
        return format == 15 ? in(F15{}) : format == 16 ? in(F16{}) : in(F32{});
    };
    if (!reference && !opaque && (b > 0 || s > 0) && colourBits && format == 32 &&
        (writes == TGlyphWrites::Both || writes == TGlyphWrites::None)) {
        if (const TGlyphComposed* composed =
                Composed(glyph, cell, textColour, borderColour, shadowColour, b, s, leftOpen, rightOpen)) {
            const TRect touched = ComposedTouched(*composed, clip, cell);
            if (writes == TGlyphWrites::None) return touched;
            if (beforeWriting) (*beforeWriting)(touched);
            if (CopyComposed(*composed, reinterpret_cast<uint32_t*>(colourBits), colour.Pitch(), maskBits,
                             mask.Pitch(), clip, cell))
                return touched;
            return draw(writes);
        }
    }
    if (beforeWriting) (*beforeWriting)(draw(TGlyphWrites::None));
    return draw(writes);
}

} // namespace

TRect TFontPixelManager::DrawGlyph(const TFontPixel& glyph, TCustomDIBX& colour, TCustomDIBX& mask,
                                   bool opaque, const TRect& cell, uint32_t textColour, uint32_t borderColour,
                                   uint32_t shadowColour, int32_t border, int32_t shadow, bool leftOpen,
                                   bool rightOpen)
{
    return DrawGlyphWith(false, TGlyphWrites::Both, glyph, colour, mask, opaque, cell, textColour,
                         borderColour, shadowColour, border, shadow, leftOpen, rightOpen);
}

TRect TFontPixelManager::DrawGlyphPart(TGlyphWrites writes, const TFontPixel& glyph, TCustomDIBX& colour,
                                       TCustomDIBX& mask, const TRect& cell, uint32_t textColour,
                                       uint32_t borderColour, uint32_t shadowColour, int32_t border,
                                       int32_t shadow, bool leftOpen, bool rightOpen)
{
    return DrawGlyphWith(false, writes, glyph, colour, mask, false, cell, textColour, borderColour,
                         shadowColour, border, shadow, leftOpen, rightOpen);
}

TRect TFontPixelManager::DrawGlyphAfter(const std::function<void(const TRect&)>& beforeWriting,
                                        const TFontPixel& glyph, TCustomDIBX& colour, TCustomDIBX& mask,
                                        const TRect& cell, uint32_t textColour, uint32_t borderColour,
                                        uint32_t shadowColour, int32_t border, int32_t shadow, bool leftOpen,
                                        bool rightOpen)
{
    return DrawGlyphWith(false, TGlyphWrites::Both, glyph, colour, mask, false, cell, textColour,
                         borderColour, shadowColour, border, shadow, leftOpen, rightOpen, &beforeWriting);
}

TRect TFontPixelManager::DrawGlyphMask(const TFontPixel& glyph, uint8_t* maskBits, intptr_t maskPitch,
                                       const TRect& clip, const TRect& cell)
{
    // The plain glyphs of a page come here one by one: the surfaces were asked once for all.
    const TDIBSurface& bitmap = glyph.Bitmap.Surface();
    if (bitmap.Format != 8 || clip.IsEmpty()) return TRect();
    const int32_t x0 = int32_t(std::clamp<int64_t>(
        int64_t(cell.Left) + glyph.LeftBearing + CentringShift(glyph, cell), INT32_MIN / 2, INT32_MAX / 2));
    const int32_t y0 =
        int32_t(std::clamp<int64_t>(int64_t(cell.Top) + glyph.TopOffset, INT32_MIN / 2, INT32_MAX / 2));
    TRect touched;
    const int64_t left = std::max<int64_t>(x0, clip.Left), top = std::max<int64_t>(y0, clip.Top);
    const int64_t right = std::min<int64_t>(int64_t(x0) + bitmap.Width, clip.Right);
    const int64_t bottom = std::min<int64_t>(int64_t(y0) + bitmap.Height, clip.Bottom);
    if (left < right && top < bottom) {
        touched = TRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
        const uint8_t* c = bitmap.Bits.data() + (top - y0) * intptr_t(bitmap.Pitch) + (left - x0);
        uint8_t* m = maskBits + top * maskPitch + left;
        const size_t n = size_t(right - left);
        // Each branch compiles MaxRow knowing the width's range, so its choice of loop is made
        // once for all rows instead of on each.
        auto rows = [&](auto row) {
            for (int64_t y = top; y < bottom; ++y, c += bitmap.Pitch, m += maskPitch)
                row(m, c);
        };
        if (n >= 16)
            rows([n](uint8_t* to, const uint8_t* from) { MaxRow(to, from, n); });
        else if (n >= 8)
            rows([n](uint8_t* to, const uint8_t* from) { MaxRow(to, from, n); });
        else
            rows([n](uint8_t* to, const uint8_t* from) { MaxRow(to, from, n); });
    }
    // Underline and strike-through: mask 255 across the cell.
    auto bar = [&](int64_t barTop, int64_t barBottom) {
        const int64_t l = std::max<int64_t>(cell.Left, clip.Left), t = std::max<int64_t>(barTop, clip.Top);
        const int64_t r = std::min<int64_t>(cell.Right, clip.Right),
                      b = std::min<int64_t>(barBottom, clip.Bottom);
        if (l >= r || t >= b) return;
        touched = UnionRect(touched, TRect(int32_t(l), int32_t(t), int32_t(r), int32_t(b)));
        for (int64_t y = t; y < b; ++y)
            std::memset(maskBits + y * maskPitch + l, 255, size_t(r - l));
    };
    if (glyph.UnderlineSize > 0) bar(int64_t(cell.Bottom) - glyph.UnderlineSize, cell.Bottom);
    if (glyph.StrikeSize > 0) {
        const int64_t strikeTop = int64_t(cell.Top) + glyph.StrikePosition;
        bar(strikeTop, strikeTop + glyph.StrikeSize);
    }
    return touched;
}

TRect DrawGlyphByStamps(const TFontPixel& glyph, TCustomDIBX& colour, TCustomDIBX& mask, bool opaque,
                        const TRect& cell, uint32_t textColour, uint32_t borderColour, uint32_t shadowColour,
                        int32_t border, int32_t shadow, bool leftOpen, bool rightOpen)
{
    return DrawGlyphWith(true, TGlyphWrites::Both, glyph, colour, mask, opaque, cell, textColour,
                         borderColour, shadowColour, border, shadow, leftOpen, rightOpen);
}

} // namespace ruko
