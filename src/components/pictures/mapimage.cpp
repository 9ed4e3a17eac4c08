/*
 * Draws a map image from two frame-animated layers and lets mouse and keys pick its areas. The
 * base layer fills the control, and the hover layer shows only inside the selected area. Each
 * frame keeps the mask it was loaded with. PrepareMask fits a copy of that mask to the current
 * area when it is painted: it clears the area out of the base and opens it in the hover layer.
 * PreparedFor records which area each copy was fitted to. SelectArea and Choose post the OnMapIn,
 * OnMapOut and OnSelect commands and report the choice to the host. A close runs through
 * CloseState over the following steps.
 */
#include "components/mapimage.h"

#include "base/error.h"
#include "base/numbers.h"
#include "components/baselist.h"
#include "graphics/bromcache.h"
#include "io/fields.h"

#include <algorithm>

namespace ruko {

namespace {

// Indices into layers_.
constexpr int Base = 0, Hover = 1;
constexpr int32_t VkEnter = 13, VkEscape = 27, VkSpace = 32, VkLeft = 37, VkUp = 38, VkRight = 39,
                  VkDown = 40;

// The frame's mask as loaded; a frame without one is opaque except where its colour key is.
void CopyLoadedMask(const TBromItemFrame& frame, TDIBX& out)
{
    // A frame with its own mask gives that mask.
    if (frame.Mask) {
        out.ShareStore(*frame.Mask);
        out.Unshare();
        return;
    }
    const TDIBX& picture = *frame.Surface;
    out.SetSize(picture.Width(), picture.Height(), 8);
    out.Fill(255);
    // A negative TransparentColor means no colour key, so the whole frame stays opaque at 255.
    if (picture.TransparentColor < 0) return;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* row = out.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x)
            if (int64_t(picture.GetPixel(x, y)) == picture.TransparentColor) row[x] = 0;
    }
}

void DrawThroughMask(TCustomDIBX& surface, int32_t x, int32_t y, const TDIBX& picture, const TDIBX& mask,
                     int32_t alpha)
{
    const TRect whole = picture.BoundsRect();
    // Alpha up to 254 blends, 255 draws the masked picture as it is, and anything above adds with
    // strength alpha − 256, capped at 255 (300 adds at 44). Paint never calls this with alpha
    // below 1.
    if (alpha <= 254)
        surface.DrawAlphaMask(x, y, picture, whole, false, false, mask, alpha);
    else if (alpha == 255)
        surface.DrawMask(x, y, picture, whole, false, false, mask);
    else
        surface.DrawAddMask(x, y, picture, whole, false, false, mask, std::min(alpha - 256, 255));
}

} // namespace

TRukoMapImage::TRukoMapImage(TRukoBaseList* owner) : TRukoControl(owner) {}

// --- pictures -----------------------------------------------------------------------------------

void TRukoMapImage::LoadLayer(TLayer& layer, const std::string& name)
{
    // Invalidates before anything is cleared, so the place of the old picture is painted again.
    Invalidate();
    layer.Frames.Clear();
    layer.Index = -1;
    layer.Remaining = 0;
    layer.HasPicture = false;
    layer.Picture.Clear();
    // Only ".brm" names load frames. Any other name leaves the layer empty, and ReadMasks then
    // sizes its mask vectors to zero.
    if (HasExtension(name, ".brm")) layer.Frames.Load(Host().Pictures(), name);
    ReadMasks(layer);
    if (layer.Frames.Count() > 0) ShowFrame(layer, 0);
}

void TRukoMapImage::ReadMasks(TLayer& layer)
{
    const int32_t count = layer.Frames.Count();
    layer.LoadedMasks = std::vector<TDIBX>(size_t(count));
    layer.PreparedMasks = std::vector<TDIBX>(size_t(count));
    // Marks every prepared mask as unfitted, so the next PrepareMask for each frame starts again
    // from its loaded mask.
    layer.PreparedFor.assign(size_t(count), Unprepared);
    for (int32_t i = 0; i < count; ++i)
        CopyLoadedMask(layer.Frames.Frame(i), layer.LoadedMasks[size_t(i)]);
}

void TRukoMapImage::ShowFrame(TLayer& layer, int32_t i)
{
    const TBromItemFrame& frame = layer.Frames.Frame(i);
    layer.Index = i;
    // The picture shares the cache's surface. Only a brightness from 1 to 254 makes a copy of its
    // own and scales it; every other value shows the frame as loaded.
    layer.Picture.ShareStore(*frame.Surface);
    layer.Picture.TransparentColor = frame.Surface->TransparentColor;
    if (Brightness >= 1 && Brightness <= 254) {
        layer.Picture.Unshare();
        ScaleBrightness(layer.Picture, Brightness);
    }
    layer.HasPicture = true;
    // Adds rather than sets, so the time Animate overshot is taken off the new frame: a Remaining
    // of −5 and a delay of 100 give 95.
    layer.Remaining += frame.Delay;
}

void TRukoMapImage::SetSource(const std::string& name)
{
    // The same name returns at once, so setting the current source again does not reload it.
    if (name == Source) return;
    Source = name;
    TLayer& base = layers_[Base];
    LoadLayer(base, name);
    // The control takes the size of the base picture, or 0 × 0 when there is none.
    SetBounds(Left, Top, base.HasPicture ? base.Picture.Width() : 0,
              base.HasPicture ? base.Picture.Height() : 0);
    Invalidate();
}

void TRukoMapImage::SetHoverSource(const std::string& name)
{
    if (name == HoverSource) return;
    HoverSource = name;
    LoadLayer(layers_[Hover], name);
    Invalidate();
}

void TRukoMapImage::PicturesReloaded()
{
    for (TLayer& layer : layers_) {
        // The frame count may have changed with the reload, so the masks are read again first.
        ReadMasks(layer);
        const int32_t count = layer.Frames.Count();
        if (count == 0) {
            layer.Index = -1;
            layer.HasPicture = false;
            layer.Picture.Clear();
            continue;
        }
        const int64_t remaining = layer.Remaining;
        // The old index is clamped to the new frames: index 5 with 3 frames shows frame 2.
        // Remaining is restored afterwards because ShowFrame adds the frame's delay.
        ShowFrame(layer, std::clamp(layer.Index, 0, count - 1));
        layer.Remaining = remaining;
    }
    const TLayer& base = layers_[Base];
    SetBounds(Left, Top, base.HasPicture ? base.Picture.Width() : 0,
              base.HasPicture ? base.Picture.Height() : 0);
    Invalidate();
}

void TRukoMapImage::SetMapSource(const std::string& name)
{
    if (name == MapSource) return;
    // Read whole before anything changes: a damaged file raises and leaves the old map.
    std::vector<TMapArea> areas;
    // An empty name or a missing file gives a map with no areas.
    if (!name.empty() && Host().FileExists(name)) {
        TKwBigMemoryStream s(Host().LoadFile(name));
        try {
            areas = ReadMapFile(s);
        } catch (const ERukoError& error) {
            // The error names the file. It is raised before any field changes.
            RaiseError(name + ":" + error.what());
        }
    }
    InvalidateArea(Area);
    MapSource = name;
    Areas = std::move(areas);
    // The old index may name nothing in the new map: nothing is selected, and nobody is told.
    Area = -1;
    // The prepared masks were fitted to indices of the old map. Marking them unfitted keeps
    // PrepareMask from reading an old area index in the new list.
    for (TLayer& layer : layers_)
        std::fill(layer.PreparedFor.begin(), layer.PreparedFor.end(), Unprepared);
    Invalidate();
}

void TRukoMapImage::SetAlpha(int32_t v)
{
    if (v == Alpha) return;
    Alpha = v;
    Invalidate();
}

void TRukoMapImage::SetBrightness(int32_t b)
{
    if (b == Brightness) return;
    Brightness = b;
    // Each layer showing a frame shows it again at the new brightness, and the saved Remaining
    // undoes the delay that ShowFrame adds.
    for (TLayer& layer : layers_)
        if (layer.Index >= 0) {
            const int64_t remaining = layer.Remaining;
            ShowFrame(layer, layer.Index);
            layer.Remaining = remaining;
        }
    Invalidate();
}

// --- areas --------------------------------------------------------------------------------------

TRect TRukoMapImage::AreaRect(int32_t a) const
{
    // An index outside the list, including −1, gives an empty rect.
    if (a < 0 || a >= int32_t(Areas.size())) return TRect();
    const TRect box = Areas[size_t(a)].Region.BoundingBox();
    const int64_t x = GetDrawLeft(), y = GetDrawTop();
    // The area's box is moved by the draw position in 64 bits and clamped back to 32, then cut to
    // the control's draw rect.
    const TRect placed(ClampToInt32(x + box.Left), ClampToInt32(y + box.Top), ClampToInt32(x + box.Right),
                       ClampToInt32(y + box.Bottom));
    return IntersectRect(placed, GetDrawRect());
}

void TRukoMapImage::InvalidateArea(int32_t a)
{
    const TRect r = AreaRect(a);
    if (!r.IsEmpty()) InvalidateRect(r);
}

void TRukoMapImage::SelectArea(int32_t a)
{
    if (a == Area) return;
    // OnMapOut is posted for the area being left before the new one is taken.
    if (Area >= 0 && Area < int32_t(Areas.size()))
        Post(OnMapOut, PR_ONMAPOUT, {Areas[size_t(Area)].Name, std::to_string(Area)});
    InvalidateArea(Area);
    Area = a;
    TLayer& hover = layers_[Hover];
    // The hover animation starts again at frame 0 with its full delay on every change, including a
    // change to no area.
    if (hover.Frames.Count() > 0) {
        hover.Remaining = 0;
        ShowFrame(hover, 0);
    }
    InvalidateArea(Area);
    if (Area >= 0 && Area < int32_t(Areas.size()))
        Post(OnMapIn, PR_ONMAPIN, {Areas[size_t(Area)].Name, std::to_string(Area)});
}

void TRukoMapImage::Choose()
{
    if (Area < 0 || Area >= int32_t(Areas.size())) return;
    const std::string& name = Areas[size_t(Area)].Name;
    Host().SetSelection(name, Area);
    // The host is told of every choice. OnSelect is posted only while the image is enabled and
    // none is already pending, so repeated choices queue one command.
    if (!Disabled && !EventPending(PR_ONSELECT)) Post(OnSelect, PR_ONSELECT, {name, std::to_string(Area)});
    if (AutoScrapFlag) {
        CloseState = Closing;
        Disabled = true;
    }
}

void TRukoMapImage::PrepareMask(int layerIndex, int32_t i)
{
    TLayer& layer = layers_[size_t(layerIndex)];
    int32_t& preparedFor = layer.PreparedFor[size_t(i)];
    // Returns at once when the mask already fits the current area. Only a change of area costs
    // work.
    if (preparedFor == Area) return;
    const TDIBX& loaded = layer.LoadedMasks[size_t(i)];
    TDIBX& mask = layer.PreparedMasks[size_t(i)];
    const bool hover = layerIndex == Hover;
    const TRect whole = loaded.BoundsRect();
    // Inside the area's box (all of it, or only where the region covers): the loaded values or 0.
    std::vector<uint8_t> inside;
    // apply writes the loaded values or 0 into the mask pixels of an area. It covers either the
    // area's whole box or only the pixels RowInside finds inside the region, one row at a time,
    // within the picture's bounds.
    auto apply = [&](int32_t area, bool wholeBox, bool useLoaded) {
        const TMapRegion& region = Areas[size_t(area)].Region;
        const TRect r = IntersectRect(region.BoundingBox(), whole);
        inside.assign(size_t(std::max(r.Width(), 0)), 1);
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            if (!wholeBox) region.RowInside(y, r.Left, r.Width(), inside.data());
            const uint8_t* from = loaded.ScanLine(y);
            uint8_t* to = mask.ScanLine(y);
            for (int32_t x = r.Left; x < r.Right; ++x)
                if (inside[size_t(x - r.Left)]) to[x] = useLoaded ? from[x] : 0;
        }
    };
    // A first fitting starts the base from its loaded mask and the hover layer from a fully clear
    // mask.
    if (preparedFor == Unprepared) {
        if (hover) {
            mask.SetSize(loaded.Width(), loaded.Height(), 8);
            mask.Fill(0);
        } else {
            mask.ShareStore(loaded);
            mask.Unshare();
        }
    } else if (preparedFor >= 0) {
        // Undoes the previous fitting over the whole box of the old area. The box covers every
        // pixel the region could have changed: the base gets its loaded values back and the hover
        // layer is cleared again.
        apply(preparedFor, true, !hover); // the old area's box as it was before
    }
    preparedFor = Area;
    // Inside the current region the base is cleared and the hover layer takes its loaded values.
    // For example, with area 2 selected, the base is hidden and the hover shown just where area 2
    // lies.
    if (Area >= 0) apply(Area, false, hover);
}

// --- drawing and life ---------------------------------------------------------------------------

void TRukoMapImage::Paint(TCustomDIBX& surface)
{
    if (!GetVisible()) return;
    const int32_t x = GetDrawLeft(), y = GetDrawTop();
    // An alpha below 1 or an empty size draws neither layer, but the children are still painted.
    if (Alpha >= 1 && Width > 0 && Height > 0) {
        if (const TLayer& base = layers_[Base]; base.HasPicture) {
            PrepareMask(Base, base.Index);
            DrawThroughMask(surface, x, y, base.Picture, base.PreparedMasks[size_t(base.Index)], Alpha);
        }
        const TLayer& hover = layers_[Hover];
        // The hover layer is clipped to the selected area's rect within the surface's clip. The
        // clip rect is put back afterwards.
        const TRect area = IntersectRect(AreaRect(Area), surface.EffectiveClip());
        if (hover.HasPicture && !area.IsEmpty()) {
            PrepareMask(Hover, hover.Index);
            const TRect saved = surface.ClipRect;
            surface.ClipRect = area;
            DrawThroughMask(surface, x, y, hover.Picture, hover.PreparedMasks[size_t(hover.Index)], Alpha);
            surface.ClipRect = saved;
        }
    }
    PaintChildren(surface);
}

bool TRukoMapImage::Animate(TLayer& layer)
{
    const int32_t count = layer.Frames.Count();
    // A single frame, no frame shown, or no owner gives no animation.
    if (count <= 1 || layer.Index < 0 || !Owner) return false;
    const int32_t before = layer.Index;
    layer.Remaining -= Owner->FrameDelta;
    // At most one round per step: frames shorter than a step cannot hold it. Two frames drop the
    // overshoot, as images do, so a long step shows the other frame.
    for (int32_t shown = 0; layer.Remaining < 1; ++shown) {
        // Once every frame has been entered in one step, the current frame gets its full delay and
        // the loop ends.
        if (shown == count) {
            layer.Remaining = layer.Frames.Frame(layer.Index).Delay;
            break;
        }
        // With two frames the delay starts from 0. For delays of 100, Remaining 10 and a step of
        // 50, the next frame gets exactly 100. With three frames it would get 100 − 40 = 60.
        if (count <= 2) layer.Remaining = 0;
        ShowFrame(layer, (layer.Index + 1) % count);
    }
    return layer.Index != before;
}

int TRukoMapImage::Step()
{
    // A close takes two steps. The Closing step only disables and marks Closed, and every step
    // after it returns 1.
    if (CloseState == Closing) {
        Disabled = true;
        CloseState = Closed;
        return 0;
    }
    if (CloseState == Closed) return 1;
    if (int result = TRukoControl::Step()) return result;
    // AniPaused stops the layers' animation only. Paused is checked by LButtonDown.
    if (AniPaused) return 0;
    if (Animate(layers_[Base])) Invalidate();
    if (Animate(layers_[Hover])) InvalidateArea(Area);
    return 0;
}

// --- input --------------------------------------------------------------------------------------

void TRukoMapImage::MouseMove(int32_t x, int32_t y)
{
    // Coordinates are made relative to the draw position in 64 bits, so the subtraction cannot
    // overflow. A disabled image keeps its selection.
    if (!Disabled) SelectArea(FindMapArea(Areas, int64_t{x} - GetDrawLeft(), int64_t{y} - GetDrawTop()));
    TRukoControl::MouseMove(x, y);
}

void TRukoMapImage::MouseLeave(TRukoControl* next)
{
    // Leaving clears the selection even when the image is disabled.
    SelectArea(-1);
    TRukoControl::MouseLeave(next);
}

void TRukoMapImage::LButtonDown(int32_t x, int32_t y)
{
    // Left clicks choose only while the image is enabled, left clicks are not ignored (IM_NONE or
    // IM_RCLICK), it is not Paused, and an area is selected.
    if (!Disabled && (IgnoreMouse == IM_NONE || IgnoreMouse == IM_RCLICK) && !Paused && Area >= 0) Choose();
    TRukoControl::LButtonDown(x, y);
}

void TRukoMapImage::KeyRepeat(const std::vector<int32_t>& keys)
{
    auto repeating = [&](int32_t a, int32_t b) { return HasKey(keys, a) || HasKey(keys, b); };
    auto pressed = [&](int32_t k) { return Owner && Owner->WasKeyPressed(k); };
    const int32_t last = int32_t(Areas.size()) - 1;
    if (!Disabled) {
        // Without areas the arrows have nothing to move to.
        if (repeating(VkUp, VkLeft)) {
            // Up and Left step back and wrap to the last area from the first area or from none:
            // with 3 areas and none selected, Up selects area 2.
            if (last >= 0) SelectArea(Area <= 0 ? last : Area - 1);
        } else if (repeating(VkDown, VkRight)) {
            // Down and Right step forward and wrap to area 0 from the last area or from none.
            if (last >= 0) SelectArea(Area < 0 || Area >= last ? 0 : Area + 1);
        } else if ((pressed(VkEnter) || pressed(VkSpace)) && Area >= 0) {
            Choose();
        } else if (RClickScrapFlag && pressed(VkEscape)) {
            Host().SetSelection("", -1);
            // Escape closes only with RClickScrapFlag. It leaves Disabled alone, and Step sets it
            // once CloseState is Closing.
            CloseState = Closing;
        }
    }
    TRukoControl::KeyRepeat(keys);
}

bool TRukoMapImage::HandleRightClick()
{
    // Returns false when the image is disabled or right clicks are ignored. Otherwise it clears
    // the host's selection and starts the close.
    if (Disabled || (IgnoreMouse != IM_NONE && IgnoreMouse != IM_LCLICK)) return false;
    Disabled = true;
    Host().SetSelection("", -1);
    CloseState = Closing;
    return true;
}

// --- properties and record ----------------------------------------------------------------------

bool TRukoMapImage::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_HOVERSOURCE:
        return t.SetStr(HoverSource), true;
    case PR_MAPSOURCE:
        return t.SetStr(MapSource), true;
    case PR_ALPHA:
        return t.SetInt(Alpha), true;
    case PR_BRIGHTNESS:
        return t.SetInt(Brightness), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    // Repeat always reads as true. SetOwn has no case for it, so writes go to
    // TRukoControl::SetOwn.
    case PR_REPEAT:
        return t.SetFlag(true), true;
    case PR_AUTOSCRAP:
        return t.SetFlag(AutoScrapFlag), true;
    case PR_RCLICKSCRAP:
        return t.SetFlag(RClickScrapFlag), true;
    case PR_ONSELECT:
        return t.SetStr(OnSelect), true;
    case PR_ONMAPIN:
        return t.SetStr(OnMapIn), true;
    case PR_ONMAPOUT:
        return t.SetStr(OnMapOut), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoMapImage::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        // Sources, alpha and brightness go through their setters, which reload and invalidate. The
        // flags and commands are only assigned.
        return SetSource(v.GetStr()), true;
    case PR_HOVERSOURCE:
        return SetHoverSource(v.GetStr()), true;
    case PR_MAPSOURCE:
        return SetMapSource(v.GetStr()), true;
    case PR_ALPHA:
        return SetAlpha(v.GetInt()), true;
    case PR_BRIGHTNESS:
        return SetBrightness(v.GetInt()), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_AUTOSCRAP:
        return AutoScrapFlag = v.GetFlag(), true;
    case PR_RCLICKSCRAP:
        return RClickScrapFlag = v.GetFlag(), true;
    case PR_ONSELECT:
        return OnSelect = v.GetStr(), true;
    case PR_ONMAPIN:
        return OnMapIn = v.GetStr(), true;
    case PR_ONMAPOUT:
        return OnMapOut = v.GetStr(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoMapImage::SaveToStream(TKwBigStream& s) const
{
    // The order of fields must match LoadFromStream.
    SaveControlPart(s);
    WriteStr(s, Source);
    WriteStr(s, HoverSource);
    WriteStr(s, MapSource);
    WriteInt(s, Alpha);
    WriteInt(s, Brightness);
    WriteStr(s, OnMapIn);
    WriteStr(s, OnMapOut);
    WriteBool(s, AutoScrapFlag);
    WriteBool(s, RClickScrapFlag);
    WriteStr(s, IdleCommand);
    WriteBool(s, Paused);
    WriteStr(s, OnSelect);
    WriteInt(s, CloseState);
}

void TRukoMapImage::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    // The names are held until the end so that the setters load the pictures and the map after
    // Alpha and Brightness are read. Frames are therefore shown at the stored brightness.
    std::string source = ReadStr(s), hoverSource = ReadStr(s), mapSource = ReadStr(s);
    Alpha = ReadInt(s);
    Brightness = ReadInt(s);
    OnMapIn = ReadStr(s);
    OnMapOut = ReadStr(s);
    AutoScrapFlag = ReadBool(s);
    RClickScrapFlag = ReadBool(s);
    // Records older than version 104 lack these three fields, and records older than version 115
    // lack the close state.
    if (version > 103) {
        IdleCommand = ReadStr(s);
        Paused = ReadBool(s);
        OnSelect = ReadStr(s);
    }
    if (version > 114) {
        const int32_t state = ReadInt(s);
        // Any other stored state becomes 0.
        CloseState = state == Closing || state == Closed ? state : 0;
    }
    // A closing image takes no input until it is gone.
    Disabled = CloseState != 0;
    // SetMapSource can raise for a damaged map file. By then every other field and both layers are
    // already loaded.
    SetSource(source);
    SetHoverSource(hoverSource);
    SetMapSource(mapSource);
}

} // namespace ruko
