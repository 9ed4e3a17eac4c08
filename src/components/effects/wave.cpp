/*
 * Shifts each row of what a wave's children draw sideways by a sine offset. Step turns frame time
 * into phase ticks and recomputes the per-row offsets in WaveSurface; Paint sends the children's
 * drawing through WaveSurface onto the real target, with rows counted from Origin, the wave's
 * drawn top. NotifyDirty widens dirty rectangles by |Amp| so shifted pixels are redrawn.
 */
#include "components/wave.h"

#include "base/numbers.h"
#include "components/baselist.h"
#include "io/fields.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ruko {

namespace {

// The amplitude stays within the coordinate range, so shifted positions never overflow.
int32_t AmpInRange(int64_t v)
{
    // Setters and loading both clamp through this.
    return int32_t(std::clamp<int64_t>(v, -MaxComponentCoord, MaxComponentCoord));
}

// The target of a wave outside any list until it paints.
TCustomDIBX& NoTarget()
{
    // Shared by every wave created without an owner; Paint gives WaveSurface the real target
    // through SetTarget.
    static TDIBX surface(1, 1, 32);
    return surface;
}

} // namespace

TRukoWave::TRukoWave(TRukoBaseList* owner)
    : TRukoControl(owner), WaveSurface(owner ? static_cast<TCustomDIBX&>(owner->Surface()) : NoTarget())
{
}

void TRukoWave::SetAmp(int32_t v)
{
    // Invalidated before and after the change, since NotifyDirty widens by the Amp of the moment.
    v = AmpInRange(v);
    if (v == Amp) return;
    // The old reach and the new.
    Invalidate();
    Amp = v;
    UpdateOffsets();
    Invalidate();
}

void TRukoWave::SetWaveLen(int32_t v)
{
    // At least 1, as UpdateOffsets divides a turn by it.
    v = std::max(v, 1);
    if (v == WaveLen) return;
    WaveLen = v;
    if (UpdateOffsets()) Invalidate();
}

void TRukoWave::SetPeriod(int32_t v)
{
    Period = std::max(v, 1);
}

void TRukoWave::FitSurface()
{
    // Offsets holds one entry per row, so a new height resizes the surface and refills them.
    if (WaveSurface.Offsets.size() != size_t(std::max(Height, 0))) {
        WaveSurface.SetSize(Width, Height, 32);
        UpdateOffsets();
    }
    WaveSurface.Origin = GetDrawTop();
}

bool TRukoWave::UpdateOffsets()
{
    bool changed = false;
    const double turn = 2 * std::numbers::pi;
    // Phase counts 1/256 turns, and each row adds 1/WaveLen turn: with Amp 10, WaveLen 40 and
    // Phase 0, row 10 is shifted by sin(π/2)·10 = 10. The result tells whether any offset changed,
    // so callers invalidate only then.
    const double start = turn * Phase / 256;
    const double step = turn / WaveLen;
    for (size_t i = 0; i < WaveSurface.Offsets.size(); ++i) {
        const int32_t offset = int32_t(std::nearbyint(std::sin(start + double(i) * step) * Amp));
        if (offset != WaveSurface.Offsets[i]) {
            WaveSurface.Offsets[i] = offset;
            changed = true;
        }
    }
    return changed;
}

int TRukoWave::Step()
{
    if (int result = TRukoControl::Step()) return result;
    FitSurface();
    if (AniPaused || !Owner) return 0;
    // 64 bits: a long period's remainder times 256 passes the 32-bit range.
    const int64_t t = int64_t{Owner->FrameDelta} * 256 + PhaseRest;
    PhaseRest = int32_t(t % Period);
    const int64_t k = t / Period;
    if (k != 0) {
        // The phase runs backwards; C++ % keeps the sign, hence the wrap of negative results.
        int64_t phase = (Phase - k) % PhaseCount;
        Phase = int32_t(phase < 0 ? phase + PhaseCount : phase);
        if (UpdateOffsets()) Invalidate();
    }
    return 0;
}

void TRukoWave::Paint(TCustomDIBX& surface)
{
    if (!GetVisible()) return;
    // Without amplitude the children draw straight onto the target.
    if (Amp == 0) {
        PaintChildren(surface);
        return;
    }
    FitSurface();
    WaveSurface.SetTarget(surface);
    // WaveSurface clips to the same rectangle as the target.
    WaveSurface.ClipRect = surface.ClipRect;
    PaintChildren(WaveSurface);
}

void TRukoWave::NotifyDirty(TRect& r) const
{
    // What the children draw moves up to |Amp| to either side.
    const int64_t reach = std::abs(int64_t{Amp});
    // Only the sides are widened, saturating at the int32 range.
    r.Left = ClampToInt32(r.Left - reach);
    r.Right = ClampToInt32(r.Right + reach);
    TRukoControl::NotifyDirty(r);
}

bool TRukoWave::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_DELAY:
        return t.SetInt(Period), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_AMP:
        return t.SetInt(Amp), true;
    case PR_WAVELEN:
        return t.SetInt(WaveLen), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_PLAYING:
        return t.SetFlag(!Paused && !AniPaused), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoWave::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_WIDTH:
    case PR_HEIGHT:
        // A new size refits the surface and its offsets.
        TRukoControl::SetOwn(id, v);
        FitSurface();
        return true;
    case PR_DELAY:
        return SetPeriod(v.GetInt()), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_AMP:
        return SetAmp(v.GetInt()), true;
    case PR_WAVELEN:
        return SetWaveLen(v.GetInt()), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoWave::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
    WriteInt(s, Amp);
    WriteInt(s, WaveLen);
    WriteInt(s, Period);
    WriteStr(s, IdleCommand);
    WriteBool(s, Paused);
}

void TRukoWave::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    // Loaded values are limited as the setters limit them, then the surface and offsets are
    // rebuilt.
    Amp = AmpInRange(ReadInt(s));
    WaveLen = std::max(ReadInt(s), 1);
    Period = std::max(ReadInt(s), 1);
    if (version > 103) {
        IdleCommand = ReadStr(s);
        Paused = ReadBool(s);
    }
    WaveSurface.SetSize(Width, Height, 32);
    UpdateOffsets();
    WaveSurface.Origin = GetDrawTop();
}

} // namespace ruko
