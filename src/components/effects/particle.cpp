/*
 * Runs the particle emitter and its particles. The emitter's Step moves through three phases: on
 * its first step it simulates the clamped pre-run time at once; while emitting it turns the
 * accumulated frame time into whole 16 ms steps for Emit; once a positive duration runs out it
 * only moves particles until none is left. Emit drops particles a script deleted, moves the
 * others, then makes births while the birth timer is at or below zero, each newborn advanced by
 * the steps of this call that follow its birth. A particle keeps its law's state in its own
 * fields, set by Init and advanced by Move, or plays the emitter's shared motion in its own Step.
 * Emitter and particle point at each other through raw pointers, and whichever side ends the link
 * clears it.
 */
#include "components/particle.h"

#include "base/numbers.h"
#include "components/baselist.h"
#include "components/cliplist.h"
#include "io/fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <typeinfo>

namespace ruko {

namespace {

// The star law draws its start angle within one turn of this, and the twister law wraps its angle
// by it.
constexpr Extended TwoPi = 2 * std::numbers::pi_v<Extended>;

// The laws keep their state in extended reals; their sines are taken in double precision, which
// is all a pixel position needs, at a fraction of the cost of large extended arguments.
Extended Sin(Extended a)
{
    return std::sin(double(a));
}

Extended Cos(Extended a)
{
    return std::cos(double(a));
}

int32_t Coord(Extended v)
{
    // Saturates to the component coordinate range, so a huge law value becomes an edge position
    // instead of overflowing int32.
    return SaturateToInt32(v, -MaxComponentCoord, MaxComponentCoord);
}

int32_t NearestCoord(Extended v)
{
    // Rounds under the current rounding mode, which is to nearest with ties to even by default:
    // 2.5 gives 2, 3.5 gives 4.
    return Coord(std::nearbyint(double(v)));
}

// Toward zero; the integer conversion is exact in this range and far cheaper than truncl.
Extended Trunc(Extended v)
{
    // 0x1p62 is 2^62, well inside int64, so the cast cannot overflow; larger values and NaN (whose
    // comparison fails) go through std::trunc.
    return std::fabs(v) < 0x1p62L ? Extended(int64_t(v)) : std::trunc(v);
}

int32_t TruncCoord(Extended v)
{
    return Coord(Trunc(v));
}

bool Finite(Extended a, Extended b)
{
    return std::isfinite(a) && std::isfinite(b);
}

TEffectRandom& DetachedRandom()
{
    // Used by emitters that have no owner list, so Random always has a generator to return; it
    // lives until the program ends.
    static TEffectRandom random;
    return random;
}

// The integer an expression leaves, or none.
bool EvalInt(TRukoParser& program, int32_t& value)
{
    // An expression with no steps, or one that leaves no result, yields false so the caller can
    // pick its own default.
    if (program.Steps.empty()) return false;
    program.Execute();
    if (!program.Result) return false;
    value = program.Result->GetInt();
    return true;
}

} // namespace

// --- one particle ---------------------------------------------------------------------------

TRukoParticleImages::TRukoParticleImages(TRukoBaseList* owner, TRukoParticle& emitter)
    : TRukoCustomImages(owner), emitter_(&emitter)
{
    IgnoreMouse = IM_ALL;
}

// A particle destroyed before its emitter leaves the list, so sprites_ never keeps a freed
// pointer; DestroySprites and Forget clear emitter_ first, which makes this a no-op for them.
TRukoParticleImages::~TRukoParticleImages()
{
    // While the whole list goes, the emitter may be gone already (and forgets nothing).
    if (emitter_ && Owner && !Owner->Destroying()) emitter_->Forget(this);
}

TRukoParticle* TRukoParticleImages::Emitter() const
{
    // During list teardown the emitter may already be freed, so the link is not used; callers
    // treat null as an emitter that is gone.
    if (!Owner || Owner->Destroying()) return nullptr;
    return emitter_;
}

TRukoImageList& TRukoParticleImages::GetFrameList()
{
    // Returned while there is no emitter, so callers always get a list to read, and it is empty.
    static TRukoImageList none;
    TRukoParticle* emitter = Emitter();
    return emitter ? emitter->Frames : none;
}

void TRukoParticleImages::EmitterSize(int32_t& width, int32_t& height) const
{
    const TRukoParticle* emitter = Emitter();
    width = emitter ? emitter->Width : 0;
    height = emitter ? emitter->Height : 0;
}

bool TRukoParticleImages::StateFinite() const
{
    // A single non-finite value, such as a NaN parameter copied from a script, ends the particle
    // in Init before any law runs on it.
    for (Extended v :
         {State1, State2, State3, State4, State5, State6, MaxDist, Params[0], Params[1], Params[2]})
        if (!std::isfinite(v)) return false;
    return true;
}

void TRukoParticleImages::MarkDirty(const TRect& r, const TParticleDirtyTarget* target)
{
    // Without a target, or once the particle is no longer a child of the emitter, the rectangle is
    // invalidated the ordinary way; otherwise it goes to the base window worked out once per Emit,
    // together with the emitter's bounds.
    if (!target || Parent != target->Parent) {
        InvalidateRect(r);
        return;
    }
    if (GetVisible() && Owner && target->Base) MarkDirtyOn(*target->Base, &target->ParentBounds, r);
}

void TRukoParticleImages::MoveTo(int32_t x, int32_t y, const TParticleDirtyTarget* target)
{
    // Not through SetLeft: that would take the place a shared motion wrote.
    if (x == Left && y == Top) return;
    // 64-bit differences: the old and the new place may lie at opposite ends of the int32 range.
    const int64_t dx = int64_t{x} - Left, dy = int64_t{y} - Top;
    // A step moves a particle a few pixels: one rectangle over both places, unless it jumped.
    const bool near =
        std::llabs(dx) <= TClipList::MergeDistance && std::llabs(dy) <= TClipList::MergeDistance;
    // Taken before Left and Top change, so the old place is marked dirty as well as the new one.
    const TRect before = GetBoundsRect();
    Left = x;
    Top = y;
    // An unrotated picture placed by Left and Top moves with them, unless its edges saturated.
    constexpr int32_t Far = 1 << 30;
    const bool shifts = near && !HasMotion() && !PosZoomed && !(HasPicture && IsRotated()) &&
                        before.Left > -Far && before.Top > -Far && before.Right < Far && before.Bottom < Far;
    const TRect after = shifts ? TRect(before.Left + int32_t(dx), before.Top + int32_t(dy),
                                       before.Right + int32_t(dx), before.Bottom + int32_t(dy))
                               : GetBoundsRect();
    // An empty rectangle or a far jump is marked on its own; a short move is merged, e.g.
    // (10,10,20,20) moved 3 px right becomes the single rectangle (10,10,23,20).
    if (!near || before.IsEmpty() || after.IsEmpty()) {
        MarkDirty(before, target);
        MarkDirty(after, target);
    } else {
        MarkDirty(UnionRect(before, after), target);
    }
}

void TRukoParticleImages::Init(TEffectRandom& random)
{
    OffsetX = Width / 2;
    OffsetY = Height / 2;
    Extended& p1 = Params[0];
    Extended& p2 = Params[1];
    Extended& p3 = Params[2];
    switch (MotionKind) {
    // Snow: State4 is the sway phase gained per step, 0.02 plus a random share of 0.02; a fall
    // speed that is not positive (NaN included) becomes 0.1 px per step; when p3 > p2, State3 adds
    // a random share of p3 − p2 to the sway width p2.
    case PM_SNOW:
        BaseX = Left;
        BaseY = Top;
        State3 = 0;
        State4 = random.Real() * 0.02 + 0.02;
        if (!(p1 > 0)) p1 = 0.1;
        if (p3 > p2) State3 = random.Real() * (p3 - p2);
        break;
    // Star: State5 is a random angle and State6 the radius, starting at p1 + 0.1. MaxDist reaches
    // the emitter corner farthest from the base: for a 200 × 100 emitter and base (150, 20) that
    // is (0, 100), so MaxDist is hypot(150, 80) = 170. The per-step turn p3 is set to between 0.7
    // and 1.0 of itself.
    case PM_STAR: {
        BaseX = Left;
        BaseY = Top;
        State5 = random.Real() * TwoPi;
        State6 = p1 + 0.1;
        MoveTo(ClampToInt32(int64_t{NearestCoord(State6 * Cos(State5))} + BaseX),
               ClampToInt32(int64_t{NearestCoord(State6 * Sin(State5))} + BaseY));
        int32_t w, h;
        EmitterSize(w, h);
        const Extended farX = BaseX >= w / 2.0L ? 0 : w, farY = BaseY >= h / 2.0L ? 0 : h;
        MaxDist = std::hypot(farX - BaseX, farY - BaseY);
        p3 = random.Real() * (0.3 * p3) + 0.7 * p3;
        break;
    }
    // Fluff: the horizontal speed p2 is redrawn between p2 and p3; State1 holds the exact x and
    // State2 counts steps for the climb.
    case PM_FLUFF:
        p2 = (p3 - p2) * random.Real() + p2;
        State1 = Left;
        BaseY = Top;
        break;
    // Twister: State3 is the sway radius, between 0.95 and 1.0 of p2 / 2, and State6 the turn per
    // step, between p3 / 2 and p3.
    case PM_TWISTER:
        BaseX = Left;
        State2 = Top;
        State3 = random.Real() * (0.05 * p2 / 2) + 0.95 * p2 / 2;
        State6 = random.Real() * p3 / 2 + p3 / 2;
        break;
    default:
        break;
    }
    if (!StateFinite()) Done = true;
}

bool TRukoParticleImages::FluffLeft(int64_t left, int64_t top, int64_t width, int64_t height) const
{
    int32_t w, h;
    EmitterSize(w, h);
    // A picture whose bottom is at or above 0 has left, whatever its direction; otherwise a
    // rightward particle (p2 ≥ 0) has left once its left edge reaches the width, a leftward one
    // once its right edge reaches 0.
    if (top + height <= 0) return true;
    return Params[1] >= 0 ? left >= w : left + width <= 0;
}

void TRukoParticleImages::Move(int32_t n, const TParticleDirtyTarget* target)
{
    if (Done) return;
    // Saturating milliseconds; Step passes them to the shared motion as its clock.
    TotalTime = ClampToInt32(int64_t{TotalTime} + int64_t{n} * ParticleStep);
    const Extended p1 = Params[0], p2 = Params[1], p3 = Params[2];
    int32_t w, h;
    EmitterSize(w, h);
    // Each law checks only the states it changes for finiteness: Init checked the others.
    switch (MotionKind) {
    case PM_SNOW: {
        // State2 gathers the fractional fall, so a slow speed still moves: with p1 = 0.1 and
        // State2 = 0.95, one step gives 1.05, Top grows by 1 and about 0.05 stays.
        State5 += State4 * n;
        const int32_t x = ClampToInt32(int64_t{NearestCoord(Sin(State5) * (p2 + State3))} + BaseX);
        State2 += n * p1;
        int32_t y = Top;
        if (State2 >= 1) {
            const Extended whole = Trunc(State2);
            y = ClampToInt32(int64_t{Top} + TruncCoord(whole));
            State2 -= whole;
        }
        MoveTo(x, y, target);
        if (Top >= h || !Finite(State5, State2)) Done = true;
        break;
    }
    case PM_STAR:
        // For several steps the extra n − 1 growth factors are applied at once: with p2 = 1.05 and
        // n = 3 the radius is multiplied by 1.05² before the move and by 1.05 after it.
        if (n > 1) State6 *= std::pow(p2, Extended(n - 1));
        // Written as a negated range test so that NaN also ends the particle before the radius is
        // converted.
        if (!(State6 >= INT32_MIN && State6 <= INT32_MAX)) {
            Done = true;
            break;
        }
        MoveTo(ClampToInt32(int64_t{NearestCoord(Cos(State5) * State6)} + BaseX),
               ClampToInt32(int64_t{NearestCoord(Sin(State5) * State6)} + BaseY), target);
        State6 *= p2;
        // No point of the emitter lies farther from the base than MaxDist, so the particle has
        // left it.
        if (State6 >= MaxDist) Done = true;
        State5 += p3;
        if (!Finite(State5, State6)) Done = true;
        break;
    case PM_FLUFF:
        // The climb grows with the square of the step count: p1 = 0.5 after 4 steps puts the
        // particle 8 px above BaseY.
        State1 += n * p2;
        State2 += n;
        MoveTo(TruncCoord(State1), ClampToInt32(int64_t{BaseY} - TruncCoord(p1 * State2 * State2)), target);
        if (FluffLeft(Left, Top, Width, Height) || !Finite(State1, State2)) Done = true;
        break;
    case PM_TWISTER: {
        // g runs from 1 at angle 0 down to 0.5 at π, and zoom and priority follow it: g = 0.5
        // gives priority −1000, g = 1 gives 1000.
        State5 += n * State6;
        if (State5 > TwoPi) State5 = std::fmod(State5, TwoPi);
        const Extended g = std::fabs(Cos(State5 / 2)) * 0.5 + 0.5;
        SetZoom(g, g);
        // The layout is done before MoveTo so the bounds it marks dirty have the new zoomed size.
        if (NeedsLayout) Layout();
        State2 -= p1;
        MoveTo(ClampToInt32(int64_t{TruncCoord(g * Sin(State5) * State3)} + BaseX), TruncCoord(State2),
               target);
        SetPriority(SaturateToInt32(std::nearbyint((g - 0.5) / 0.5 * 2000 - 1000)));
        if (int64_t{Top} + Height <= 0 || !Finite(State5, State2)) Done = true;
        break;
    }
    default:
        Done = true;
        break;
    }
}

int TRukoParticleImages::Step()
{
    // Only a particle that plays the shared motion or ends needs its emitter.
    TRukoParticle* emitter = Done || SharedMotion ? Emitter() : nullptr;
    // With a shared motion the motion places the picture, so the law's end test is redone on drawn
    // places relative to the emitter's; star and other kinds end only when the motion does.
    if (!Done && emitter && emitter->SpriteMotion) {
        bool ended = emitter->SpriteMotion->PlayShared(*this, TotalTime, motionState_);
        // Drawn places relative to the emitter's.
        const int64_t left = int64_t{GetDrawLeft()} - emitter->GetDrawLeft();
        const int64_t top = int64_t{GetDrawTop()} - emitter->GetDrawTop();
        switch (MotionKind) {
        case PM_SNOW:
            ended = ended || top >= emitter->Height;
            break;
        case PM_TWISTER:
            ended = ended || top + Height <= 0;
            break;
        case PM_FLUFF:
            ended = ended || FluffLeft(left, top, Width, Height);
            break;
        default:
            break;
        }
        Done = Done || ended;
    } else if (!Done) {
        TRukoCustomImages::Step();
    }
    // A nonzero result asks to be destroyed; the particle first leaves the emitter's list so it is
    // not moved again.
    if (!Done) return 0;
    if (!emitter) emitter = Emitter();
    if (emitter) emitter->Forget(this);
    return 1;
}

// --- the emitter ----------------------------------------------------------------------------

TRukoParticle::TRukoParticle(TRukoBaseList* owner) : TRukoControl(owner) {}

TRukoParticle::~TRukoParticle()
{
    // The particles show this emitter's frames: they go first.
    DestroySprites();
}

TEffectRandom& TRukoParticle::Random() const
{
    // All emitters of one list draw from the list's single generator.
    return Owner ? Owner->EffectRandom : DetachedRandom();
}

void TRukoParticle::DestroySprites()
{
    // The list is emptied before freeing, and each link is cut first so the particle destructor
    // does not call back into Forget.
    std::vector<TRukoParticleImages*> doomed;
    doomed.swap(sprites_);
    nameOf_.clear();
    namesInUse_.clear();
    // While the whole list goes, particles may be gone already.
    if (!Owner || Owner->Destroying()) return;
    for (TRukoParticleImages* p : doomed) {
        p->emitter_ = nullptr;
        Owner->FreeComponent(p);
    }
}

std::vector<TRukoParticleImages*> TRukoParticle::Prune()
{
    std::vector<TRukoParticleImages*> living;
    living.reserve(sprites_.size());
    // The index advances only for a kept particle: Forget erases the current entry, which moves
    // the next one into its slot.
    for (size_t i = 0; i < sprites_.size();) {
        TRukoParticleImages* p = sprites_[i];
        if (p->IsPendingDeleteSelf()) {
            Forget(p);
            continue;
        }
        living.push_back(p);
        ++i;
    }
    return living;
}

void TRukoParticle::Forget(TRukoParticleImages* particle)
{
    const auto it = std::find(sprites_.begin(), sprites_.end(), particle);
    if (it == sprites_.end()) return;
    const size_t i = size_t(it - sprites_.begin());
    // nameOf_ runs parallel to sprites_; freeing the number lets NextSpriteName hand it out again.
    const int32_t number = nameOf_[i];
    if (number >= 0 && size_t(number) < namesInUse_.size()) namesInUse_[size_t(number)] = false;
    particle->emitter_ = nullptr;
    sprites_.erase(it);
    nameOf_.erase(nameOf_.begin() + ptrdiff_t(i));
}

std::string TRukoParticle::NextSpriteName(int32_t& number)
{
    // The lowest number free, as the list's unique-name rule gives it, without asking the whole
    // list for every number in use by this emitter's own particles.
    const std::string prefix = std::string(1, SOH) + Name + std::string(1, SOH);
    // Numbers this emitter holds are skipped without a lookup, names taken elsewhere in the list
    // are skipped after one; with 0, 1 and 3 in use the result is 2. Owner must be set, which
    // NewSprite checks.
    size_t n = 0;
    for (;; ++n) {
        if (n < namesInUse_.size() && namesInUse_[n]) continue;
        std::string candidate = prefix + std::to_string(n);
        if (Owner->IndexOfName(candidate) >= 0) continue;
        if (n >= namesInUse_.size()) namesInUse_.resize(n + 1, false);
        namesInUse_[n] = true;
        number = int32_t(n);
        return candidate;
    }
}

void TRukoParticle::SetSource(const std::string& name)
{
    // A new source drops the particles, frames and shared motion; .brm loads frames, .rmt makes
    // the shared motion, any other name leaves neither. The phase reset makes the pre-run happen
    // again.
    if (name == Source) return;
    Source = name;
    DestroySprites();
    Frames.Clear();
    SpriteMotion.reset();
    if (HasExtension(name, ".brm"))
        Frames.Load(Host().Pictures(), name);
    else if (HasExtension(name, ".rmt"))
        SpriteMotion = Host().MakeMotion(*this, name);
    RunPhase = TRunPhase::NotStarted;
}

void TRukoParticle::SetMotionKind(uint8_t kind)
{
    if (kind == MotionKind) return;
    MotionKind = kind;
    RunPhase = TRunPhase::NotStarted;
}

void TRukoParticle::SetParam(const TRukoParticleParam& param)
{
    // An equal record keeps the current object; unlike a new source or law, a new record does not
    // restart the emitter.
    if (Param && *Param == param) return;
    Param = std::make_unique<TRukoParticleParam>(param);
}

TRukoParticleImages* TRukoParticle::NewSprite(int32_t x, int32_t y, int32_t steps)
{
    if (!Owner || sprites_.size() >= MaxParticles) return nullptr;
    auto made = std::make_unique<TRukoParticleImages>(Owner, *this);
    TRukoParticleImages* p = made.get();
    int32_t number = -1;
    // p stays valid after InsertChild takes ownership; its name number goes into nameOf_ at the
    // same index as the particle in sprites_.
    p->Name = NextSpriteName(number);
    Owner->Register(p);
    sprites_.push_back(p);
    nameOf_.push_back(number);
    p->MotionKind = MotionKind;
    p->SharedMotion = SpriteMotion != nullptr;
    p->Left = x;
    p->Top = y;
    p->Alpha = Alpha;
    p->Params = Params;
    InsertChild(std::move(made));
    // The first frame is set and laid out before Init, so Width and Height are known to the
    // offsets and the end tests.
    if (Frames.Count() > 0) {
        p->SetIndex(0);
        p->Layout();
    }
    p->Init(Random());
    if (steps > 0) p->Move(steps);
    if (p->Done) {
        // Ended as it was born: it would only be drawn once.
        Forget(p);
        Owner->FreeComponent(p);
        return nullptr;
    }
    p->Invalidate();
    return p;
}

void TRukoParticle::Emit(int32_t steps, bool births)
{
    // BirthTimer counts the milliseconds until the next birth.
    if (births) BirthTimer = ClampToInt32(int64_t{BirthTimer} - int64_t{steps} * ParticleStep);
    if (steps > 0) {
        // Moved from the newest to the oldest, all with one dirty target.
        const std::vector<TRukoParticleImages*> living = Prune();
        const TParticleDirtyTarget target{this, GetBase(), GetBoundsRect()};
        for (size_t i = living.size(); i-- > 0;)
            living[i]->Move(steps, &target);
    }
    if (!births || MotionKind == PM_NONE) return;
    // left is the time of this call that follows the birth being made. Example: steps 4 (64 ms)
    // and BirthTimer 10 give −54; an interval of 30 gives −24, left 34, and a newborn that moves 2
    // steps; another 30 gives 6, left 4, and a newborn with 0 steps; the loop ends.
    int64_t left = int64_t{steps} * ParticleStep;
    TEffectRandom& random = Random();
    while (BirthTimer <= 0) {
        int32_t x = 0, y = 0;
        int64_t interval = 0;
        bool timed = true;
        if (Param) {
            x = ClampToInt32(int64_t{Param->X} + random.Below(Param->RangeX));
            y = ClampToInt32(int64_t{Param->Y} + random.Below(Param->RangeY));
            interval = int64_t{Param->Interval} + random.Below(Param->IntervalRange);
        } else {
            int32_t value = 0;
            // Without an interval result births are untimed, one step apart; a missing position is
            // 0.
            timed = EvalInt(BirthInterval, value);
            interval = value;
            if (!EvalInt(BirthX, x)) x = 0;
            if (!EvalInt(BirthY, y)) y = 0;
        }
        if (timed) {
            // Each birth pushes the timer up by at least 2 ms, so the loop ends.
            interval = std::max<int64_t>(interval, 2);
            BirthTimer = ClampToInt32(BirthTimer + interval);
            left -= interval;
        } else {
            BirthTimer = ParticleStep;
            left -= ParticleStep;
        }
        // A refused or instantly ended birth still uses up its time.
        NewSprite(Coord(x), Coord(y), left > 0 ? int32_t(left / ParticleStep) : 0);
    }
}

int TRukoParticle::Step()
{
    // A nonzero result from the control's own step is passed on, and the emitter does nothing
    // else.
    if (int result = TRukoControl::Step()) return result;
    if (AniPaused) return 0;
    const int32_t delta = Owner ? Owner->FrameDelta : 0;
    switch (RunPhase) {
    case TRunPhase::NotStarted:
        // The pre-run is simulated in whole steps and the remainder kept: 1000 ms gives 62 steps
        // with 8 ms left.
        RunPhase = TRunPhase::Emitting;
        TimeRest = std::clamp(PreRun, 0, MaxPreRun);
        BirthTimer = 0;
        Emit(TimeRest / ParticleStep, true);
        TimeRest %= ParticleStep;
        break;
    case TRunPhase::Emitting:
        // 8 ms left plus a delta of 33 gives 41: 2 steps, with 9 ms kept.
        TimeRest += delta;
        Emit(TimeRest / ParticleStep, true);
        TimeRest %= ParticleStep;
        if (Duration > 0) {
            Duration -= delta;
            if (Duration <= 0) RunPhase = TRunPhase::Draining;
        }
        break;
    case TRunPhase::Draining:
        // With no living particle the emitter returns 1; until then particles keep moving, without
        // births.
        if (Prune().empty()) return 1;
        TimeRest += delta;
        Emit(TimeRest / ParticleStep, false);
        TimeRest %= ParticleStep;
        break;
    }
    return 0;
}

void TRukoParticle::UpdatePaintBounds()
{
    const uint64_t pass = Owner ? Owner->PaintPass() : 0;
    // Within one paint pass the rectangles are reused while the child count is unchanged; pass 0
    // recomputes every time.
    if (pass != 0 && pass == paintBoundsPass_ && paintBounds_.size() == Children.size()) return;
    paintBoundsPass_ = pass;
    paintBounds_.resize(Children.size());
    for (size_t i = 0; i < Children.size(); ++i) {
        // A particle draws its picture within its bounds; what lies on it is clipped to them.
        const TRukoControl& child = *Children[i];
        // Only an exact particle without children of its own gets a rectangle; any other child is
        // drawn whatever the rectangle.
        if (typeid(child) == typeid(TRukoParticleImages) && child.Children.empty())
            paintBounds_[i] = child.GetBoundsRect();
        else
            paintBounds_[i].reset();
    }
}

void TRukoParticle::Paint(TCustomDIBX& surface)
{
    // A wave's surface shifts rows after clipping: there, any child may reach the rectangle.
    if (Children.empty() || !dynamic_cast<const TDIBX*>(&surface)) {
        PaintChildren(surface);
        return;
    }
    // On a plain DIB, children whose rectangle misses the redrawn area can be skipped.
    UpdatePaintBounds();
    PaintChildren(surface, paintBounds_.data());
}

bool TRukoParticle::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_ALPHA:
        return t.SetInt(Alpha), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_INDEX:
        return t.SetInt(PreRun), true;
    case PR_PARTMOTION:
        return t.SetInt(MotionKind), true;
    case PR_PARAM1:
    case PR_PARAM2:
    case PR_PARAM3:
        // PARAM1 to PARAM3 map to indices 0 to 2.
        return t.SetFloat(Params[size_t(id == PR_PARAM1 ? 0 : id == PR_PARAM2 ? 1 : 2)]), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_DURATION:
        return t.SetInt(Duration), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoParticle::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        // Alpha and Params are copied into each particle at birth, so a change reaches only
        // particles born after it.
        return SetSource(v.GetStr()), true;
    case PR_ALPHA:
        return Alpha = v.GetInt(), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_INDEX:
        return PreRun = v.GetInt(), true;
    case PR_PARTMOTION:
        return SetMotionKind(uint8_t(v.GetInt())), true;
    case PR_PARAM1:
    case PR_PARAM2:
    case PR_PARAM3:
        Params[size_t(id == PR_PARAM1 ? 0 : id == PR_PARAM2 ? 1 : 2)] = v.GetFloat();
        return true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_DURATION:
        return Duration = v.GetInt(), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoParticle::SaveToStream(TKwBigStream& s) const
{
    // The field order must match LoadFromStream exactly.
    SaveControlPart(s);
    BirthX.SaveToStream(s);
    BirthY.SaveToStream(s);
    BirthInterval.SaveToStream(s);
    WriteStr(s, Source);
    WriteByte(s, MotionKind);
    for (Extended p : Params)
        WriteExtended(s, p);
    WriteInt(s, Alpha);
    WriteInt(s, PreRun);
    WriteStr(s, IdleCommand);
    WriteBool(s, Paused);
    WriteInt(s, Duration);
}

void TRukoParticle::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    BirthX.LoadFromStream(s);
    BirthY.LoadFromStream(s);
    BirthInterval.LoadFromStream(s);
    // The source is applied through SetSource only after every field is read; files of version 103
    // or lower lack the last four fields, which keep their current values.
    const std::string source = ReadStr(s);
    MotionKind = ReadByte(s);
    for (Extended& p : Params)
        p = ReadExtended(s);
    Alpha = ReadInt(s);
    if (version > 103) {
        PreRun = ReadInt(s);
        IdleCommand = ReadStr(s);
        Paused = ReadBool(s);
        Duration = ReadInt(s);
    }
    SetSource(source);
    // The loaded emitter starts over, pre-run included.
    RunPhase = TRunPhase::NotStarted;
}

} // namespace ruko
