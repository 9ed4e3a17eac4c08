/*
 * Implements the property motion. Each Step finds the target (by handle once found, by name before
 * that) and writes the value for the elapsed time into the chosen property. It then advances
 * Elapsed by the frame time. Step returns 1 to end the motion on the last value, on a lost target
 * or on a write that throws. The start value is read from the target the first time it is found,
 * unless a load already supplied it. Saving stores the target by name so a load can look it up
 * again.
 */
#include "components/propmotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/error.h"
#include "base/globals.h"
#include "components/baselist.h"
#include "io/fields.h"

namespace ruko {

TRukoPropMotion::TRukoPropMotion(TRukoBaseList* owner)
    : TRukoComponent(owner), value_(CreateParamByType(ptFloat))
{
}

Extended TRukoPropMotion::ValueAt() const
{
    // Elapsed 0 always gives the start value, and the target value is given once e reaches d - 1.
    if (Elapsed == 0) return StartValue;
    const int64_t d = Duration, e = Elapsed;
    if (d <= 0 || e >= d - 1) return TargetValue;
    const Extended delta = TargetValue - StartValue;
    const Extended quarter = std::numbers::pi_v<Extended> / 2;
    switch (Easing) {
    case 1:
        // Slow start: with d 1000 and e 500, the sine of 499/1000 of a quarter turn is about
        // 0.706, so the value is about 29% of the way.
        return TargetValue - std::sin(static_cast<Extended>(d - e - 1) * quarter / d) * delta;
    case 2:
        // Slow end: at e 500 of 1000 the value is sin(π/4), about 0.707 of the way.
        return StartValue + std::sin(static_cast<Extended>(e) * quarter / d) * delta;
    default:
        return StartValue + delta * e / d;
    }
}

int TRukoPropMotion::Step()
{
    if (Paused) return 0;
    if (!Owner) return 1;
    TRukoObject* target = Target ? Owner->Resolve(Target) : nullptr;
    // A held handle that no longer resolves ends the motion; the target is not looked up by name
    // again.
    if (Target && !target) return 1;
    if (!target) {
        target = TargetName.empty() ? nullptr : Owner->FindComponent(TargetName);
        // A missing target, or a property id outside 0..170, ends the motion before anything is
        // written.
        if (!target || PropId < 0 || PropId > 170) return 1;
        Target = target->Handle;
        if (!startKnown_) {
            std::unique_ptr<TCustomParam> start = CreateParamByType(ptFloat);
            target->GetProperty(PropId, *start);
            StartValue = start->GetFloat();
            startKnown_ = true;
        }
    }
    // ends is decided before Elapsed advances, so the step that writes the target value is the one
    // that returns 1. With Duration 1000, that is the step run at Elapsed 999.
    const bool ends = Elapsed != 0 && (Duration <= 0 || int64_t{Elapsed} >= int64_t{Duration} - 1);
    value_->SetFloat(ValueAt());
    try {
        target->SetProperty(PropId, *value_);
    } catch (const ERukoError&) {
        return 1; // a property that cannot be written ends the motion
    }
    // Elapsed saturates at INT32_MAX instead of wrapping to a negative value.
    Elapsed = static_cast<int32_t>(std::min<int64_t>(int64_t{Elapsed} + FrameDelta, INT32_MAX));
    return ends ? 1 : 0;
}

bool TRukoPropMotion::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_PLAYING:
        return t.SetFlag(!Paused), true;
    default:
        return TRukoComponent::GetOwn(id, t);
    }
}

bool TRukoPropMotion::SetOwn(int id, const TCustomParam& v)
{
    if (id != PR_PAUSED) return TRukoComponent::SetOwn(id, v);
    Paused = v.GetFlag();
    return true;
}

void TRukoPropMotion::SaveToStream(TKwBigStream& s) const
{
    TRukoComponent::SaveToStream(s);
    const TRukoObject* target = Target && Owner ? Owner->Resolve(Target) : nullptr;
    // Not found yet: the name it will be looked up by.
    WriteStr(s, target ? target->Name : (Target ? std::string() : TargetName));
    WriteInt(s, PropId);
    WriteExtended(s, TargetValue);
    WriteInt(s, Duration);
    WriteInt(s, Easing);
    WriteExtended(s, StartValue);
    WriteInt(s, Elapsed);
    WriteBool(s, Paused);
}

void TRukoPropMotion::LoadFromStream(TKwBigStream& s, int32_t version)
{
    TRukoComponent::LoadFromStream(s, version);
    TargetName = ReadStr(s);
    PropId = ReadInt(s);
    TargetValue = ReadExtended(s);
    Duration = ReadInt(s);
    Easing = ReadInt(s);
    StartValue = ReadExtended(s);
    Elapsed = std::max(ReadInt(s), 0);
    // Paused is stored only in streams of version 126 and later; older ones load it as false.
    Paused = version > 125 && ReadBool(s);
    Target = 0;
    // A motion saved partway keeps its saved StartValue. One saved at Elapsed 0 reads the start
    // value from the target when it is found.
    startKnown_ = Elapsed > 0;
}

} // namespace ruko
