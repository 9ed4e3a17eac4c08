/*
 * Defers the colour pass of glyphs drawn without border or shadow. Draw writes their mask at once
 * and records each one as owed; Pay writes the colours later for an area, when Settle asks or when
 * a bordered glyph is about to draw over them. Owed glyphs are grouped into runs, and each closed
 * run is linked into every 32 × 32 tile its box covers, so Collect finds the owed glyphs in an
 * area without scanning all of them. Use fixes the target; a different surface, size or mask
 * forgets everything owed. HeldBy marks the glyphs this canvas keeps alive.
 */
#include "words/glyphcanvas.h"

#include <algorithm>

namespace ruko {

namespace {

constexpr int32_t TileShift = 5; // 32 × 32 pixels: a glyph of a usual size meets one to four
// A document whose glyphs are drawn again and again (a link hovered for hours) pays everything
// past this and starts afresh.
constexpr size_t MaxOwed = size_t(1) << 16;
// Glyphs drawn one after another within this box are indexed together, as one run: a row of text
// is indexed a few characters at a time instead of one.
constexpr int32_t MaxRunWidth = 128, MaxRunHeight = 64;

bool Meets(const TRect& a, const TRect& b)
{
    // Edges are half-open, so boxes that only touch do not meet. Example: Left/Right 0..10 and
    // 10..20 give false.
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

} // namespace

void TGlyphCanvas::Use(const TCustomDIBX& colour, TCustomDIBX& mask)
{
    const TRect bounds = colour.BoundsRect();
    // A mask of another size has other pixels: aimed again, as after Forget.
    if (&colour == colour_ && &mask == mask_ && bounds == bounds_ && mask.Width() == maskWidth_ &&
        mask.Height() == maskHeight_) {
        // Same surfaces and sizes: the owed list stays, and the canvas is aimed again only if
        // Forget has cleared it.
        if (!aimed_) Aim(colour, mask);
        return;
    }
    Forget();
    colour_ = &colour;
    mask_ = &mask;
    bounds_ = bounds;
    // The grid covers 0..Right. Example: Right 640 gives 20 + 1 = 21 columns; Tiles clamps to the
    // last one.
    columns_ = (std::max(bounds.Right, 0) >> TileShift) + 1;
    rows_ = (std::max(bounds.Bottom, 0) >> TileShift) + 1;
    heads_.assign(size_t(columns_) * size_t(rows_), -1);
    Aim(colour, mask);
}

void TGlyphCanvas::Aim(const TCustomDIBX& colour, TCustomDIBX& mask)
{
    const TRect maskBounds = mask.BoundsRect();
    maskWidth_ = maskBounds.Right;
    maskHeight_ = maskBounds.Bottom;
    // The mask is written directly only when it is 8-bit and not empty. Otherwise maskBits_ is
    // null, and deferred draws write nothing and return an empty box.
    maskBits_ = mask.PixelFormat() == 8 && !maskBounds.IsEmpty() ? mask.Lock(0, 0) : nullptr;
    maskPitch_ = mask.Pitch();
    clip_ = IntersectRect(colour.EffectiveClip(), maskBounds);
    aimed_ = true;
}

void TGlyphCanvas::Forget()
{
    // Heads need resetting only when something is owed, since links are made only for owed glyphs.
    if (!owed_.empty()) std::fill(heads_.begin(), heads_.end(), -1);
    for (const TFontPixelRef& glyph : held_)
        if (glyph->HeldBy == this) glyph->HeldBy = nullptr;
    held_.clear();
    owed_.clear();
    runs_.clear();
    runOpen_ = false;
    links_.clear();
    pending_ = 0;
    aimed_ = false;
}

bool TGlyphCanvas::Tiles(const TRect& area, int32_t& left, int32_t& top, int32_t& right,
                         int32_t& bottom) const
{
    const TRect inside = IntersectRect(area, bounds_);
    if (inside.IsEmpty()) return false;
    left = inside.Left >> TileShift;
    top = inside.Top >> TileShift;
    // Clamping keeps an area touching the last partial tile inside the grid. Example: Right 640
    // gives (639 >> 5) = 19.
    right = std::min((inside.Right - 1) >> TileShift, columns_ - 1);
    bottom = std::min((inside.Bottom - 1) >> TileShift, rows_ - 1);
    return true;
}

void TGlyphCanvas::Owe(const TFontPixelRef& glyph, const TRect& cell, const TRect& box, uint32_t text)
{
    if (glyph->HeldBy != this) {
        // owed_ stores a raw pointer, so held_ keeps the glyph alive; the HeldBy mark keeps it
        // from being pushed again on every draw.
        held_.push_back(glyph);
        glyph->HeldBy = this;
    }
    const uint32_t at = uint32_t(owed_.size());
    owed_.push_back(TOwed{glyph.get(), cell, box, text, Pending});
    ++pending_;
    if (runOpen_) {
        TRun& run = runs_.back();
        const TRect joined = UnionRect(run.Box, box);
        // A run grows while the union stays within 128 × 64. Example: a run 120 wide plus a box
        // ending 16 further gives 136, which closes it, and this glyph starts a new run.
        if (joined.Right - joined.Left <= MaxRunWidth && joined.Bottom - joined.Top <= MaxRunHeight) {
            run.Box = joined;
            ++run.Count;
            return;
        }
        CloseRun();
    }
    runs_.push_back(TRun{at, 1, box});
    runOpen_ = true;
}

void TGlyphCanvas::CloseRun()
{
    // Links are made only when a run closes, which is why Pay closes the open run first, so that
    // it can be found.
    if (!runOpen_) return;
    runOpen_ = false;
    // Drawn boxes lie inside the surfaces: no clipping to the grid.
    const uint32_t run = uint32_t(runs_.size() - 1);
    const TRect& box = runs_[run].Box;
    const int32_t left = box.Left >> TileShift, top = box.Top >> TileShift;
    const int32_t right = (box.Right - 1) >> TileShift, bottom = (box.Bottom - 1) >> TileShift;
    for (int32_t ty = top; ty <= bottom; ++ty)
        for (int32_t tx = left; tx <= right; ++tx) {
            int32_t& head = heads_[size_t(ty) * size_t(columns_) + size_t(tx)];
            // Prepends the run to the tile's singly linked list; -1 ends the list.
            links_.push_back(TLink{run, head});
            head = int32_t(links_.size() - 1);
        }
}

void TGlyphCanvas::Collect(const TRect& area, uint32_t before)
{
    int32_t left, top, right, bottom;
    if (!Tiles(area, left, top, right, bottom)) return;
    for (int32_t ty = top; ty <= bottom; ++ty)
        for (int32_t tx = left; tx <= right; ++tx)
            for (int32_t at = heads_[size_t(ty) * size_t(columns_) + size_t(tx)]; at >= 0;
                 at = links_[size_t(at)].Next) {
                const TRun& run = runs_[links_[size_t(at)].Run];
                // Only runs begun before `before` are searched, and `end` cuts a run at `before`,
                // so only older glyphs are queued. The run box is tested first as the cheaper
                // check.
                if (run.First >= before || !Meets(run.Box, area)) continue;
                const uint32_t end = std::min(run.First + run.Count, before);
                for (uint32_t i = run.First; i < end; ++i) {
                    TOwed& owed = owed_[i];
                    // The Queued state keeps a glyph from being queued twice when its run lies in
                    // several tiles or is met by a later Collect.
                    if (owed.State != Pending || !Meets(owed.Box, area)) continue;
                    owed.State = Queued;
                    due_.push_back(i);
                }
            }
}

void TGlyphCanvas::Pay(TCustomDIBX& colour, TCustomDIBX& mask, const TRect& area)
{
    CloseRun();
    due_.clear();
    Collect(area, uint32_t(owed_.size()));
    // An older glyph under one paid now is paid first, or paying it later would cover this one.
    for (size_t k = 0; k < due_.size(); ++k)
        Collect(owed_[due_[k]].Box, due_[k]);
    // Sorting by owed index paints older glyphs first, keeping the order in which they were drawn.
    std::sort(due_.begin(), due_.end());
    for (const uint32_t i : due_) {
        TOwed& owed = owed_[i];
        // Colours only: the mask was written when the glyph was drawn.
        TFontPixelManager::DrawGlyphPart(TGlyphWrites::Colour, *owed.Glyph, colour, mask, owed.Cell,
                                         owed.Text, 0, 0, 0, 0, false, false);
        owed.State = Paid;
        --pending_;
    }
}

TRect TGlyphCanvas::Draw(const TFontPixelRef& glyph, TCustomDIBX& colour, TCustomDIBX& mask,
                         const TRect& cell, uint32_t textColour, uint32_t borderColour, uint32_t shadowColour,
                         int32_t border, int32_t shadow, bool leftOpen, bool rightOpen)
{
    Use(colour, mask);
    // Only glyphs without border and shadow defer, matching what a colour-only DrawGlyphPart can
    // draw.
    if (Defers && border <= 0 && shadow <= 0) {
        if (owed_.size() >= MaxOwed) {
            // Past the limit, everything owed is paid over the whole surface and then forgotten.
            Pay(colour, mask, bounds_);
            Forget();
        }
        const TRect box = maskBits_
                              ? TFontPixelManager::DrawGlyphMask(*glyph, maskBits_, maskPitch_, clip_, cell)
                              : TRect();
        if (!box.IsEmpty()) Owe(glyph, cell, box, textColour);
        return box;
    }
    // With nothing owed, there is nothing underneath to pay first.
    if (pending_ == 0)
        return TFontPixelManager::DrawGlyphPart(TGlyphWrites::Both, *glyph, colour, mask, cell, textColour,
                                                borderColour, shadowColour, border, shadow, leftOpen,
                                                rightOpen);
    // What it writes over is paid first.
    struct
    {
        TGlyphCanvas* Canvas;
        TCustomDIBX *Colour, *Mask;
    } on{this, &colour, &mask}; // one reference captured: the function holds it without allocating
    return TFontPixelManager::DrawGlyphAfter(
        [&on](const TRect& area) { on.Canvas->Pay(*on.Colour, *on.Mask, area); }, *glyph, colour, mask, cell,
        textColour, borderColour, shadowColour, border, shadow, leftOpen, rightOpen);
}

void TGlyphCanvas::Settle(TCustomDIBX& colour, TCustomDIBX& mask, const TRect& area)
{
    // Returning early skips Use when nothing is owed. After Use, pending_ is checked again,
    // because a change of surface forgets what was owed.
    if (pending_ == 0) return;
    Use(colour, mask);
    if (pending_ > 0) Pay(colour, mask, area);
}

} // namespace ruko
