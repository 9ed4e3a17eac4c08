// The wave proxy: forwards drawing to its target, shifting each destination row by its offset.
#include "graphics/dibsfc.h"

namespace ruko {

// Keeps a pointer to the target, not a copy, and every drawing call below dereferences it, so the
// target must stay alive for as long as this proxy is used.
TDIBXWave::TDIBXWave(TCustomDIBX& target) : WaveTarget(&target) {}

// Only the height is used. It sets one offset per row, all starting at zero. A negative height
// leaves the table empty, so every row is skipped and nothing draws. The clip is reset to a
// default rectangle.
void TDIBXWave::SetSize(int32_t, int32_t height, int32_t)
{
    Offsets.assign(size_t(std::max(height, 0)), 0);
    ClipRect = TRect();
}

// Splits the rows from top to bottom into bands of consecutive rows that share one offset, and
// calls draw once per band with that offset while the target's clip is narrowed to the band's
// rows. Each callback draws the whole primitive shifted by dx, and the narrowed clip keeps only
// the band's rows of it. For example, with Origin 10 and Offsets {0,0,3,3,3,1}, rows 10 to 16 give
// three calls: rows 10-11 with dx 0, rows 12-14 with dx 3 and row 15 with dx 1.
template <class DrawBand> void TDIBXWave::ForEachBand(int64_t top, int64_t bottom, DrawBand&& draw)
{
    // The band clip is where the proxy's own clip and the target's clip overlap; if they share
    // nothing, draw is never called.
    const TRect clip = EffectiveClip();
    TCustomDIBX& target = *WaveTarget;
    const TRect targetClip = IntersectRect(target.EffectiveClip(), clip);
    if (targetClip.IsEmpty()) return;
    // The limits are 64-bit because callers pass y plus a height, which can leave the int32 range.
    // Clamping them to the clip brings them back in range before the int32 casts below.
    const int64_t first = std::max<int64_t>(top, targetClip.Top),
                  last = std::min<int64_t>(bottom, targetClip.Bottom);
    const int64_t count = int64_t(Offsets.size());
    // The target's clip is overwritten for each band, so the caller's clip is saved here and put
    // back once the loop ends.
    const TRect saved = target.ClipRect;
    for (int64_t row = first; row < last;) {
        // Offsets is indexed from Origin. Rows before it or past the table's end have no offset
        // and are stepped over one at a time without being drawn.
        const int64_t index = row - Origin;
        if (index < 0 || index >= count) {
            ++row;
            continue;
        }
        const int32_t offset = Offsets[size_t(index)];
        int64_t end = row + 1;
        // The band grows while the next row is still inside the limits and the table and carries
        // the same offset.
        while (end < last && end - Origin < count && Offsets[size_t(end - Origin)] == offset)
            ++end;
        // The columns come from the combined clip and are not shifted, so the shifted drawing is
        // still cut at the clip's left and right edges. The int32 casts hold because row and end
        // lie inside the clip.
        target.ClipRect = TRect(targetClip.Left, int32_t(row), targetClip.Right, int32_t(end));
        draw(offset);
        row = end;
    }
    target.ClipRect = saved;
}

// Reads the target pixel that this row's offset moves onto (x, y). With an offset of 4, reading x
// 10 returns the target's pixel at x 14. Rows without an offset read as 0.
uint32_t TDIBXWave::GetPixel(int32_t x, int32_t y) const
{
    const int64_t index = int64_t(y) - Origin;
    if (index < 0 || index >= int64_t(Offsets.size())) return 0;
    return WaveTarget->GetPixel(x + Offsets[size_t(index)], y);
}

// Writes with the same shift as GetPixel; a write to a row without an offset is dropped silently.
void TDIBXWave::SetPixel(int32_t x, int32_t y, uint32_t value)
{
    const int64_t index = int64_t(y) - Origin;
    if (index < 0 || index >= int64_t(Offsets.size())) return;
    WaveTarget->SetPixel(x + Offsets[size_t(index)], y, value);
}

namespace {

// Moves a rectangle sideways by dx and keeps its rows, so the band clip set by ForEachBand still
// selects the same rows.
TRect Shifted(const TRect& r, int32_t dx)
{
    return TRect(r.Left + dx, r.Top, r.Right + dx, r.Bottom);
}

} // namespace

// Goes through FillRect over this proxy's bounds, so the fill is banded and shifted like any other
// rectangle.
void TDIBXWave::Fill(uint32_t value)
{
    FillRect(BoundsRect(), value);
}

// Fills the whole shifted rectangle once per band, and the band clip keeps just that band's rows.
// A rectangle spanning three offsets therefore makes three target calls.
void TDIBXWave::FillRect(const TRect& rect, uint32_t value)
{
    ForEachBand(rect.Top, rect.Bottom, [&](int32_t dx) { WaveTarget->FillRect(Shifted(rect, dx), value); });
}

void TDIBXWave::FillRectAlpha(const TRect& rect, uint32_t value, int32_t alpha)
{
    ForEachBand(rect.Top, rect.Bottom,
                [&](int32_t dx) { WaveTarget->FillRectAlpha(Shifted(rect, dx), value, alpha); });
}

// Additive and subtractive fills band the same way; only the target call changes.
void TDIBXWave::FillRectAdd(const TRect& rect, uint32_t value)
{
    ForEachBand(rect.Top, rect.Bottom,
                [&](int32_t dx) { WaveTarget->FillRectAdd(Shifted(rect, dx), value); });
}

void TDIBXWave::FillRectSub(const TRect& rect, uint32_t value)
{
    ForEachBand(rect.Top, rect.Bottom,
                [&](int32_t dx) { WaveTarget->FillRectSub(Shifted(rect, dx), value); });
}

// Copies the whole source to the proxy's top-left corner through Draw, so the copy is banded and
// shifted; the key and both flips are off.
void TDIBXWave::Assign(const TCustomDIBX& source)
{
    Draw(0, 0, source, source.BoundsRect(), false, false, false);
}

// The rows covered run from y for the source rectangle's height, summed in 64 bits. Only the x
// origin is shifted; the source rectangle and flags pass through unchanged.
void TDIBXWave::Draw(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool useKey,
                     bool flipH, bool flipV)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(),
                [&](int32_t dx) { WaveTarget->Draw(x + dx, y, source, srcRect, useKey, flipH, flipV); });
}

// The masked, weighted, additive and palette draws below follow Draw: the rows run from y for
// srcRect's height, and x moves by the band's offset.
void TDIBXWave::DrawMask(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool flipH,
                         bool flipV, const TCustomDIBX& mask)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(),
                [&](int32_t dx) { WaveTarget->DrawMask(x + dx, y, source, srcRect, flipH, flipV, mask); });
}

void TDIBXWave::DrawAlpha(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool useKey,
                          bool flipH, bool flipV, int32_t alpha)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(), [&](int32_t dx) {
        WaveTarget->DrawAlpha(x + dx, y, source, srcRect, useKey, flipH, flipV, alpha);
    });
}

void TDIBXWave::DrawAlphaMask(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                              bool flipH, bool flipV, const TCustomDIBX& mask, int32_t alpha)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(), [&](int32_t dx) {
        WaveTarget->DrawAlphaMask(x + dx, y, source, srcRect, flipH, flipV, mask, alpha);
    });
}

void TDIBXWave::DrawAdd(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool flipH,
                        bool flipV, int32_t alpha)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(),
                [&](int32_t dx) { WaveTarget->DrawAdd(x + dx, y, source, srcRect, flipH, flipV, alpha); });
}

void TDIBXWave::DrawAddMask(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect, bool flipH,
                            bool flipV, const TCustomDIBX& mask, int32_t alpha)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(), [&](int32_t dx) {
        WaveTarget->DrawAddMask(x + dx, y, source, srcRect, flipH, flipV, mask, alpha);
    });
}

void TDIBXWave::DrawMaskColor(int32_t x, int32_t y, const TCustomDIBX& mask, const TRect& srcRect, bool flipH,
                              bool flipV, uint32_t value, int32_t alpha)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(), [&](int32_t dx) {
        WaveTarget->DrawMaskColor(x + dx, y, mask, srcRect, flipH, flipV, value, alpha);
    });
}

// The table is passed on as given; the proxy itself never reads it.
void TDIBXWave::DrawPalette(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                            int32_t minIndex, bool flipH, bool flipV, int32_t alpha, const uint32_t* table)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(), [&](int32_t dx) {
        WaveTarget->DrawPalette(x + dx, y, source, srcRect, minIndex, flipH, flipV, alpha, table);
    });
}

void TDIBXWave::DrawPalette4(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                             bool flipH, bool flipV, int32_t alpha, const uint32_t* table)
{
    ForEachBand(y, int64_t(y) + srcRect.Height(), [&](int32_t dx) {
        WaveTarget->DrawPalette4(x + dx, y, source, srcRect, flipH, flipV, alpha, table);
    });
}

// Stretched draws band over the destination rectangle's rows, because the output height comes from
// destRect rather than from srcRect; the whole rectangle is shifted.
void TDIBXWave::StretchDraw(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                            bool useKey, bool flipH, bool flipV, int32_t alpha)
{
    ForEachBand(destRect.Top, destRect.Bottom, [&](int32_t dx) {
        WaveTarget->StretchDraw(Shifted(destRect, dx), source, srcRect, useKey, flipH, flipV, alpha);
    });
}

void TDIBXWave::StretchDrawMask(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                                const TCustomDIBX& mask, bool flipH, bool flipV, int32_t alpha)
{
    ForEachBand(destRect.Top, destRect.Bottom, [&](int32_t dx) {
        WaveTarget->StretchDrawMask(Shifted(destRect, dx), source, srcRect, mask, flipH, flipV, alpha);
    });
}

void TDIBXWave::StretchDrawAdd(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                               bool useKey, bool flipH, bool flipV, int32_t alpha)
{
    ForEachBand(destRect.Top, destRect.Bottom, [&](int32_t dx) {
        WaveTarget->StretchDrawAdd(Shifted(destRect, dx), source, srcRect, useKey, flipH, flipV, alpha);
    });
}

void TDIBXWave::StretchDrawAddMask(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                                   const TCustomDIBX& mask, bool flipH, bool flipV, int32_t alpha)
{
    ForEachBand(destRect.Top, destRect.Bottom, [&](int32_t dx) {
        WaveTarget->StretchDrawAddMask(Shifted(destRect, dx), source, srcRect, mask, flipH, flipV, alpha);
    });
}

void TDIBXWave::StretchDrawPalette(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                                   int32_t minIndex, bool flipH, bool flipV, int32_t alpha,
                                   const uint32_t* table)
{
    ForEachBand(destRect.Top, destRect.Bottom, [&](int32_t dx) {
        WaveTarget->StretchDrawPalette(Shifted(destRect, dx), source, srcRect, minIndex, flipH, flipV, alpha,
                                       table);
    });
}

// RotatedBounds gives the rows the rotated, zoomed image covers, which can differ from srcRect's
// height. Bands span those rows, and only x is shifted.
void TDIBXWave::RotateDraw(int32_t x, int32_t y, double zoomX, double zoomY, const TCustomDIBX& source,
                           const TRect& srcRect, int32_t pivotX, int32_t pivotY, double angle, bool useKey,
                           bool flipH, bool flipV, int32_t alpha)
{
    const TRect box = RotatedBounds(x, y, zoomX, zoomY, srcRect, pivotX, pivotY, angle, flipH, flipV);
    ForEachBand(box.Top, box.Bottom, [&](int32_t dx) {
        WaveTarget->RotateDraw(x + dx, y, zoomX, zoomY, source, srcRect, pivotX, pivotY, angle, useKey, flipH,
                               flipV, alpha);
    });
}

// Uses the same row span as RotateDraw, with the mask passed on.
void TDIBXWave::RotateDrawMask(int32_t x, int32_t y, double zoomX, double zoomY, const TCustomDIBX& source,
                               const TRect& srcRect, int32_t pivotX, int32_t pivotY, double angle,
                               const TCustomDIBX& mask, bool flipH, bool flipV, int32_t alpha)
{
    const TRect box = RotatedBounds(x, y, zoomX, zoomY, srcRect, pivotX, pivotY, angle, flipH, flipV);
    ForEachBand(box.Top, box.Bottom, [&](int32_t dx) {
        WaveTarget->RotateDrawMask(x + dx, y, zoomX, zoomY, source, srcRect, pivotX, pivotY, angle, mask,
                                   flipH, flipV, alpha);
    });
}

// A factor of zero would divide by zero below, and negative factors are refused as well; either
// way the call does nothing. Otherwise the span is srcRect's height divided by factor, so a 32-row
// glyph with factor 4 covers 8 rows.
void TDIBXWave::DrawMonoGlyph(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                              uint32_t value, bool flipH, bool flipV, int32_t alpha, int32_t factor)
{
    if (factor <= 0) return;
    ForEachBand(y, int64_t(y) + srcRect.Height() / factor, [&](int32_t dx) {
        WaveTarget->DrawMonoGlyph(x + dx, y, source, srcRect, value, flipH, flipV, alpha, factor);
    });
}

void TDIBXWave::DrawGlyph4(int32_t x, int32_t y, const TCustomDIBX& source, const TRect& srcRect,
                           uint32_t value1, uint32_t value2, uint32_t value3, bool flipH, bool flipV,
                           int32_t alpha, int32_t factor)
{
    // Uses the same factor rule and row span as DrawMonoGlyph.
    if (factor <= 0) return;
    ForEachBand(y, int64_t(y) + srcRect.Height() / factor, [&](int32_t dx) {
        WaveTarget->DrawGlyph4(x + dx, y, source, srcRect, value1, value2, value3, flipH, flipV, alpha,
                               factor);
    });
}

// Tiled fills band over the rectangle's rows and shift the rectangle, while offsetX and offsetY
// pass through unchanged.
void TDIBXWave::TileFill(const TRect& rect, const TCustomDIBX& pattern, int32_t offsetX, int32_t offsetY,
                         bool flipH, bool flipV)
{
    ForEachBand(rect.Top, rect.Bottom, [&](int32_t dx) {
        WaveTarget->TileFill(Shifted(rect, dx), pattern, offsetX, offsetY, flipH, flipV);
    });
}

void TDIBXWave::TileFillZoom(const TRect& rect, const TCustomDIBX& pattern, double zoomX, double zoomY,
                             int32_t offsetX, int32_t offsetY, bool useKey, bool flipH, bool flipV,
                             int32_t alpha)
{
    ForEachBand(rect.Top, rect.Bottom, [&](int32_t dx) {
        WaveTarget->TileFillZoom(Shifted(rect, dx), pattern, zoomX, zoomY, offsetX, offsetY, useKey, flipH,
                                 flipV, alpha);
    });
}

void TDIBXWave::TileFillZoomMask(const TRect& rect, const TCustomDIBX& pattern, double zoomX, double zoomY,
                                 int32_t offsetX, int32_t offsetY, const TCustomDIBX& mask, bool flipH,
                                 bool flipV, int32_t alpha)
{
    ForEachBand(rect.Top, rect.Bottom, [&](int32_t dx) {
        WaveTarget->TileFillZoomMask(Shifted(rect, dx), pattern, zoomX, zoomY, offsetX, offsetY, mask, flipH,
                                     flipV, alpha);
    });
}

} // namespace ruko
