/*
 * A slider and a scroll bar derived from it, each drawn from three cached pictures: a track of two
 * cells (plain and filled), a thumb of three cells and a button strip of six cells, three per end.
 * ReloadSizes derives the part sizes from the pictures and sizes the control. Value changes from
 * the mouse, keys and wheel go through ChangeValue, which clamps, posts OnNotify and moves the
 * thumb through UpdateThumb. DragMode drives the mouse: 0 is idle, 1 drags the thumb, 2 and 3 hold
 * a button, and 4 and 5 page the scroll bar's track, with MouseHold repeating after a delay. The
 * scroll bar overrides the geometry, the drag mapping, track presses and painting.
 */
#include "components/slider.h"

#include "base/numbers.h"
#include "components/baselist.h"
#include "graphics/bromcache.h"
#include "io/fields.h"

#include <algorithm>
#include <cmath>

namespace ruko {

namespace {

// Both delays are counted down by the owner's FrameDelta. The key codes are the Windows
// virtual-key codes of the arrow keys.
constexpr int32_t HoldDelay = 300, HoldInterval = 50;
constexpr int32_t VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40;

// A negative or oversized extent becomes 0 or MaxComponentSize.
int32_t CapSize(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 0, MaxComponentSize));
}

// Each edge is clamped separately, so a far offset saturates instead of wrapping.
TRect PartRect(int64_t x, int64_t y, const TPartSize& size)
{
    return TRect(ClampToInt32(x), ClampToInt32(y), ClampToInt32(x + size.Width),
                 ClampToInt32(y + size.Height));
}

// Rounds half to even, as every "nearest" of the player does.
int64_t Nearest(double v)
{
    // A non-finite value gives 0. The clamp keeps the conversion to int64 defined.
    if (!std::isfinite(v)) return 0;
    return int64_t(std::nearbyint(std::clamp(v, -9.0e18, 9.0e18)));
}

} // namespace

// --- cached picture -----------------------------------------------------------------------------

int32_t TCachedPicture::Width() const
{
    // A missing picture measures 0, which makes the part sizes in ReloadSizes empty.
    return Exists() ? Frame().Surface->Width() : 0;
}

int32_t TCachedPicture::Height() const
{
    return Exists() ? Frame().Surface->Height() : 0;
}

int32_t TCachedPicture::MaskAt(int32_t x, int32_t y) const
{
    // A result of -1 means there is no mask to test. Callers count that as a hit, and a mask reads
    // its pixel's low byte.
    if (!Exists() || !Frame().Mask) return -1;
    const TDIBX& mask = *Frame().Mask;
    if (x < 0 || y < 0 || x >= mask.Width() || y >= mask.Height()) return -1;
    return int32_t(mask.GetPixel(x, y) & 0xFF);
}

// --- value --------------------------------------------------------------------------------------

int32_t TRukoSlider::GetValue() const
{
    // Value is stored as set, and reads pass it through RangeValue with the current bounds.
    return RangeValue(Value, Min, Max);
}

void TRukoSlider::SetMin(int32_t v)
{
    // The stored Value is left alone; only the thumb is moved to match the new range.
    Min = v;
    UpdateThumb();
    Invalidate();
}

void TRukoSlider::SetMax(int32_t v)
{
    Max = v;
    UpdateThumb();
    Invalidate();
}

void TRukoSlider::SetValue(int32_t v)
{
    // This sets the value without a notification; only ChangeValue posts OnNotify.
    Value = v;
    UpdateThumb();
}

void TRukoSlider::ChangeValue(int64_t v)
{
    // If Max < Min, any value becomes Min. For example, with bounds 0..10, 15 becomes 10, and
    // nothing is posted if the value is already 10.
    v = Max < Min ? Min : std::clamp<int64_t>(v, Min, Max);
    if (v == GetValue()) return;
    SetValue(int32_t(v));
    Post(OnNotify, PR_ONNOTIFY, {std::to_string(GetValue())});
}

void TRukoSlider::SetAlpha(int32_t v)
{
    if (v == Alpha) return;
    Alpha = v;
    Invalidate();
}

// --- pictures and geometry ----------------------------------------------------------------------

void TRukoSlider::ReloadSizes()
{
    // The track cell is half the picture's width, so a 200×20 picture gives 100×20. A positive
    // BarSize replaces the track's length, and the tiled picture fills it.
    TrackSize = TrackImage.Exists() ? TPartSize{TrackImage.Width() / 2, TrackImage.Height()} : TPartSize{};
    if (BarSize > 0 && TrackImage.Exists())
        (Orientation == OT_VERTICAL ? TrackSize.Height : TrackSize.Width) =
            std::min(BarSize, MaxComponentSize);
    // For example, a button picture 120 pixels wide gives 20-pixel cells.
    ThumbSize = ThumbImage.Exists() ? TPartSize{ThumbImage.Width() / 3, ThumbImage.Height()} : TPartSize{};
    ButtonSize =
        ButtonImage.Exists() ? TPartSize{ButtonImage.Width() / 6, ButtonImage.Height()} : TPartSize{};
    // The part sizes come first, then the control size, then the thumb position, because the
    // position depends on the part sizes.
    AutoSize();
    UpdateThumb();
    Invalidate();
}

void TRukoSlider::SetSource(const std::string& name)
{
    Source = name;
    TrackImage.Load(Host().Pictures(), name);
    ReloadSizes();
}

void TRukoSlider::SetThumbSource(const std::string& name)
{
    ThumbSource = name;
    ThumbImage.Load(Host().Pictures(), name);
    ReloadSizes();
}

void TRukoSlider::SetButtonSource(const std::string& name)
{
    ButtonSource = name;
    ButtonImage.Load(Host().Pictures(), name);
    ReloadSizes();
}

void TRukoSlider::SetOrientation(uint8_t v)
{
    Orientation = v;
    ReloadSizes();
}

void TRukoSlider::SetBarSize(int32_t v)
{
    BarSize = v;
    ReloadSizes();
}

int32_t TRukoSlider::TrackLength() const
{
    return Orientation == OT_VERTICAL ? TrackSize.Height : TrackSize.Width;
}

int32_t TRukoSlider::ThumbLength() const
{
    return Orientation == OT_VERTICAL ? ThumbSize.Height : ThumbSize.Width;
}

void TRukoSlider::AutoSize()
{
    // Without a track picture the control is sized 0×0.
    if (TrackSize.IsEmpty()) {
        SetWidth(0);
        SetHeight(0);
        return;
    }
    // For example, a horizontal slider with a 100-pixel track and two 20-pixel buttons is 140
    // pixels wide plus the thumb overhang. Across, the control is as thick as its thickest part.
    const int64_t along = int64_t(TrackLength()) + ThumbOverhang() +
                          2 * int64_t(Orientation == OT_VERTICAL ? ButtonSize.Height : ButtonSize.Width);
    const int64_t across = Orientation == OT_VERTICAL
                               ? std::max({TrackSize.Width, ThumbSize.Width, ButtonSize.Width})
                               : std::max({TrackSize.Height, ThumbSize.Height, ButtonSize.Height});
    SetWidth(CapSize(Orientation == OT_VERTICAL ? across : along));
    SetHeight(CapSize(Orientation == OT_VERTICAL ? along : across));
}

void TRukoSlider::SetThumbPos(int64_t pos)
{
    // A thumb longer than its scroll bar's track would stand before it.
    const int32_t p = int32_t(std::clamp<int64_t>(pos, 0, MaxComponentSize));
    // The control is repainted only when the position actually moves.
    if (p == ThumbPos) return;
    ThumbPos = p;
    Invalidate();
}

void TRukoSlider::UpdateThumb()
{
    const int64_t range = int64_t(Max) - Min;
    // An empty or inverted range parks the thumb at 0. Otherwise, with bounds 0..10, value 5 and a
    // travel of 80, the thumb goes to 40.
    if (range <= 0) return SetThumbPos(0);
    SetThumbPos(Nearest(double(int64_t(GetValue()) - Min) / double(range) * double(ThumbTravel())));
}

TRect TRukoSlider::TrackRect() const
{
    // The slider's track is inset by half a thumb after the button. As a result, the thumb's
    // centre lies on the track at position 0.
    const int64_t l = GetDrawLeft(), t = GetDrawTop();
    if (Orientation == OT_VERTICAL)
        return PartRect(l + (Width - TrackSize.Width) / 2, t + ButtonSize.Height + ThumbSize.Height / 2,
                        TrackSize);
    return PartRect(l + ButtonSize.Width + ThumbSize.Width / 2, t + (Height - TrackSize.Height) / 2,
                    TrackSize);
}

// On a vertical slider the thumb climbs as ThumbPos grows, with its centre on the track's bottom
// edge at position 0. On a horizontal one, the centre is ThumbPos past the track's left edge.
TRect TRukoSlider::ThumbRect() const
{
    const int64_t l = GetDrawLeft(), t = GetDrawTop();
    if (Orientation == OT_VERTICAL)
        return PartRect(l + (Width - ThumbSize.Width) / 2,
                        t + ButtonSize.Height + int64_t(TrackSize.Height) - ThumbPos, ThumbSize);
    return PartRect(l + ButtonSize.Width + ThumbPos, t + (Height - ThumbSize.Height) / 2, ThumbSize);
}

// Button 0 is at the top or left end, button 1 at the bottom or right end, and both are centred
// across the control.
TRect TRukoSlider::ButtonRect(int i) const
{
    const int64_t l = GetDrawLeft(), t = GetDrawTop();
    if (Orientation == OT_VERTICAL)
        return PartRect(l + (Width - ButtonSize.Width) / 2, i == 0 ? t : t + Height - ButtonSize.Height,
                        ButtonSize);
    return PartRect(i == 0 ? l : l + Width - ButtonSize.Width, t + (Height - ButtonSize.Height) / 2,
                    ButtonSize);
}

// Grab is the pointer's offset from the thumb's centre. Vertical positions count upward from the
// track's last row, horizontal ones rightward from its left edge.
int64_t TRukoSlider::DragPosition(int32_t x, int32_t y) const
{
    const TRect track = TrackRect();
    if (Orientation == OT_VERTICAL) return int64_t(track.Top) + TrackSize.Height + Grab - y - 1;
    return int64_t(x) - track.Left - Grab;
}

int32_t TRukoSlider::GrabAt(int32_t x, int32_t y) const
{
    const TRect thumb = ThumbRect();
    // The vertical position counts from the track's bottom pixel: one more keeps the value the
    // thumb stands for when it is merely pressed.
    if (Orientation == OT_VERTICAL) return ClampToInt32(int64_t(y) - thumb.Top - ThumbSize.Height / 2 + 1);
    // A press exactly on the centre gives Grab 0, so the position computed by DragPosition equals
    // ThumbPos and the value does not jump.
    return ClampToInt32(int64_t(x) - thumb.Left - ThumbSize.Width / 2);
}

// --- hit tests ----------------------------------------------------------------------------------

bool TRukoSlider::TrackHit(int32_t x, int32_t y) const
{
    const TRect r = TrackRect();
    if (TrackSize.IsEmpty() || !r.Contains(x, y)) return false;
    const int32_t cellWidth = TrackImage.Width() / 2, cellHeight = TrackImage.Height();
    // Only cell 0's mask is sampled, with a fixed threshold of 127, not CapMaskLevel.
    if (cellWidth <= 0 || cellHeight <= 0) return false;
    // A track longer than its picture repeats it.
    const int32_t mask = TrackImage.MaskAt(int32_t(PatternOffset(int64_t(x) - r.Left, cellWidth)),
                                           int32_t(PatternOffset(int64_t(y) - r.Top, cellHeight)));
    return mask < 0 || mask > 127;
}

bool TRukoSlider::ThumbHit(int32_t x, int32_t y) const
{
    const TRect r = ThumbRect();
    if (ThumbSize.IsEmpty() || !r.Contains(x, y)) return false;
    // With CaptureMask off, the thumb's whole rectangle hits.
    if (!CaptureMask) return true;
    const int32_t cell = std::clamp(ThumbState, 0, 2);
    // The mask is read from the cell the thumb shows now, and compared inclusively against
    // CapMaskLevel.
    const int32_t mask = ThumbImage.MaskAt(cell * ThumbSize.Width + (x - r.Left), y - r.Top);
    return mask < 0 || mask >= CapMaskLevel;
}

bool TRukoSlider::ButtonHit(int i, int32_t x, int32_t y) const
{
    const TRect r = ButtonRect(i);
    if (ButtonSize.IsEmpty() || !r.Contains(x, y)) return false;
    // Each button is tested against its first (normal) cell, whatever state it shows.
    const int32_t mask = ButtonImage.MaskAt(3 * i * ButtonSize.Width + (x - r.Left), y - r.Top);
    return mask < 0 || mask > 127;
}

TRukoControl* TRukoSlider::HitTest(int32_t x, int32_t y, uint32_t acceptedMask)
{
    TRukoControl* hit = TRukoControl::HitTest(x, y, acceptedMask);
    // Parts are tested only when the base test picks this control. Gaps between the parts return
    // nullptr, so the pointer falls through them.
    if (hit != this) return hit;
    return TrackHit(x, y) || ThumbHit(x, y) || ButtonHit(0, x, y) || ButtonHit(1, x, y) ? this : nullptr;
}

// --- painting -----------------------------------------------------------------------------------

void TRukoSlider::Paint(TCustomDIBX& surface)
{
    // The parts are skipped when the control is empty, transparent, has no track picture or lies
    // outside the clip. Children are always painted.
    if (Width > 0 && Height > 0 && Alpha > 0 && TrackImage.Exists() &&
        !IntersectRect(GetDrawRect(), surface.EffectiveClip()).IsEmpty())
        PaintParts(surface);
    PaintChildren(surface);
}

void TRukoSlider::PaintTrackPart(TCustomDIBX& surface, const TRect& part, int cell) const
{
    const int32_t cellWidth = TrackImage.Width() / 2, cellHeight = TrackImage.Height();
    if (part.IsEmpty() || cellWidth <= 0 || cellHeight <= 0) return;
    const TRect track = TrackRect();
    const TRect source(cell * cellWidth, 0, (cell + 1) * cellWidth, cellHeight);
    // The tiling offsets are measured from the track's own origin. This keeps the two split parts
    // on one continuous pattern.
    DrawCachedTiled(
        TrackImage.Frame(), surface, part, int32_t(PatternOffset(int64_t(part.Left) - track.Left, cellWidth)),
        int32_t(PatternOffset(int64_t(part.Top) - track.Top, cellHeight)), Alpha, false, false, source);
}

void TRukoSlider::PaintButtonsAndThumb(TCustomDIBX& surface)
{
    // The thumb is hidden while the range is empty or inverted.
    if (!ThumbSize.IsEmpty() && int64_t(Max) > Min) {
        const TRect r = ThumbRect();
        const int32_t cell = std::clamp(ThumbState, 0, 2);
        DrawCached(ThumbImage.Frame(), surface, r.Left, r.Top, Alpha, false, false,
                   TRect(cell * ThumbSize.Width, 0, (cell + 1) * ThumbSize.Width, ThumbSize.Height));
    }
    if (ButtonSize.IsEmpty()) return;
    for (int i = 0; i < 2; ++i) {
        const TRect r = ButtonRect(i);
        // For example, button 1 pressed uses cell 3 + 2 = 5.
        const int32_t cell = 3 * i + std::clamp(ButtonStates[size_t(i)], 0, 2);
        DrawCached(ButtonImage.Frame(), surface, r.Left, r.Top, Alpha, false, false,
                   TRect(cell * ButtonSize.Width, 0, (cell + 1) * ButtonSize.Width, ButtonSize.Height));
    }
}

void TRukoSlider::PaintParts(TCustomDIBX& surface)
{
    // The part the thumb has passed is filled (cell 1): the lower part of a vertical slider.
    const TRect r = TrackRect();
    if (Orientation == OT_VERTICAL) {
        const int32_t split = std::clamp(ClampToInt32(int64_t(r.Bottom) - ThumbPos), r.Top, r.Bottom);
        PaintTrackPart(surface, TRect(r.Left, r.Top, r.Right, split), 0);
        PaintTrackPart(surface, TRect(r.Left, split, r.Right, r.Bottom), 1);
    } else {
        const int32_t split = std::clamp(ClampToInt32(int64_t(r.Left) + ThumbPos), r.Left, r.Right);
        // For example, a track from x=20 that is 100 pixels long, with ThumbPos 30, splits at 50:
        // [20,50) is filled and [50,120) is plain.
        PaintTrackPart(surface, TRect(r.Left, r.Top, split, r.Bottom), 1);
        PaintTrackPart(surface, TRect(split, r.Top, r.Right, r.Bottom), 0);
    }
    PaintButtonsAndThumb(surface);
}

// --- mouse, keys, wheel -------------------------------------------------------------------------

void TRukoSlider::SetStates(int32_t thumb, int32_t button0, int32_t button1)
{
    // A repaint happens only when a state changes.
    if (thumb == ThumbState && button0 == ButtonStates[0] && button1 == ButtonStates[1]) return;
    ThumbState = thumb;
    ButtonStates = {button0, button1};
    Invalidate();
}

void TRukoSlider::UpdateStates(int32_t x, int32_t y)
{
    // When the range is empty, the control is paused or all mouse input is ignored, every part
    // shows state 0.
    const bool live = int64_t(Max) > Min && !Paused && IgnoreMouse != IM_ALL;
    SetStates(live && ThumbHit(x, y) ? 1 : 0, live && ButtonHit(0, x, y) ? 1 : 0,
              live && ButtonHit(1, x, y) ? 1 : 0);
}

void TRukoSlider::DragTo(int32_t x, int32_t y)
{
    // With no travel the value is left alone. For example, with range 100, travel 200 and a drag
    // position of 51, 25.5 rounds to 26, and ChangeValue clamps past the ends.
    const int64_t travel = ThumbTravel();
    if (travel <= 0) return;
    const int64_t range = int64_t(Max) - Min;
    ChangeValue(Min + Nearest(double(range) / double(travel) * double(DragPosition(x, y))));
}

void TRukoSlider::MouseMove(int32_t x, int32_t y)
{
    // Modes 2 to 5 ignore movement; MouseHold handles them.
    if (DragMode == 0)
        UpdateStates(x, y);
    else if (DragMode == 1)
        DragTo(x, y);
    TRukoControl::MouseMove(x, y);
}

int64_t TRukoSlider::ButtonStep(int i) const
{
    // Button 0 lowers the value unless up raises it (a vertical slider's top button).
    const int64_t d = (i == 0) != UpIncreases() ? -1 : 1;
    // For example, with SmallChange 5, this is -5 or +5.
    return d * SmallChange;
}

// A press on the slider's track acts like grabbing the thumb by its centre: the thumb jumps to the
// pointer and a drag follows, with OnHold and later OnRelease.
void TRukoSlider::PressTrack(int32_t x, int32_t y)
{
    Post(OnHold, PR_ONHOLD);
    SetStates(2, ButtonStates[0], ButtonStates[1]);
    DragMode = 1;
    Grab = 0;
    DragTo(x, y);
}

void TRukoSlider::LButtonDown(int32_t x, int32_t y)
{
    TRukoControl::LButtonDown(x, y);
    // The press is ignored while paused, while a drag is already in progress, when the mouse is
    // ignored (except right-click-only ignoring), or when the range is below 1.
    if (Paused || DragMode != 0 || (IgnoreMouse != IM_NONE && IgnoreMouse != IM_RCLICK) ||
        int64_t(Max) - Min < 1)
        return;
    TRukoBase* base = GetBase();
    // This marks the press as taken on the base, clearing LClick and setting Capture bit 4. It
    // runs only when a part is hit.
    auto take = [base] {
        if (!base) return;
        base->LClick = false;
        base->Capture |= 4;
    };
    // The thumb is tested first, then the buttons, then the track, so the thumb wins where it
    // overlaps the track.
    if (ThumbHit(x, y)) {
        Post(OnHold, PR_ONHOLD);
        take();
        Grab = GrabAt(x, y);
        SetStates(2, ButtonStates[0], ButtonStates[1]);
        DragMode = 1;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (!ButtonHit(i, x, y)) continue;
        // The first step happens on the press itself. Repeats begin after HoldDelay.
        ChangeValue(int64_t(GetValue()) + ButtonStep(i));
        take();
        SetStates(ThumbState, i == 0 ? 2 : ButtonStates[0], i == 1 ? 2 : ButtonStates[1]);
        RepeatTimer = HoldDelay;
        DragMode = 2 + i;
        return;
    }
    if (TrackHit(x, y)) {
        take();
        PressTrack(x, y);
    }
}

bool TRukoSlider::HoldTick()
{
    // Without an owner the timer never runs down. After a repeat the interval is added, not reset,
    // so overshoot carries over: -10 becomes 40.
    RepeatTimer -= Owner ? Owner->FrameDelta : 0;
    if (RepeatTimer > 0) return false;
    RepeatTimer += HoldInterval;
    return true;
}

void TRukoSlider::MouseHold()
{
    TRukoBase* base = GetBase();
    if (!base || DragMode < 2 || DragMode > 5 || !HoldTick()) return;
    const int32_t x = base->MouseX, y = base->MouseY;
    if (DragMode <= 3) {
        const int i = DragMode - 2;
        // A held button steps only while the pointer stays on it. Off the button it shows state 0
        // and pauses, but the hold does not end.
        const int32_t state = ButtonHit(i, x, y) ? 2 : 0;
        SetStates(ThumbState, i == 0 ? state : ButtonStates[0], i == 1 ? state : ButtonStates[1]);
        if (state == 2) ChangeValue(int64_t(GetValue()) + ButtonStep(i));
        return;
    }
    HoldPage(x, y);
}

void TRukoSlider::LButtonUp(int32_t x, int32_t y)
{
    TRukoControl::LButtonUp(x, y);
    if (DragMode < 1 || DragMode > 5) return;
    // OnRelease follows only a thumb drag, including the slider's track press. Button holds and
    // paging post nothing on release.
    if (DragMode == 1) Post(OnRelease, PR_ONRELEASE);
    DragMode = 0;
    TrackPressed = false;
    UpdateStates(x, y);
    Invalidate();
}

void TRukoSlider::MouseLeave(TRukoControl* next)
{
    // During a drag the part states stay as they are.
    if (DragMode == 0) SetStates(0, 0, 0);
    TRukoControl::MouseLeave(next);
}

void TRukoSlider::KeyRepeat(const std::vector<int32_t>& keys)
{
    int32_t increase = VkRight, decrease = VkLeft;
    if (Orientation == OT_VERTICAL) {
        increase = UpIncreases() ? VkUp : VkDown;
        decrease = UpIncreases() ? VkDown : VkUp;
    }
    const int32_t value = GetValue();
    // Only one direction acts per call, and the increase key wins if both are held. A value
    // already at its bound posts nothing.
    if (HasKey(keys, increase)) {
        if (value < Max) ChangeValue(std::min<int64_t>(int64_t(value) + SmallChange, Max));
    } else if (HasKey(keys, decrease)) {
        if (value > Min) ChangeValue(std::max<int64_t>(int64_t(value) - SmallChange, Min));
    }
    TRukoControl::KeyRepeat(keys);
}

bool TRukoSlider::WheelTurned(bool up)
{
    // When the range is below 1, the control is paused or disabled, this returns false and changes
    // nothing.
    if (Paused || IsDisabled() || int64_t(Max) - Min < 1) return false;
    const int64_t step = up == WheelUpRaises() ? SmallChange : -int64_t(SmallChange);
    ChangeValue(int64_t(GetValue()) + step);
    return true;
}

// --- properties ---------------------------------------------------------------------------------

bool TRukoSlider::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_THUMBSOURCE:
        return t.SetStr(ThumbSource), true;
    case PR_BUTTONSOURCE:
        return t.SetStr(ButtonSource), true;
    case PR_MIN:
        return t.SetInt(Min), true;
    case PR_MAX:
        return t.SetInt(Max), true;
    case PR_VALUE:
        return t.SetInt(GetValue()), true;
    case PR_ALPHA:
        return t.SetInt(Alpha), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_ORIENTATION:
        return t.SetInt(Orientation), true;
    case PR_ONNOTIFY:
        return t.SetStr(OnNotify), true;
    case PR_ONHOLD:
        return t.SetStr(OnHold), true;
    case PR_ONRELEASE:
        return t.SetStr(OnRelease), true;
    case PR_SMALLCHANGE:
        return t.SetInt(SmallChange), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_CAPTUREMASK:
        return t.SetFlag(CaptureMask), true;
    case PR_CAPMASKLEVEL:
        return t.SetInt(CapMaskLevel), true;
    case PR_BARSIZE:
        return t.SetInt(BarSize), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoSlider::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_THUMBSOURCE:
        return SetThumbSource(v.GetStr()), true;
    case PR_BUTTONSOURCE:
        return SetButtonSource(v.GetStr()), true;
    case PR_MIN:
        return SetMin(v.GetInt()), true;
    case PR_MAX:
        return SetMax(v.GetInt()), true;
    case PR_VALUE:
        return SetValue(v.GetInt()), true;
    case PR_ALPHA:
        return SetAlpha(v.GetInt()), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_ORIENTATION:
        return SetOrientation(uint8_t(v.GetInt())), true;
    case PR_ONNOTIFY:
        return OnNotify = v.GetStr(), true;
    case PR_ONHOLD:
        return OnHold = v.GetStr(), true;
    case PR_ONRELEASE:
        return OnRelease = v.GetStr(), true;
    case PR_SMALLCHANGE:
        return SmallChange = v.GetInt(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_CAPTUREMASK:
        return CaptureMask = v.GetFlag(), true;
    case PR_CAPMASKLEVEL:
        return CapMaskLevel = v.GetInt(), true;
    case PR_BARSIZE:
        return SetBarSize(v.GetInt()), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

// --- save record --------------------------------------------------------------------------------

void TRukoSlider::SaveToStream(TKwBigStream& s) const
{
    // LoadFromStream reads these fields in the same order. The last three are read only from
    // certain versions on.
    SaveControlPart(s);
    for (const std::string* text : {&Source, &ThumbSource, &ButtonSource})
        WriteStr(s, *text);
    for (int32_t v : {Min, Max, Value, SmallChange, Alpha})
        WriteInt(s, v);
    WriteBool(s, Paused);
    WriteByte(s, Orientation);
    for (const std::string* text : {&OnNotify, &OnHold, &OnRelease, &IdleCommand})
        WriteStr(s, *text);
    WriteBool(s, CaptureMask);
    WriteInt(s, BarSize);
    WriteInt(s, CapMaskLevel);
}

void TRukoSlider::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    // The sources are read into locals and assigned after every field. The pictures are then
    // loaded and ReloadSizes runs once with all fields in place.
    std::string source = ReadStr(s), thumb = ReadStr(s), button = ReadStr(s);
    Min = ReadInt(s);
    Max = ReadInt(s);
    Value = ReadInt(s);
    SmallChange = ReadInt(s);
    Alpha = ReadInt(s);
    Paused = ReadBool(s);
    Orientation = ReadByte(s);
    OnNotify = ReadStr(s);
    OnHold = ReadStr(s);
    OnRelease = ReadStr(s);
    IdleCommand = ReadStr(s);
    // Older records leave CaptureMask and BarSize as they were, but CapMaskLevel falls back to 128
    // before version 144.
    if (version > 118) CaptureMask = ReadBool(s);
    if (version > 127) BarSize = ReadInt(s);
    CapMaskLevel = version >= 144 ? ReadInt(s) : 128;
    Source = std::move(source);
    ThumbSource = std::move(thumb);
    ButtonSource = std::move(button);
    TrackImage.Load(Host().Pictures(), Source);
    ThumbImage.Load(Host().Pictures(), ThumbSource);
    ButtonImage.Load(Host().Pictures(), ButtonSource);
    ReloadSizes();
}

// --- scroll bar ---------------------------------------------------------------------------------

int64_t TRukoScrollbar::ThumbTravel() const
{
    // This is negative when the thumb is longer than the track. In that case DragTo does nothing
    // and SetThumbPos clamps the thumb to 0.
    return int64_t(TrackLength()) - ThumbLength();
}

// The scroll bar's track starts right after the button, with no half-thumb inset. The thumb moves
// inside the track, downward as the value grows.
TRect TRukoScrollbar::TrackRect() const
{
    const int64_t l = GetDrawLeft(), t = GetDrawTop();
    if (Orientation == OT_VERTICAL)
        return PartRect(l + (Width - TrackSize.Width) / 2, t + ButtonSize.Height, TrackSize);
    return PartRect(l + ButtonSize.Width, t + (Height - TrackSize.Height) / 2, TrackSize);
}

TRect TRukoScrollbar::ThumbRect() const
{
    const TRect track = TrackRect();
    const int64_t l = GetDrawLeft(), t = GetDrawTop();
    if (Orientation == OT_VERTICAL)
        return PartRect(l + (Width - ThumbSize.Width) / 2, int64_t(track.Top) + ThumbPos, ThumbSize);
    return PartRect(int64_t(track.Left) + ThumbPos, t + (Height - ThumbSize.Height) / 2, ThumbSize);
}

int64_t TRukoScrollbar::DragPosition(int32_t x, int32_t y) const
{
    const TRect track = TrackRect();
    // Here Grab is the pointer's offset from the thumb's leading edge, as set by GrabAt below.
    return Orientation == OT_VERTICAL ? int64_t(y) - track.Top - Grab : int64_t(x) - track.Left - Grab;
}

int32_t TRukoScrollbar::GrabAt(int32_t x, int32_t y) const
{
    const TRect thumb = ThumbRect();
    return ClampToInt32(Orientation == OT_VERTICAL ? int64_t(y) - thumb.Top : int64_t(x) - thumb.Left);
}

void TRukoScrollbar::PressTrack(int32_t x, int32_t y)
{
    const TRect thumb = ThumbRect();
    const int64_t start = Orientation == OT_VERTICAL ? thumb.Top : thumb.Left;
    TrackPressed = true;
    RepeatTimer = HoldDelay;
    // A pointer past the thumb's leading edge pages toward Max (mode 5), otherwise toward Min
    // (mode 4). The first page happens at once, and repeats come from HoldPage.
    DragMode = start < PointerAlong(x, y) ? 5 : 4;
    ChangeValue(int64_t(GetValue()) + (DragMode == 5 ? int64_t(LargeChange) : -int64_t(LargeChange)));
    Invalidate();
}

void TRukoScrollbar::HoldPage(int32_t x, int32_t y)
{
    const TRect thumb = ThumbRect();
    const int64_t along = PointerAlong(x, y);
    const bool towardsMax = DragMode == 5;
    // Paging continues only while the pointer is on the track and still beyond the thumb in the
    // paging direction. For example, when paging toward Max, the pointer at 90 with thumb bottom
    // at 80 pages, and paging stops once the bottom reaches 91.
    const bool reaching = towardsMax ? along >= (Orientation == OT_VERTICAL ? thumb.Bottom : thumb.Right)
                                     : along < (Orientation == OT_VERTICAL ? thumb.Top : thumb.Left);
    const bool paging = TrackHit(x, y) && reaching;
    if (paging)
        ChangeValue(int64_t(GetValue()) + (towardsMax ? int64_t(LargeChange) : -int64_t(LargeChange)));
    // Only a change of paging state repaints the track.
    if (paging != TrackPressed) {
        TrackPressed = paging;
        Invalidate();
    }
}

void TRukoScrollbar::PaintParts(TCustomDIBX& surface)
{
    const TRect r = TrackRect();
    // The track is split only while paging with the track pressed. Otherwise it is drawn whole in
    // cell 0.
    if ((DragMode == 4 || DragMode == 5) && TrackPressed) {
        // Split at the thumb's centre; the side being paged shows cell 1.
        const TRect thumb = ThumbRect();
        if (Orientation == OT_VERTICAL) {
            const int32_t split =
                std::clamp(ClampToInt32((int64_t(thumb.Top) + thumb.Bottom) / 2), r.Top, r.Bottom);
            PaintTrackPart(surface, TRect(r.Left, r.Top, r.Right, split), DragMode == 4 ? 1 : 0);
            PaintTrackPart(surface, TRect(r.Left, split, r.Right, r.Bottom), DragMode == 5 ? 1 : 0);
        } else {
            const int32_t split =
                std::clamp(ClampToInt32((int64_t(thumb.Left) + thumb.Right) / 2), r.Left, r.Right);
            PaintTrackPart(surface, TRect(r.Left, r.Top, split, r.Bottom), DragMode == 4 ? 1 : 0);
            PaintTrackPart(surface, TRect(split, r.Top, r.Right, r.Bottom), DragMode == 5 ? 1 : 0);
        }
    } else {
        PaintTrackPart(surface, r, 0);
    }
    PaintButtonsAndThumb(surface);
}

bool TRukoScrollbar::GetOwn(int id, TCustomParam& t)
{
    if (id == PR_LARGECHANGE) return t.SetInt(LargeChange), true;
    return TRukoSlider::GetOwn(id, t);
}

bool TRukoScrollbar::SetOwn(int id, const TCustomParam& v)
{
    if (id == PR_LARGECHANGE) return LargeChange = v.GetInt(), true;
    return TRukoSlider::SetOwn(id, v);
}

void TRukoScrollbar::SaveToStream(TKwBigStream& s) const
{
    TRukoSlider::SaveToStream(s);
    // LargeChange follows the slider's record and is read back at every version.
    WriteInt(s, LargeChange);
}

void TRukoScrollbar::LoadFromStream(TKwBigStream& s, int32_t version)
{
    TRukoSlider::LoadFromStream(s, version);
    LargeChange = ReadInt(s);
}

} // namespace ruko
