/*
 * Paints a picture repeated over the component at a pitch that may differ from the picture's size,
 * shifted by the scroll, with frames taken from a picture list or a motion. When the pitch equals
 * the picture size, painting goes to the surface's own tile fills. Any other pitch makes
 * PaintPicture clip to the visible part and PaintRepeated place each copy.
 */
#include "components/tile.h"

#include "base/numbers.h"
#include "components/baselist.h"
#include "graphics/bromcache.h"
#include "io/fields.h"

#include <cmath>

namespace ruko {

namespace {

// Ceiling of a / b for b > 0, because integer division truncates toward zero: 7, 3 gives 3; −7, 3
// gives −2.
int64_t CeilDiv(int64_t a, int64_t b) // b > 0
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// % keeps the sign of v: −5 with period 4 gives −1, then 3.
int64_t Wrap(int64_t v, int64_t period) // period > 0
{
    v %= period;
    return v < 0 ? v + period : v;
}

} // namespace

void TRukoTile::SetSource(const std::string& name)
{
    if (name == Source) return;
    Source = name;
    HideFrame();
    frames_.Clear();
    DetachMotion();
    Remaining = 0;
    if (HasExtension(name, ".brm")) {
        frames_.Load(Host().Pictures(), name);
    } else if (HasExtension(name, ".rmt")) {
        LoadMotion(name);
        if (Motion) {
            Motion->Step(*this, 0);
            Motion->Restart();
        }
    }
    if (frames_.Count() > 0) SetIndex(0);
}

void TRukoTile::SetScroll(int32_t x, int32_t y)
{
    if (x == ScrollX && y == ScrollY) return;
    ScrollX = x;
    ScrollY = y;
    Invalidate();
}

void TRukoTile::SetDistance(int32_t x, int32_t y)
{
    if (x == DistanceX && y == DistanceY) return;
    DistanceX = x;
    DistanceY = y;
    Invalidate();
}

// Example: width 64 with DistanceX 20 gives 64, because 20 is below 32; DistanceX 40 gives 40.
// Without a picture, any positive distance is used.
int32_t TRukoTile::PitchX() const
{
    const int32_t size = HasPicture ? Picture.Width() : 0;
    return DistanceX > 0 && DistanceX >= size / 2 ? DistanceX : size;
}

int32_t TRukoTile::PitchY() const
{
    const int32_t size = HasPicture ? Picture.Height() : 0;
    return DistanceY > 0 && DistanceY >= size / 2 ? DistanceY : size;
}

// Summed in 64 bits and clamped, with the parent's scroll taken off the parent's drawn left.
int32_t TRukoTile::GetDrawLeft() const
{
    int64_t r = int64_t{HasMotion() ? MotionX : Left} + PlusX;
    if (Parent) r += int64_t{Parent->GetDrawLeft()} - Parent->GetScrollX();
    return ClampToInt32(r);
}

int32_t TRukoTile::GetDrawTop() const
{
    int64_t r = int64_t{HasMotion() ? MotionY : Top} + PlusY;
    if (Parent) r += int64_t{Parent->GetDrawTop()} - Parent->GetScrollY();
    return ClampToInt32(r);
}

void TRukoTile::PaintPicture(TCustomDIBX& surface)
{
    const int32_t a = Alpha;
    if (!HasPicture || a <= 0 || Width <= 0 || Height <= 0 || !ZoomValid() || Picture.IsEmpty()) return;
    const int32_t pw = Picture.Width(), ph = Picture.Height();
    const TRect rect = GetDrawRect();
    const TCustomDIBX* m = EffectiveMask();
    const bool key = Picture.TransparentColor >= 0;
    const bool unit = ZoomX == 1 && ZoomY == 1;
    const double zx = double(ZoomX), zy = double(ZoomY);
    // A pitch equal to the picture size tiles without gaps. The plain fill needs unit zoom, no
    // colour key, no mask and full alpha.
    if (PitchX() == pw && PitchY() == ph) {
        if (unit && !key && !m && a == 255)
            surface.TileFill(rect, Picture, ScrollX, ScrollY, FlipH, FlipV);
        else if (m)
            surface.TileFillZoomMask(rect, Picture, zx, zy, ScrollX, ScrollY, *m, FlipH, FlipV, a);
        else
            surface.TileFillZoom(rect, Picture, zx, zy, ScrollX, ScrollY, key, FlipH, FlipV, a);
        return;
    }
    // The clip is narrowed on the shared surface for the copies and restored afterwards.
    const TRect area = IntersectRect(rect, surface.EffectiveClip());
    if (area.IsEmpty()) return;
    const TRect saved = surface.ClipRect;
    surface.ClipRect = area;
    // When zoomed or without a rect list, the whole picture repeats, stretched when zoomed.
    // Otherwise each listed rectangle repeats at its own place, mirrored by flips: in a picture
    // 100 wide, rectangle 10..30 with FlipH is placed at 70.
    if (RectList.empty() || !unit) {
        PaintRepeated(surface, area, Picture.BoundsRect(), 0, 0, !unit);
    } else {
        for (const TRect& r : RectList)
            PaintRepeated(surface, area, r, FlipH ? pw - r.Right : r.Left, FlipV ? ph - r.Bottom : r.Top,
                          false);
    }
    surface.ClipRect = saved;
}

void TRukoTile::PaintRepeated(TCustomDIBX& surface, const TRect& area, const TRect& part, int32_t placeX,
                              int32_t placeY, bool stretched) const
{
    if (part.IsEmpty()) return;
    const TRect rect = GetDrawRect();
    int64_t pitchX = PitchX(), pitchY = PitchY();
    int64_t w = part.Width(), h = part.Height();
    // Rounded and held within 1..MaxComponentSize, so the loops always advance.
    if (stretched) {
        auto zoomed = [](int64_t v, Extended zoom) {
            return int64_t(SaturateToInt32(std::nearbyint(Extended(v) * zoom), 1, MaxComponentSize));
        };
        pitchX = zoomed(pitchX, ZoomX);
        pitchY = zoomed(pitchY, ZoomY);
        w = zoomed(w, ZoomX);
        h = zoomed(h, ZoomY);
    }
    if (pitchX <= 0 || pitchY <= 0) return;
    // The scroll is reduced to one pitch: ScrollX 70 with pitch 64 wraps to 6, so copies start at
    // −6 from the rectangle.
    const int64_t baseX = int64_t{rect.Left} + placeX - Wrap(ScrollX, pitchX);
    const int64_t baseY = int64_t{rect.Top} + placeY - Wrap(ScrollY, pitchY);
    // Only the positions whose copy reaches into the visible area.
    const int64_t i0 = std::max<int64_t>(0, CeilDiv(int64_t{area.Left} - w + 1 - baseX, pitchX));
    const int64_t j0 = std::max<int64_t>(0, CeilDiv(int64_t{area.Top} - h + 1 - baseY, pitchY));
    for (int64_t y = baseY + j0 * pitchY; y < area.Bottom; y += pitchY)
        for (int64_t x = baseX + i0 * pitchX; x < area.Right; x += pitchX) {
            if (stretched)
                StretchOnce(surface, TRect(int32_t(x), int32_t(y), ClampToInt32(x + w), ClampToInt32(y + h)));
            else
                DrawOnce(surface, int32_t(x), int32_t(y), part);
        }
}

std::unique_ptr<TRukoControl> TRukoTile::MakeAfterImage()
{
    return std::make_unique<TRukoBlurTile>(Owner, *this);
}

// Repeat can be read here, but SetOwn has no case for it.
bool TRukoTile::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_REPEAT:
        return t.SetFlag(Repeat()), true;
    case PR_SCROLLX:
        return t.SetInt(ScrollX), true;
    case PR_SCROLLY:
        return t.SetInt(ScrollY), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_DISTANCEX:
        return t.SetInt(DistanceX), true;
    case PR_DISTANCEY:
        return t.SetInt(DistanceY), true;
    default:
        return TRukoCustomImages::GetOwn(id, t);
    }
}

// Each axis goes through the setter, which keeps the other axis and repaints only on change.
bool TRukoTile::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_SCROLLX:
        return SetScroll(CoordFromScript(v), ScrollY), true;
    case PR_SCROLLY:
        return SetScroll(ScrollX, CoordFromScript(v)), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_DISTANCEX:
        return SetDistance(CoordFromScript(v), DistanceY), true;
    case PR_DISTANCEY:
        return SetDistance(DistanceX, CoordFromScript(v)), true;
    default:
        return TRukoCustomImages::SetOwn(id, v);
    }
}

void TRukoTile::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
    CustomImageSave(s);
    CustomImagesSave(s);
    WriteInt(s, ScrollX);
    WriteInt(s, ScrollY);
    WriteStr(s, Source);
    WriteStr(s, IdleCommand);
    WriteInt(s, DistanceX);
    WriteInt(s, DistanceY);
}

// The source is applied after all the reads. SetSource selects frame 0, so RestoreFrame then
// brings back loadedIndex_ and loadedRemaining_.
void TRukoTile::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    CustomImageLoad(s, version);
    CustomImagesLoad(s, version);
    ScrollX = ReadInt(s);
    ScrollY = ReadInt(s);
    std::string source = ReadStr(s);
    IdleCommand = ReadStr(s);
    DistanceX = ReadInt(s);
    DistanceY = ReadInt(s);
    SetSource(source);
    RestoreFrame(loadedIndex_, loadedRemaining_);
}

// Copies the scroll and distance so the pattern repeats where the tile was.
TRukoBlurTile::TRukoBlurTile(TRukoBaseList* owner, const TRukoTile& source)
    : TAfterImage(owner, source, AfterImageStartAlpha(source.Alpha))
{
    CopyAfterImagePlace(*this, source);
    ScrollX = source.ScrollX;
    ScrollY = source.ScrollY;
    DistanceX = source.DistanceX;
    DistanceY = source.DistanceY;
    Alpha = StartAlpha();
}

} // namespace ruko
