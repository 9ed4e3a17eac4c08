// Effect costs, each beside our plain draw of the same pixels in the same run: one fire Burn at
// 640x480 (target < 1 ms) against a plain copy of that many pixels; the fire's 2x paint at
// 1280x720 against a plain 2x stretch; a full 1280x720 repaint of 50 boxes inside a wave against
// the same boxes unwaved (target <= 1.5x); 2,000 snow particles stepped and painted (target
// < 2 ms a frame) against plain draws of their pictures at the same places.
#include "base/text.h"
#include "bench_host.h"
#include "components/baselist.h"
#include "components/box.h"
#include "components/componentkind.h"
#include "components/fire.h"
#include "components/particle.h"
#include "components/wave.h"
#include "graphics/brom.h"
#include "graphics/bromcache.h"
#include "side_by_side.h"

#include <benchmark/benchmark.h>

namespace ruko {
namespace {

constexpr int32_t ScreenWidth = 1280;
constexpr int32_t ScreenHeight = 720;

TRukoFire* BurningFire(TRukoBaseList& list, int32_t width, int32_t height)
{
    RegisterEffectKinds(ComponentKinds());
    list.SetSize(ScreenWidth, ScreenHeight);
    auto* fire = static_cast<TRukoFire*>(list.CreateComponent(LT_FIRE));
    fire->SetName("fire");
    fire->SetPower(128);
    fire->SetOrigSize(width, height);
    fire->Prepare();
    for (int i = 0; i < 100; ++i)
        fire->Burn();
    return fire;
}

void BM_FireBurn640x480(benchmark::State& state)
{
    TRukoBaseList list{nullptr, &BenchHost()};
    TRukoFire* fire = BurningFire(list, 640, 480);
    for (auto _ : state) {
        fire->Burn();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FireBurn640x480)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy640x480(benchmark::State& state)
{
    TDIBX source(640, 480, 32), dest(640, 480, 32);
    source.Fill(0x123456);
    for (auto _ : state) {
        dest.Draw(0, 0, source, source.BoundsRect(), false, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy640x480)->Unit(benchmark::kMicrosecond);

void BM_FirePaint2x1280x720(benchmark::State& state)
{
    TRukoBaseList list{nullptr, &BenchHost()};
    TRukoFire* fire = BurningFire(list, 640, 360);
    fire->SetZoom(2, 2);
    TDIBX screen(ScreenWidth, ScreenHeight, 32);
    for (auto _ : state) {
        screen.Fill(0);
        fire->Paint(screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FirePaint2x1280x720)->Unit(benchmark::kMicrosecond);

void BM_PlainStretch2x1280x720(benchmark::State& state)
{
    TDIBX source(640, 360, 32), screen(ScreenWidth, ScreenHeight, 32);
    source.Fill(0x204060);
    for (auto _ : state) {
        screen.Fill(0);
        screen.StretchDraw(screen.BoundsRect(), source, source.BoundsRect(), false, false, false, 255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainStretch2x1280x720)->Unit(benchmark::kMicrosecond);

// A full repaint of 50 boxes, inside a screen-sized wave or straight on the base window.
void BoxesRepaint(benchmark::State& state, bool waved)
{
    RegisterEffectKinds(ComponentKinds());
    TRukoBaseList list{nullptr, &BenchHost()};
    list.SetSize(ScreenWidth, ScreenHeight);
    TRukoControl* parent = &list.GetActiveBase();
    if (waved) {
        auto* wave = static_cast<TRukoWave*>(list.CreateComponent(LT_WAVE));
        wave->SetName("wave");
        wave->SetBounds(0, 0, ScreenWidth, ScreenHeight);
        wave->SetAmp(10);
        wave->SetWaveLen(120);
        parent = wave;
    }
    for (int i = 0; i < 50; ++i) {
        auto* box = static_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
        box->SetName("box" + std::to_string(i));
        box->SetParent(parent);
        box->SetBounds((i * 97) % (ScreenWidth - 300), (i * 61) % (ScreenHeight - 200), 300, 200);
        box->SetColor(0x010203 * (i % 80));
    }
    list.InputStep(15);
    list.Step();
    for (auto _ : state) {
        list.GetActiveBase().MarkAllDirty();
        list.Paint();
        benchmark::DoNotOptimize(list.TakeDirty());
    }
}

void BM_WaveOver50Boxes1280x720(benchmark::State& state)
{
    BoxesRepaint(state, true);
}
BENCHMARK(BM_WaveOver50Boxes1280x720)->Unit(benchmark::kMillisecond);

void BM_Plain50Boxes1280x720(benchmark::State& state)
{
    BoxesRepaint(state, false);
}
BENCHMARK(BM_Plain50Boxes1280x720)->Unit(benchmark::kMillisecond);

// "flake.brm": one 3 x 3 white frame, from memory.
TBromCollection& FlakeCache()
{
    static TBromCollection* cache = [] {
        TBromFrameList frames(0);
        TBromFrame& frame = frames.AddFrame();
        frame.Picture = TPicture(3, 3, 24);
        frame.Picture.Fill(0xFFFFFF);
        TKwBigMemoryStream out;
        frames.SaveToStream(out, bcZlib, 90);
        auto bytes = std::make_shared<std::vector<uint8_t>>(out.TakeBytes());
        TBromFileSource source;
        source.Exists = [](const std::string& name) { return LowerCaseText(name) == "flake.brm"; };
        source.Load = [bytes](const std::string&) { return *bytes; };
        return new TBromCollection(source, 0);
    }();
    return *cache;
}

// A screen-wide snow emitter in its steady state: born every 6 ms, falling 0.96 pixels a step, a
// particle lives 750 steps, so 2,000 are on the screen.
TRukoParticle* Snowfall(TRukoBaseList& list)
{
    RegisterEffectKinds(ComponentKinds());
    BromMan = &FlakeCache();
    list.SetSize(ScreenWidth, ScreenHeight);
    list.EffectRandom.Seed(7);
    auto* snow = static_cast<TRukoParticle*>(list.CreateComponent(LT_PARTICLE));
    snow->SetName("snow");
    snow->SetBounds(0, 0, ScreenWidth, ScreenHeight);
    snow->SetSource("flake.brm");
    snow->SetMotionKind(PM_SNOW);
    snow->Params = {0.96L, 8, 16};
    snow->SetParam({0, -4, ScreenWidth, 1, 6, 0});
    snow->PreRun = TRukoParticle::MaxPreRun;
    list.InputStep(15);
    list.Step();
    return snow;
}

void BM_Snow2000StepAndPaint1280x720(benchmark::State& state)
{
    TRukoBaseList list{nullptr, &BenchHost()};
    TRukoParticle* snow = Snowfall(list);
    int64_t rects = 0;
    double dirtyArea = 0, stepSeconds = 0, paintSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        list.InputStep(15);
        list.Step();
        const double stepped = ThreadSeconds();
        for (const TRect& r : list.GetActiveBase().DirtyList.Rects())
            dirtyArea += double(r.Width()) * r.Height();
        rects += list.GetActiveBase().DirtyList.Count();
        list.Paint();
        paintSeconds += ThreadSeconds() - stepped;
        stepSeconds += stepped - start;
        benchmark::DoNotOptimize(list.TakeDirty());
    }
    // The time a frame takes in each half, and how much of the screen it repaints.
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["particles"] = double(snow->SpriteCount());
    state.counters["dirty_rects"] = double(rects) / n;
    state.counters["dirty_pixels"] = dirtyArea / n;
    state.counters["step_ms"] = stepSeconds * 1000 / n;
    state.counters["paint_ms"] = paintSeconds * 1000 / n;
}
BENCHMARK(BM_Snow2000StepAndPaint1280x720)->Unit(benchmark::kMillisecond);

// The same pictures drawn plainly at the particles' places.
void BM_PlainDraw2000Flakes1280x720(benchmark::State& state)
{
    TRukoBaseList list{nullptr, &BenchHost()};
    TRukoParticle* snow = Snowfall(list);
    std::vector<std::pair<int32_t, int32_t>> places;
    for (TRukoParticleImages* p : snow->Sprites())
        places.emplace_back(p->GetDrawLeft(), p->GetDrawTop());
    const TDIBX& flake = snow->Sprites().front()->Picture;
    TDIBX screen(ScreenWidth, ScreenHeight, 32);
    screen.Fill(0);
    for (auto _ : state) {
        for (const auto& [x, y] : places)
            screen.Draw(x, y, flake, flake.BoundsRect(), false, false, false);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = double(places.size());
}
BENCHMARK(BM_PlainDraw2000Flakes1280x720)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ruko
