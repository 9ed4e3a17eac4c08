/*
 * Animates a value bar, where SetValue chooses a phase: a loss shows the lower value at once and
 * keeps the lost part as a trail that shrinks after a delay, and a rise grows the bar from what it
 * shows toward the value. Step advances the phase by the owner's frame time at range / Duration
 * per millisecond, and Finish snaps the bar to the value and stops. Paint turns the shown value
 * and the trail into pixel lengths and tiles the picture's two cells along them from the start
 * end. Resize takes the bar size from the picture and BarSize, and the setters for the picture,
 * orientation and bar size call it. Records store the raw value, and loading ends with Finish, so
 * no animation survives a load.
 */
#include "components/gauge.h"

#include "base/numbers.h"
#include "components/baselist.h"
#include "graphics/bromcache.h"
#include "io/fields.h"

#include <algorithm>
#include <cmath>

namespace ruko {

namespace {

// NaN and infinities give 0, and other values are truncated toward zero and clamped to int32, so
// -3.7 gives -3 and 1e12 gives INT32_MAX.
int32_t ClampedTrunc(double v)
{
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

int32_t TRukoGauge::GetValue() const
{
    return RangeValue(Value, Min, Max);
}

void TRukoGauge::Resize()
{
    // The picture holds two cells side by side, so a 64 by 10 picture gives a 32 by 10 bar.
    const int32_t cellWidth = Image.Width() / 2, cellHeight = Image.Height();
    BarWidth = Image.Exists() ? cellWidth : 0;
    BarHeight = Image.Exists() ? cellHeight : 0;
    // BarSize replaces only the length along the orientation, capped at MaxComponentSize, and the
    // cross size stays the cell's.
    if (BarSize > 0 && Image.Exists())
        (Orientation == OT_VERTICAL ? BarHeight : BarWidth) = std::min(BarSize, MaxComponentSize);
    SetWidth(BarWidth);
    SetHeight(BarHeight);
    Invalidate();
}

void TRukoGauge::SetSource(const std::string& name)
{
    Source = name;
    // Resize follows the load, so the gauge takes the new picture's size.
    Image.Load(Host().Pictures(), name);
    Resize();
}

void TRukoGauge::SetOrientation(uint8_t v)
{
    Orientation = v;
    Resize();
}

void TRukoGauge::SetBarSize(int32_t v)
{
    BarSize = v;
    Resize();
}

void TRukoGauge::SetMin(int32_t v)
{
    Min = v;
    // A new range ends any animation: a trail of the old range would come back otherwise.
    Finish();
}

void TRukoGauge::SetMax(int32_t v)
{
    Max = v;
    Finish();
}

void TRukoGauge::SetValue(int32_t v)
{
    // Old and new values are compared after clamping to the range. For example, with Min 0 and Max
    // 100, going from 80 to 30 shows 30 at once with Lag 50 and LagValue 50, starts the delay and
    // then shrinks.
    const int32_t old = GetValue();
    Value = v;
    const int32_t now = GetValue();
    if (now < old) {
        Shown = now;
        // The difference is taken in 64 bits and clamped, so a range wider than int32 cannot
        // overflow it.
        Lag = ClampToInt32(int64_t(old) - now);
        LagValue = Lag;
        DelayLeft = Delay;
        Phase = PhaseShrinking;
    } else {
        // A rise, or no change, drops any trail at once and grows from the value now shown, which
        // may still be below the old value when an earlier rise was still growing.
        Lag = 0;
        LagValue = Shown;
        Phase = PhaseGrowing;
    }
    Invalidate();
}

void TRukoGauge::Finish()
{
    Shown = GetValue();
    Lag = 0;
    LagValue = Shown;
    Phase = PhaseIdle;
    Invalidate();
}

int TRukoGauge::Step()
{
    // The base control's nonzero result is returned unchanged, and the gauge does not step on that
    // frame.
    if (int r = TRukoControl::Step(); r != 0) return r;
    if (Phase == PhaseIdle) return 0;
    // Without an owner the delta is 0, so nothing advances.
    const int32_t delta = Owner ? Owner->FrameDelta : 0;
    // The delay counts down by frame time, and shrinking starts on the step after it reaches 0 or
    // less, with nothing carried over.
    if (Phase == PhaseShrinking && DelayLeft > 0) {
        DelayLeft -= delta;
        return 0;
    }
    const int64_t range = int64_t(Max) - Min;
    // A Duration of 0 or less, or a range that is empty or reversed, ends the animation at once.
    if (Duration <= 0 || range <= 0) {
        Finish();
        return 0;
    }
    // For example, a range of 100, a Duration of 1000 and a delta of 16 give 1.6 per step, so a
    // trail of 50 is gone after about 31 steps.
    const double speed = double(range) / Duration * delta;
    if (Phase == PhaseShrinking) {
        LagValue -= speed;
        Lag = ClampedTrunc(LagValue);
        // The trail ends once less than one unit is left.
        if (Lag < 1) return Finish(), 0;
    } else {
        LagValue += speed;
        Shown = ClampedTrunc(LagValue);
        // Growth ends on reaching the value, and Finish sets Shown to the value so an overshoot is
        // never drawn.
        if (Shown >= GetValue()) return Finish(), 0;
    }
    Invalidate();
    return 0;
}

void TRukoGauge::PaintSegment(TCustomDIBX& surface, int cell, int64_t from, int64_t length) const
{
    const int32_t cellWidth = Image.Width() / 2, cellHeight = Image.Height();
    if (length <= 0 || cellWidth <= 0 || cellHeight <= 0) return;
    const TRect r = GetDrawRect();
    const bool vertical = Orientation == OT_VERTICAL;
    // The start end: bottom (vertical) or left; Reverse starts at the top or the right.
    const bool backwards = vertical != Reverse;
    TRect part = r;
    int64_t anchor;
    if (vertical) {
        anchor = backwards ? r.Bottom : r.Top;
        // Going backwards, a segment ends `from` pixels before the anchor. For example, with a
        // bottom of 200, from 30 and length 20, it covers 150 to 170.
        const int64_t a = backwards ? anchor - from - length : anchor + from;
        part.Top = ClampToInt32(a);
        part.Bottom = ClampToInt32(a + length);
    } else {
        anchor = backwards ? r.Right : r.Left;
        const int64_t a = backwards ? anchor - from - length : anchor + from;
        part.Left = ClampToInt32(a);
        part.Right = ClampToInt32(a + length);
    }
    // The pattern repeats from the start end.
    const int64_t period = vertical ? cellHeight : cellWidth;
    // The tiling offset is taken from the segment's distance to the anchor, so the trail continues
    // the bar's pattern and the pattern stays fixed to the start end as the lengths change.
    const int64_t first = vertical ? part.Top : part.Left;
    const int32_t offset = int32_t(PatternOffset(first - anchor, period));
    // The source rectangle picks cell 0 for the bar or cell 1 for the trail.
    DrawCachedTiled(Image.Frame(), surface, part, vertical ? 0 : offset, vertical ? offset : 0, Alpha, false,
                    false, TRect(cell * cellWidth, 0, (cell + 1) * cellWidth, cellHeight));
}

void TRukoGauge::Paint(TCustomDIBX& surface)
{
    const int64_t range = int64_t(Max) - Min;
    // Painting is skipped when nothing of the gauge can show, but the children are painted in
    // every case.
    if (Width > 0 && Height > 0 && Alpha > 0 && Image.Exists() && range > 0 &&
        !IntersectRect(GetDrawRect(), surface.EffectiveClip()).IsEmpty()) {
        const int64_t length = Orientation == OT_VERTICAL ? BarHeight : BarWidth;
        // The bar counts from Min and never leaves the gauge; the trail takes at most the rest.
        const auto part = [&](int64_t units) {
            // For example, a length of 200 pixels and a range of 100 give 74 pixels for Shown -
            // Min = 37 and 100 pixels for a Lag of 50, which fits under the 126 pixels left.
            return int64_t(std::nearbyint(double(length) * double(units) / double(range)));
        };
        const int64_t bar = std::clamp<int64_t>(part(int64_t(Shown) - Min), 0, length);
        const int64_t trail = std::clamp<int64_t>(part(Lag), 0, length - bar);
        PaintSegment(surface, 0, 0, bar);
        PaintSegment(surface, 1, bar, trail);
    }
    PaintChildren(surface);
}

bool TRukoGauge::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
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
    case PR_DURATION:
        return t.SetInt(Duration), true;
    case PR_DELAY:
        return t.SetInt(Delay), true;
    case PR_REVERSE:
        return t.SetFlag(Reverse), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_BARSIZE:
        return t.SetInt(BarSize), true;
    case PR_PLAYING:
        // Playing covers the delay as well as the shrinking and the growth.
        return t.SetFlag(Phase != PhaseIdle), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoGauge::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_MIN:
        return SetMin(v.GetInt()), true;
    case PR_MAX:
        return SetMax(v.GetInt()), true;
    case PR_VALUE:
        return SetValue(v.GetInt()), true;
    case PR_ALPHA:
        if (v.GetInt() != Alpha) {
            Alpha = v.GetInt();
            Invalidate();
        }
        return true;
    case PR_PAUSED:
        // Paused is only stored here, and IsPaused reports it.
        return Paused = v.GetFlag(), true;
    case PR_ORIENTATION:
        return SetOrientation(uint8_t(v.GetInt())), true;
    case PR_DURATION:
        // Duration and Delay are read on later steps, so an animation that is running picks up a
        // new Duration at once, while a new Delay applies only to the next loss.
        return Duration = v.GetInt(), true;
    case PR_DELAY:
        return Delay = v.GetInt(), true;
    case PR_REVERSE:
        if (v.GetFlag() != Reverse) {
            Reverse = v.GetFlag();
            Invalidate();
        }
        return true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_BARSIZE:
        return SetBarSize(v.GetInt()), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoGauge::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
    WriteStr(s, Source);
    // Value is stored raw, unclamped, so a later change to the range can bring it back into view.
    for (int32_t v : {Min, Max, Value, Alpha})
        WriteInt(s, v);
    WriteBool(s, Paused);
    WriteByte(s, Orientation);
    WriteInt(s, Duration);
    WriteInt(s, Delay);
    WriteBool(s, Reverse);
    WriteStr(s, IdleCommand);
    WriteInt(s, BarSize);
}

void TRukoGauge::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    // The name is applied only after every field is read, so Resize sees the loaded Orientation
    // and BarSize.
    std::string source = ReadStr(s);
    Min = ReadInt(s);
    Max = ReadInt(s);
    Value = ReadInt(s);
    Alpha = ReadInt(s);
    Paused = ReadBool(s);
    Orientation = ReadByte(s);
    Duration = ReadInt(s);
    Delay = ReadInt(s);
    Reverse = ReadBool(s);
    // Records above version 124 add the idle command, and records above 127 add the bar size.
    if (version > 124) IdleCommand = ReadStr(s);
    if (version > 127) BarSize = ReadInt(s);
    Source = std::move(source);
    Image.Load(Host().Pictures(), Source);
    Resize();
    // A running animation is not kept: the bar shows the value.
    Finish();
}

} // namespace ruko
