#pragma once
// The particle emitter (LT_PARTICLE): small pictures born at positions its expressions give (or a
// film track's emission record) and moved by one of four laws (snow, star, fluff, twister), or
// played by one motion file that all its particles share. Particles are the emitter's children,
// named with the system prefix, so they are neither saved nor listed.
#include "components/images.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ruko {

class TEffectRandom;

// Particles advance in steps of this many milliseconds.
constexpr int32_t ParticleStep = 16;

enum TParticleMotion : uint8_t
{
    PM_NONE = 0,
    PM_SNOW = 1,
    PM_STAR = 2,
    PM_FLUFF = 3,
    PM_TWISTER = 4,
};

// The emission record a film track gives its emitter: it replaces the three expressions.
struct TRukoParticleParam
{
    int32_t X = 0, Y = 0, RangeX = 0, RangeY = 0, Interval = 0, IntervalRange = 0;
    bool operator==(const TRukoParticleParam&) const = default;
};

class TRukoParticle;

// Where the particles of one emitter mark their moves dirty, worked out once for all of them.
struct TParticleDirtyTarget
{
    const TRukoControl* Parent = nullptr;
    TRukoBase* Base = nullptr; // none: the emitter lies on no base window
    TRect ParentBounds;
};

// One particle: a picture of the emitter's frames on its way.
class TRukoParticleImages final : public TRukoCustomImages
{
  public:
    TRukoParticleImages(TRukoBaseList* owner, TRukoParticle& emitter);
    ~TRukoParticleImages() override;

    std::array<Extended, 3> Params{};
    Extended State1 = 0, State2 = 0, State3 = 0, State4 = 0, State5 = 0, State6 = 0, MaxDist = 0;
    int32_t BaseX = 0, BaseY = 0;
    uint8_t MotionKind = 0;
    int32_t TotalTime = 0; // ms
    bool Done = false;

    bool WantsAutoName() const override { return false; }
    bool Repeat() const override { return true; }
    TRukoImageList& GetFrameList() override;

    // The law's start, from the particle's birth place; draws from `random`.
    void Init(TEffectRandom& random);
    // n steps of the law; a particle whose state stops being finite is done. `target` holds for
    // a particle that still lies on its emitter.
    void Move(int32_t n, const TParticleDirtyTarget* target = nullptr);
    // Done, or the shared motion ended: the particle leaves its emitter and asks to be destroyed.
    int Step() override;

  private:
    friend class TRukoParticle;
    // The emitter while it keeps this particle in its list: it clears the link when it lets the
    // particle go, and a particle destroyed first takes itself out of the list.
    TRukoParticle* emitter_;
    TRukoMotion::TSharedState motionState_;
    TRukoParticle* Emitter() const;
    bool StateFinite() const;
    void MoveTo(int32_t x, int32_t y, const TParticleDirtyTarget* target = nullptr);
    void MarkDirty(const TRect& r, const TParticleDirtyTarget* target);
    // The emitter's size, or 0 × 0 once it is gone.
    void EmitterSize(int32_t& width, int32_t& height) const;
    // Left the emitter as the fluff law tells it (positions relative to the emitter).
    bool FluffLeft(int64_t left, int64_t top, int64_t width, int64_t height) const;
};

class TRukoParticle : public TRukoControl
{
  public:
    // Living particles one emitter keeps at most: laws that never end (stars that do not grow,
    // rising snow, twisters without lift) would otherwise pile up without bound.
    static constexpr size_t MaxParticles = 4096;
    // Simulated time before the first frame is cut to this (ms).
    static constexpr int32_t MaxPreRun = 60000;

    explicit TRukoParticle(TRukoBaseList* owner);
    ~TRukoParticle() override;

    enum class TRunPhase : uint8_t
    {
        NotStarted = 0,
        Emitting = 1,
        Draining = 2, // no more births; goes when the last particle has
    };
    TRunPhase RunPhase = TRunPhase::NotStarted;
    TRukoParser BirthX, BirthY, BirthInterval;
    std::unique_ptr<TRukoParticleParam> Param;
    std::string Source;
    TRukoImageList Frames;
    uint8_t MotionKind = 0;
    std::array<Extended, 3> Params{};
    int32_t Alpha = 255;
    int32_t BirthTimer = 0, TimeRest = 0;
    int32_t PreRun = 0; // ms
    std::string IdleCommand;
    bool Paused = false;
    int32_t Duration = 0; // ms; 0 or less: endless
    std::unique_ptr<TRukoMotion> SpriteMotion;

    uint8_t GetCompoType() const override { return LT_PARTICLE; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }

    void SetSource(const std::string& name);
    void SetMotionKind(uint8_t kind);
    void SetParam(const TRukoParticleParam& param);
    // Runs `steps` particle steps: moves every particle, and with `births` makes the new ones.
    void Emit(int32_t steps, bool births);
    // A particle born at (x, y) that has already moved `steps` steps; none once the emitter holds
    // its most or when it ended at once.
    TRukoParticleImages* NewSprite(int32_t x, int32_t y, int32_t steps);
    // The living particles, oldest first.
    const std::vector<TRukoParticleImages*>& Sprites() const { return sprites_; }
    size_t SpriteCount() const { return sprites_.size(); }
    // A particle left (done, or destroyed).
    void Forget(TRukoParticleImages* particle);

    int Step() override;
    // The children, skipping particles that lie outside the rectangle being redrawn.
    void Paint(TCustomDIBX& surface) override;
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    std::vector<TRukoParticleImages*> sprites_;
    // Numbers of the particle names this emitter gave and that are still in use.
    std::vector<bool> namesInUse_;
    std::vector<int32_t> nameOf_; // parallel to sprites_
    // Per child, the rectangle it draws within, or none for children drawn whatever the
    // rectangle; worked out once for all dirty rectangles of a base window's paint.
    std::vector<std::optional<TRect>> paintBounds_;
    uint64_t paintBoundsPass_ = 0;
    void UpdatePaintBounds();
    void DestroySprites();
    // Drops particles a script deleted by their names; the living ones, oldest first.
    std::vector<TRukoParticleImages*> Prune();
    TEffectRandom& Random() const;
    std::string NextSpriteName(int32_t& number);
};

} // namespace ruko
