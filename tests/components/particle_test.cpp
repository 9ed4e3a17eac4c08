// The particle emitter: births from its expressions or a film's emission record, the four laws,
// simulated time before the first frame, the end of emission and of the emitter, the limits that
// keep endless laws bounded, and the save record.
#include "../graphics/brom_test_support.h"
#include "picture_fixture.h"

#include "base/processobject.h"
#include "components/componentkind.h"
#include "components/particle.h"
#include "io/fields.h"
#include "params/paramcollection.h"
#include "params/rukoparser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ruko {
namespace {

std::vector<uint8_t> Flake()
{
    test::TFrameSpec frame;
    frame.Width = 4;
    frame.Height = 4;
    frame.Delay = 100;
    test::TLayerSpec layer;
    layer.Data = test::Rows24(4, std::vector<uint32_t>(16, 0xFFFFFF));
    frame.Layers.push_back(layer);
    return test::BuildBinary(105, {}, {frame});
}

class Particles : public test::TPictureListTest
{
  protected:
    TProcessObject<TParamCollection> params_{ParamMan};

    void SetUp() override
    {
        StartList(200, 200);
        RegisterEffectKinds(ComponentKinds());
        params_.Create();
        files_["FLAKE.BRM"] = Flake();
    }
    // An emitter over the whole screen; its particles are born where `param` says.
    TRukoParticle* Emitter(uint8_t kind, Extended p1, Extended p2, Extended p3,
                           const TRukoParticleParam& param = {100, 0, 0, 0, 100, 0})
    {
        auto* e = static_cast<TRukoParticle*>(list_->CreateComponent(LT_PARTICLE));
        e->SetName("e");
        e->SetBounds(0, 0, 200, 200);
        e->SetSource("flake.brm");
        e->SetMotionKind(kind);
        e->Params = {p1, p2, p3};
        e->SetParam(param);
        return e;
    }
};

TEST_F(Particles, PreRunSpreadsTheParticlesAlongTheirPathsAtTheFirstFrame)
{
    // Born every 100 ms at (100, 0), falling 1 pixel a step: a second ahead (62 steps) gives ten
    // particles, the oldest 55 steps down (892 ms), each later one 100 ms behind.
    TRukoParticle* e = Emitter(PM_SNOW, 1, 0, 0);
    e->PreRun = 1000;
    Frame();
    const std::vector<TRukoParticleImages*> sprites = e->Sprites();
    ASSERT_EQ(sprites.size(), 10u);
    EXPECT_EQ(sprites[0]->Top, 55);
    EXPECT_EQ(sprites[1]->Top, 49);
    EXPECT_EQ(sprites[8]->Top, 5);
    EXPECT_EQ(sprites[9]->Top, 0);
    for (TRukoParticleImages* p : sprites) {
        EXPECT_EQ(p->Name.substr(0, 3), std::string("\x01"
                                                    "e\x01"));
        EXPECT_EQ(p->OffsetX, 2); // the centre of the 4 × 4 flake
        EXPECT_EQ(p->IgnoreMouse, IM_ALL);
    }
    // The same run without the pre-run starts empty and makes its first particle at once.
    TRukoParticle* plain = Emitter(PM_SNOW, 1, 0, 0);
    Frame();
    EXPECT_EQ(plain->SpriteCount(), 1u);
}

TEST_F(Particles, SnowWithoutSpeedFallsATenthOfAPixelAStep)
{
    TRukoParticle* e = Emitter(PM_SNOW, 0, 0, 0, {100, 0, 0, 0, 100000, 0});
    Frame();
    ASSERT_EQ(e->SpriteCount(), 1u);
    TRukoParticleImages* p = e->Sprites()[0];
    EXPECT_DOUBLE_EQ(double(p->Params[0]), 0.1);
    for (int i = 0; i < 32; ++i)
        Frame(16);
    EXPECT_EQ(p->Top, 3); // 32 steps × 0.1, the fraction kept
}

TEST_F(Particles, ARecordWithoutSpreadBirthsExactlyAtItsPointAndEveryTwoMillisecondsAtMost)
{
    // Random(0) and negative ranges give 0; an interval below 2 counts as 2.
    TRukoParticle* e = Emitter(PM_SNOW, 1, 0, 0, {37, 11, 0, -5, 0, -3});
    e->PreRun = 96;
    Frame(0);
    const std::vector<TRukoParticleImages*> sprites = e->Sprites();
    ASSERT_EQ(sprites.size(), 49u);
    for (TRukoParticleImages* p : sprites)
        EXPECT_EQ(p->BaseX, 37);
}

TEST_F(Particles, DurationEndsTheBirthsAndTheEmitterGoesWithItsLastParticle)
{
    // Stars growing 20 % a step from the middle leave the 200 × 200 emitter within 30 steps.
    TRukoParticle* e = Emitter(PM_STAR, 1, 1.2, 0.1, {100, 100, 0, 0, 50, 0});
    e->Duration = 300;
    const TComponentHandle handle = e->Handle;
    int frames = 0;
    while (list_->Resolve(handle) && frames < 200) {
        Frame(15);
        ++frames;
        if (frames == 20) {
            EXPECT_EQ(e->RunPhase, TRukoParticle::TRunPhase::Emitting);
        }
        if (frames == 21) {
            EXPECT_EQ(e->RunPhase, TRukoParticle::TRunPhase::Draining); // 20 × 15 ms after the start
        }
    }
    EXPECT_LT(frames, 60);
    EXPECT_EQ(list_->Resolve(handle), nullptr);
    EXPECT_EQ(list_->GetActiveBase().Children.size(), 0u);
}

TEST_F(Particles, EndlessLawsStayBoundedAndAPreRunIsCutToAMinute)
{
    // Stars that never grow never end: births every 2 ms for a whole day of pre-run would make
    // millions; the emitter keeps its most, and the pre-run simulates one minute.
    TRukoParticle* e = Emitter(PM_STAR, 1, 1.0, 0, {100, 100, 0, 0, 2, 0});
    e->PreRun = 86400000;
    Frame(0);
    EXPECT_EQ(e->SpriteCount(), TRukoParticle::MaxParticles);
    EXPECT_EQ(e->BirthTimer, 2 - TRukoParticle::MaxPreRun % 2);
    Frame();
    EXPECT_EQ(e->SpriteCount(), TRukoParticle::MaxParticles);
}

TEST_F(Particles, NonFiniteStateEndsAParticle)
{
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const struct
    {
        uint8_t Kind;
        Extended P1, P2, P3;
    } cases[] = {
        {PM_SNOW, inf, 0, 0},  {PM_SNOW, 1, nan, 0},    {PM_STAR, 1, inf, 0},
        {PM_FLUFF, nan, 1, 1}, {PM_TWISTER, 1, 1, inf}, {7, 1, 1, 1},
    };
    for (const auto& c : cases) {
        TRukoParticle* e = Emitter(c.Kind, c.P1, c.P2, c.P3);
        Frame(16);
        Frame(16);
        EXPECT_EQ(e->SpriteCount(), 0u) << int(c.Kind);
        list_->FreeComponent(e);
    }
}

TEST_F(Particles, FluffAndTwisterLeaveThroughTheTop)
{
    // Fluff rises along a parabola to the right; a twister climbs P1 a step, turning and
    // growing between half and full size.
    TRukoParticle* fluff = Emitter(PM_FLUFF, 0.05, 1, 1, {100, 150, 0, 0, 100000, 0});
    TRukoParticle* twister = Emitter(PM_TWISTER, 2, 40, 0.2, {100, 150, 0, 0, 100000, 0});
    Frame(16);
    ASSERT_EQ(fluff->SpriteCount(), 1u);
    ASSERT_EQ(twister->SpriteCount(), 1u);
    TRukoParticleImages* f = fluff->Sprites()[0];
    TRukoParticleImages* t = twister->Sprites()[0];
    Frame(160);
    EXPECT_EQ(f->Left, 100 + 10);
    EXPECT_EQ(f->Top, 150 - 5); // 0.05 × 10²
    EXPECT_EQ(t->Top, 150 - 2); // P1 once a call
    EXPECT_GE(t->ZoomX, 0.5L);
    EXPECT_LE(t->ZoomX, 1.0L);
    EXPECT_LE(std::abs(t->Left - 100), 20);
    for (int i = 0; i < 20; ++i)
        Frame(160);
    EXPECT_EQ(fluff->SpriteCount(), 0u);
    EXPECT_EQ(twister->SpriteCount(), 1u);
}

TEST_F(Particles, BirthsFromTheExpressionsAndTheRecordStartsAgainOnLoading)
{
    auto* e = static_cast<TRukoParticle*>(list_->CreateComponent(LT_PARTICLE));
    e->SetName("e");
    e->SetBounds(0, 0, 200, 200);
    e->SetSource("flake.brm");
    e->SetMotionKind(PM_SNOW);
    e->Params = {1, 2, 3};
    CompileText("30 + 7", e->BirthX);
    CompileText("5", e->BirthY);
    CompileText("64", e->BirthInterval);
    e->PreRun = 128;
    e->Duration = 5000;
    e->Alpha = 200;
    e->IdleCommand = "idle.rsb";
    Frame(0);
    ASSERT_EQ(e->SpriteCount(), 3u);
    EXPECT_EQ(e->Sprites()[0]->BaseX, 37);
    EXPECT_EQ(e->Sprites()[0]->Alpha, 200);
    test::ExpectStableRecord(*list_, *e);

    TKwBigMemoryStream s;
    e->SaveToStream(s);
    s.SetPosition(0);
    auto* loaded = static_cast<TRukoParticle*>(list_->CreateComponent(LT_PARTICLE));
    loaded->LoadFromStream(s, 150);
    EXPECT_EQ(loaded->RunPhase, TRukoParticle::TRunPhase::NotStarted);
    EXPECT_EQ(loaded->PreRun, 128);
    EXPECT_EQ(loaded->Duration, 5000);
    EXPECT_EQ(loaded->Source, "flake.brm");
    EXPECT_EQ(loaded->SpriteCount(), 0u);
    loaded->SetName("l");
    Frame(0);
    EXPECT_EQ(loaded->SpriteCount(), 3u);

    // Version 103 ends after the alpha.
    TKwBigMemoryStream old;
    test::WriteControlPart(old, 103, "old");
    for (int i = 0; i < 3; ++i)
        TRukoParser().SaveToStream(old);
    WriteStr(old, "");
    WriteByte(old, PM_STAR);
    for (int i = 0; i < 3; ++i)
        WriteExtended(old, 0.5L);
    WriteInt(old, 128);
    old.SetPosition(0);
    auto* older = static_cast<TRukoParticle*>(list_->CreateComponent(LT_PARTICLE));
    older->LoadFromStream(old, 103);
    EXPECT_EQ(old.GetPosition(), int64_t(old.Bytes().size()));
    EXPECT_EQ(older->MotionKind, PM_STAR);
    EXPECT_EQ(older->Alpha, 128);
}

TEST_F(Particles, AnswersExactlyItsRowsOfThePropertyTable)
{
    test::TProbe<TRukoParticle> probe(list_.get());
    test::ExpectOwnPropertiesOfKind(probe, LT_PARTICLE);
}

TEST_F(Particles, ParticlesAreNeitherSavedNorLeftBehind)
{
    TRukoParticle* e = Emitter(PM_SNOW, 1, 0, 0, {100, 0, 0, 0, 10, 0});
    e->PreRun = 500;
    Frame();
    ASSERT_GT(e->SpriteCount(), 10u);
    TKwBigMemoryStream s;
    list_->SaveToStream(s);
    s.SetPosition(0);
    TRukoBaseList copy;
    copy.LoadFromStream(s, 150);
    ASSERT_EQ(copy.GetActiveBase().Children.size(), 1u);
    EXPECT_EQ(copy.GetActiveBase().Children[0]->Children.size(), 0u);
    // Changing the source takes the particles away at once.
    e->SetSource("");
    EXPECT_EQ(e->Children.size(), 0u);
    EXPECT_EQ(e->SpriteCount(), 0u);
    EXPECT_EQ(list_->Items().size(), 1u);
}

TEST_F(Particles, RedrawingSomeRectanglesGivesTheSamePixelsAsAFullRepaint)
{
    // Stars from the middle fill the screen; a second emitter lies on the first, so the first
    // has a child that is not a particle.
    TRukoParticle* e = Emitter(PM_STAR, 3, 1.05, 0.1, {100, 100, 0, 0, 20, 0});
    TRukoParticle* inner = Emitter(PM_SNOW, 1, 4, 8, {0, 0, 200, 0, 15, 0});
    inner->SetName("inner");
    inner->SetParent(e);
    for (int i = 0; i < 40; ++i)
        Frame();
    ASSERT_GT(e->SpriteCount(), 20u);
    ASSERT_GT(inner->SpriteCount(), 10u);
    Pixel(0, 0);
    list_->TakeDirty();
    TCustomDIBX& screen = list_->GetActiveBase().GetDrawSurface();
    std::vector<uint32_t> whole;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            whole.push_back(screen.GetPixel(x, y));
    // Spoil three separate areas (far enough apart to stay three rectangles) and redraw them.
    for (const TRect& r : {TRect(5, 5, 60, 40), TRect(90, 80, 130, 190), TRect(160, 10, 200, 70)}) {
        screen.ClipRect = TRect();
        screen.FillRect(r, 0x123456);
        list_->GetActiveBase().AddDirtyRect(r);
    }
    ASSERT_EQ(list_->GetActiveBase().DirtyList.Count(), 3);
    list_->Paint();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(screen.GetPixel(x, y), whole[size_t(y * 200 + x)]) << x << "," << y;
}

TEST_F(Particles, AParticleDestroyedFromOutsideLeavesItsEmitter)
{
    TRukoParticle* e = Emitter(PM_SNOW, 1, 0, 0, {100, 0, 0, 0, 10, 0});
    e->PreRun = 500;
    Frame();
    const size_t count = e->SpriteCount();
    ASSERT_GT(count, 10u);
    TRukoParticleImages* freed = e->Sprites()[3];
    TRukoParticleImages* deleted = e->Sprites()[5];
    list_->FreeComponent(freed);
    EXPECT_EQ(e->SpriteCount(), count - 1);
    deleted->Delete();
    Frame();
    for (TRukoParticleImages* p : e->Sprites())
        EXPECT_NE(p, deleted);
    // The emitter goes before the list: its particles go with it.
    list_->FreeComponent(e);
    EXPECT_EQ(list_->Items().size(), 0u);
}

} // namespace
} // namespace ruko
