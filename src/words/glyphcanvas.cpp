#include "words/glyphcanvas.h"

#include <algorithm>

namespace ruko {

namespace {

constexpr int32_t TileShift = 5; // 32 × 32 pixels: a glyph of a usual size meets one to four
// A document whose glyphs are drawn again and again (a link hovered for hours) pays everything
// past this and starts afresh.
constexpr size_t MaxOwed = size_t(1) << 16;

bool Meets(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

} // namespace

void TGlyphCanvas::Use(const TCustomDIBX& colour, TCustomDIBX& mask)
{
    const TRect bounds = colour.BoundsRect();
    if (&colour == colour_ && &mask == mask_ && bounds == bounds_) {
        if (!aimed_) Aim(colour, mask);
        return;
    }
    Forget();
    colour_ = &colour;
    mask_ = &mask;
    bounds_ = bounds;
    columns_ = (std::max(bounds.Right, 0) >> TileShift) + 1;
    rows_ = (std::max(bounds.Bottom, 0) >> TileShift) + 1;
    heads_.assign(size_t(columns_) * size_t(rows_), -1);
    Aim(colour, mask);
}

void TGlyphCanvas::Aim(const TCustomDIBX& colour, TCustomDIBX& mask)
{
    const TRect maskBounds = mask.BoundsRect();
    maskBits_ = mask.PixelFormat() == 8 && !maskBounds.IsEmpty() ? mask.Lock(0, 0) : nullptr;
    maskPitch_ = mask.Pitch();
    clip_ = IntersectRect(colour.EffectiveClip(), maskBounds);
    aimed_ = true;
}

void TGlyphCanvas::Forget()
{
    if (!owed_.empty()) std::fill(heads_.begin(), heads_.end(), -1);
    for (const TFontPixelRef& glyph : held_)
        if (glyph->HeldBy == this) glyph->HeldBy = nullptr;
    held_.clear();
    owed_.clear();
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
    right = std::min((inside.Right - 1) >> TileShift, columns_ - 1);
    bottom = std::min((inside.Bottom - 1) >> TileShift, rows_ - 1);
    return true;
}

void TGlyphCanvas::Index(uint32_t owed)
{
    // A drawn box lies inside the surfaces: no clipping to the grid.
    const TRect& box = owed_[owed].Box;
    const int32_t left = std::max(box.Left, 0) >> TileShift, top = std::max(box.Top, 0) >> TileShift;
    const int32_t right = std::min((box.Right - 1) >> TileShift, columns_ - 1);
    const int32_t bottom = std::min((box.Bottom - 1) >> TileShift, rows_ - 1);
    for (int32_t ty = top; ty <= bottom; ++ty)
        for (int32_t tx = left; tx <= right; ++tx) {
            int32_t& head = heads_[size_t(ty) * size_t(columns_) + size_t(tx)];
            links_.push_back(TLink{owed, head});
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
                const uint32_t i = links_[size_t(at)].Owed;
                TOwed& owed = owed_[i];
                if (i >= before || owed.State != Pending || !Meets(owed.Box, area)) continue;
                owed.State = Queued;
                due_.push_back(i);
            }
}

void TGlyphCanvas::Pay(TCustomDIBX& colour, TCustomDIBX& mask, const TRect& area)
{
    due_.clear();
    Collect(area, uint32_t(owed_.size()));
    // An older glyph under one paid now is paid first, or paying it later would cover this one.
    for (size_t k = 0; k < due_.size(); ++k)
        Collect(owed_[due_[k]].Box, due_[k]);
    std::sort(due_.begin(), due_.end());
    for (const uint32_t i : due_) {
        TOwed& owed = owed_[i];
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
    if (Defers && border <= 0 && shadow <= 0) {
        if (owed_.size() >= MaxOwed) {
            Pay(colour, mask, bounds_);
            Forget();
        }
        const TRect box = maskBits_
                              ? TFontPixelManager::DrawGlyphMask(*glyph, maskBits_, maskPitch_, clip_, cell)
                              : TRect();
        if (!box.IsEmpty()) {
            if (glyph->HeldBy != this) {
                held_.push_back(glyph);
                glyph->HeldBy = this;
            }
            owed_.push_back(TOwed{glyph.get(), cell, box, textColour, Pending});
            ++pending_;
            Index(uint32_t(owed_.size() - 1));
        }
        return box;
    }
    if (pending_ > 0)
        Pay(colour, mask,
            TFontPixelManager::DrawGlyphPart(TGlyphWrites::None, *glyph, colour, mask, cell, textColour,
                                             borderColour, shadowColour, border, shadow, leftOpen,
                                             rightOpen));
    return TFontPixelManager::DrawGlyphPart(TGlyphWrites::Both, *glyph, colour, mask, cell, textColour,
                                            borderColour, shadowColour, border, shadow, leftOpen, rightOpen);
}

void TGlyphCanvas::Settle(TCustomDIBX& colour, TCustomDIBX& mask, const TRect& area)
{
    if (pending_ == 0) return;
    Use(colour, mask);
    if (pending_ > 0) Pay(colour, mask, area);
}

} // namespace ruko
