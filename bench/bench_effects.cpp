// Effect costs, each beside our plain draw of the same pixels in the same run: one fire Burn at
// 640x480 (target < 1 ms) against a plain copy of that many pixels; the fire's 2x paint at
// 1280x720 against a plain 2x stretch; a full 1280x720 repaint of 50 boxes inside a wave against
// the same boxes unwaved (target <= 1.5x).
#include "components/baselist.h"
#include "components/box.h"
#include "components/effects.h"
#include "components/fire.h"
#include "components/wave.h"

#include <benchmark/benchmark.h>

namespace ruko {
namespace {

constexpr int32_t ScreenWidth = 1280;
constexpr int32_t ScreenHeight = 720;

TRukoFire* BurningFire(TRukoBaseList& list, int32_t width, int32_t height)
{
    RegisterEffectKinds();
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
    TRukoBaseList list;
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
    TRukoBaseList list;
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
    RegisterEffectKinds();
    TRukoBaseList list;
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

} // namespace
} // namespace ruko
