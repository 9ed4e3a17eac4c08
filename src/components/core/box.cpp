/*
 * Draws a filled, optionally bordered rectangle with an alpha, carries a motion picked by file
 * name, and while moving drops fading copies of itself into its parent. Script reads and writes
 * reach the box fields through GetOwn and SetOwn, which fall back to the control's own handling.
 * Saving writes the control part and then the box fields in one fixed order, which loading reads
 * back gated by the stream version. Step runs the control's motion first and only samples the
 * box's place for after-images when that step returned zero.
 */
#include "components/box.h"

#include "base/numbers.h"
#include "base/text.h"
#include "components/alphafill.h"
#include "components/baselist.h"
#include "io/fields.h"

#include <cmath>

namespace ruko {

TRukoBox::TRukoBox(TRukoBaseList* owner) : TRukoControl(owner) {}

void TRukoBox::SetSource(const std::string& name)
{
    // The old motion is detached for any new name, but a new one is loaded only for names ending
    // in ".rmt", compared case-insensitively.
    if (name == Source) return;
    Source = name;
    DetachMotion();
    if (name.size() >= 4 && LowerCaseText(name.substr(name.size() - 4)) == ".rmt") LoadMotion(name);
}

void TRukoBox::SetAlpha(int32_t v)
{
    if (v == Alpha) return;
    Alpha = v;
    Invalidate();
}

void TRukoBox::SetBorder(int32_t width, int32_t color)
{
    if (width == BorderWidth && color == BorderColor) return;
    // Invalidated before and after the change, so both the old and the new appearance are redrawn.
    Invalidate();
    BorderWidth = width;
    BorderColor = color;
    Invalidate();
}

void TRukoBox::Paint(TCustomDIBX& surface)
{
    // Alpha outside 1..511 draws nothing, children included; a negative Color or BorderColor skips
    // that part.
    if (!GetVisible() || Alpha < 1 || Alpha > 511) return;
    TRect r = GetDrawRect();
    if (BorderWidth > 0) {
        if (BorderColor >= 0) FrameWithAlpha(surface, r, BorderWidth, BorderColor, Alpha);
        if (Color >= 0) {
            // The inner area shrinks by the border on each side in 64-bit, e.g. 10,10,50,40 with
            // width 3 gives 13,13,47,37; a border as wide as the box leaves it empty, so nothing
            // is filled.
            int64_t w = BorderWidth;
            TRect inner(ClampToInt32(r.Left + w), ClampToInt32(r.Top + w), ClampToInt32(r.Right - w),
                        ClampToInt32(r.Bottom - w));
            if (!inner.IsEmpty()) FillWithAlpha(surface, inner, Color, Alpha);
        }
    } else if (Color >= 0) {
        FillWithAlpha(surface, r, Color, Alpha);
    }
    // Children are painted after the box, so they appear on top of it.
    PaintChildren(surface);
}

int TRukoBox::Step()
{
    if (int result = TRukoControl::Step()) return result;
    // Elapsed time is counted in the owner's FrameDelta; with BlurSpan 50 and 16 per frame the
    // fourth frame reaches 64 and takes a sample.
    if (BlurSpan <= 0 || BlurDelay <= 0 || !Owner || !Parent) return 0;
    blurElapsed_ += Owner->FrameDelta;
    if (blurElapsed_ < BlurSpan) return 0;
    blurElapsed_ = 0;
    TRect place(Left, Top, Width, Height);
    if (place == blurPlace_ && BorderWidth == blurBorder_) return 0;
    // The first sample only records the place; a copy is made only when a later sample differs
    // from the recorded one.
    bool first = blurPlace_ == TRect() && blurBorder_ == 0;
    blurPlace_ = place;
    blurBorder_ = BorderWidth;
    if (first) return 0;
    auto copy = std::make_unique<TRukoBlurBox>(Owner, *this);
    TRukoBlurBox* raw = copy.get();
    raw->Name = Owner->MakeUniqueName(Name.empty() ? std::string("blur") : Name);
    Owner->Register(raw);
    Parent->InsertChild(std::move(copy));
    raw->Invalidate();
    return 0;
}

TRukoBlurBox::TRukoBlurBox(TRukoBaseList* owner, const TRukoBox& source)
    : TAfterImage(owner, source, source.Alpha / 2)
{
    // One below the source, except at INT32_MIN, where subtracting would overflow.
    Priority = source.Priority == INT32_MIN ? INT32_MIN : source.Priority - 1;
    Left = source.Left;
    Top = source.Top;
    Width = source.Width;
    Height = source.Height;
    OffsetX = source.OffsetX;
    OffsetY = source.OffsetY;
    PlusX = source.PlusX;
    PlusY = source.PlusY;
    MotionX = source.MotionX;
    MotionY = source.MotionY;
    PosZoomed = source.PosZoomed;
    Color = source.Color;
    BorderWidth = source.BorderWidth;
    BorderColor = source.BorderColor;
    ClipLeft = source.ClipLeft;
    ClipTop = source.ClipTop;
    ClipWidth = source.ClipWidth;
    ClipHeight = source.ClipHeight;
    // IM_ALL is set so the copy does not take the mouse.
    IgnoreMouse = IM_ALL;
    Alpha = StartAlpha();
}

int32_t BoxAfterImageAlphaAt(int32_t start, int32_t elapsed, int32_t lifetime)
{
    // Fades by the start's low byte over the lifetime, e.g. start 100, elapsed 15, lifetime 60
    // gives 100 - 25 = 75.
    return start - static_cast<int32_t>(std::nearbyint(double(elapsed) / lifetime * (start % 256)));
}

bool TRukoBox::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_BORDERWIDTH:
        return t.SetInt(BorderWidth), true;
    case PR_BORDERCOLOR:
        return t.SetInt(BorderColor), true;
    case PR_ALPHA:
        return t.SetInt(Alpha), true;
    case PR_DELAY:
        return t.SetInt(Delay), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_REPEAT:
        return t.SetFlag(RepeatFlag), true;
    case PR_ONPLAYEND:
        return t.SetStr(PlayEndCommand), true;
    case PR_AUTOSCRAP:
        return t.SetFlag(AutoScrapFlag), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_BLURSPAN:
        return t.SetInt(BlurSpan), true;
    case PR_BLURDELAY:
        return t.SetInt(BlurDelay), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoBox::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_BORDERWIDTH:
        // Width comes through SizeFromScript, clamped to 0..MaxComponentSize; the color is stored
        // as given.
        return SetBorder(SizeFromScript(v), BorderColor), true;
    case PR_BORDERCOLOR:
        return SetBorder(BorderWidth, v.GetInt()), true;
    case PR_ALPHA:
        return SetAlpha(v.GetInt()), true;
    case PR_DELAY:
        return Delay = v.GetInt(), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_REPEAT:
        RepeatFlag = v.GetFlag();
        // Switching Repeat on restarts a motion that has already ended.
        if (RepeatFlag && Motion && Motion->Ended()) Motion->Restart();
        return true;
    case PR_ONPLAYEND:
        return PlayEndCommand = v.GetStr(), true;
    case PR_AUTOSCRAP:
        return AutoScrapFlag = v.GetFlag(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_BLURSPAN:
        return BlurSpan = v.GetInt(), true;
    case PR_BLURDELAY:
        return BlurDelay = v.GetInt(), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoBox::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
    WriteInt(s, BorderWidth);
    WriteInt(s, BorderColor);
    WriteInt(s, Alpha);
    WriteStr(s, IdleCommand);
    WriteStr(s, Source);
    WriteBool(s, RepeatFlag);
    WriteBool(s, AutoScrapFlag);
    WriteStr(s, PlayEndCommand);
    WriteBool(s, Paused);
    WriteBool(s, AniPaused);
    WriteInt(s, BlurSpan);
    WriteInt(s, BlurDelay);
}

void TRukoBox::LoadFromStream(TKwBigStream& s, int32_t version)
{
    // The reads must stay in the order SaveToStream writes; streams of version 103 or below end
    // after Alpha, and blur fields exist only above 139.
    LoadControlPart(s, version);
    BorderWidth = ReadInt(s);
    BorderColor = ReadInt(s);
    Alpha = ReadInt(s);
    if (version > 103) {
        IdleCommand = ReadStr(s);
        // Goes through SetSource, so a stored ".rmt" name loads its motion again.
        SetSource(ReadStr(s));
        RepeatFlag = ReadBool(s);
        AutoScrapFlag = ReadBool(s);
        PlayEndCommand = ReadStr(s);
        Paused = ReadBool(s);
        AniPaused = ReadBool(s);
    }
    if (version > 139) {
        BlurSpan = ReadInt(s);
        BlurDelay = ReadInt(s);
    }
}

} // namespace ruko
