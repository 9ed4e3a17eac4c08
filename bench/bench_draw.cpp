// Drawing operations at 1280x720 on 32-bit surfaces (and a few on 16-bit ones), in megapixels per
// second of destination; the scaled and rotated draws run beside the plain copy.
// The constant-weight blend and the additive draw also run pixman's equivalent composite (OVER and
// ADD through a solid mask) on the same pixels in the same run, printing both rates and the ratio.
#include "graphics/dibsfc.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

namespace {

using namespace ruko;

// Every benchmark through RunDraw reports this screen's pixel count per iteration, whatever the
// source size: StretchHalf reads a 2560 × 1440 picture but still counts 921,600 pixels.
constexpr int32_t ScreenW = 1280, ScreenH = 720;
constexpr double ScreenPixels = double(ScreenW) * ScreenH;

// The seeded mt19937 gives the same pixels on every run; 8-bit pictures keep the low 8 bits of
// each draw, all others the low 24 bits, so no alpha byte is ever set.
void FillNoise(TDIBX& dib, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < dib.Height(); ++y)
        for (int32_t x = 0; x < dib.Width(); ++x)
            dib.SetPixel(x, y, dib.PixelFormat() == 8 ? rng() & 0xFF : rng() & 0xFFFFFF);
}

// A picture kept for the whole run.
const TDIBX& Noise(int32_t width, int32_t height, uint32_t seed)
{
    // Allocated once and never freed, so the references kept in function-local statics stay valid
    // for the whole process.
    auto* dib = new TDIBX(width, height, 32);
    FillNoise(*dib, seed);
    return *dib;
}

// An 8-bit mask that looks like a picture's alpha plane: mostly opaque or clear, soft edges.
void FillEdges(TDIBX& mask)
{
    for (int32_t y = 0; y < mask.Height(); ++y)
        for (int32_t x = 0; x < mask.Width(); ++x) {
            // The product lies in −600..600; after adding 128 and clamping, it stays between 0 and
            // 255 only where sin·cos is within about ±0.21, which gives the soft edges, for
            // example 128 along x = 0. Elsewhere it saturates to fully clear or fully opaque.
            const double v = std::sin(x * 0.05) * std::cos(y * 0.07) * 600;
            mask.SetPixel(x, y, uint32_t(std::clamp(v + 128, 0.0, 255.0)));
        }
}

// Dest is what every draw writes to. Backdrop holds its starting pixels, Source is the picture
// drawn, and Mask is the 8-bit coverage.
struct TScene
{
    TDIBX Dest{ScreenW, ScreenH, 32};
    TDIBX Backdrop{ScreenW, ScreenH, 32};
    TDIBX Source{ScreenW, ScreenH, 32};
    TDIBX Mask{ScreenW, ScreenH, 8};
    // Restore runs last, after Backdrop is filled, so Dest starts as a copy of it.
    TScene()
    {
        FillNoise(Backdrop, 1);
        FillNoise(Source, 2);
        FillEdges(Mask);
        Restore();
    }
    // Every timed draw starts from the same pixels: repeated blends would otherwise converge on
    // the source and measure a different workload.
    void Restore() { std::memcpy(Dest.ScanLine(0), Backdrop.ScanLine(0), size_t(Dest.Pitch()) * ScreenH); }
};

// Built on first use and shared by all 32-bit benchmarks and by TScene16's constructor, so the
// noise fills are paid once, outside any timing loop.
TScene& Scene()
{
    static TScene scene;
    return scene;
}

void SetRate(benchmark::State& state, double pixelsPerIteration)
{
    // kIsRate divides by the elapsed time: 1,000 iterations of 921,600 pixels over 0.5 s gives
    // 1,843.2 MP/s.
    state.counters["MP/s"] = benchmark::Counter(pixelsPerIteration / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Every timed draw on `scene` starts from the same pixels.
template <class TAnyScene, class Draw> void RunDrawOn(benchmark::State& state, TAnyScene& scene, Draw draw)
{
    for (auto _ : state) {
        // Timing is paused so the memcpy of 3.5 MiB is not counted as part of the draw.
        state.PauseTiming();
        scene.Restore();
        state.ResumeTiming();
        draw(scene);
        // Makes the compiler treat the written pixels as observed, so the draw cannot be optimised
        // away.
        benchmark::ClobberMemory();
    }
    SetRate(state, ScreenPixels);
}

template <class Draw> void RunDraw(benchmark::State& state, Draw draw)
{
    RunDrawOn(state, Scene(), draw);
}

void Copy(benchmark::State& state)
{
    RunDraw(state,
            [](TScene& s) { s.Dest.Draw(0, 0, s.Source, s.Source.BoundsRect(), false, false, false); });
}
void CopyFlipped(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) { s.Dest.Draw(0, 0, s.Source, s.Source.BoundsRect(), false, true, false); });
}
void CopyKeyed(benchmark::State& state)
{
    // The key is taken from a noise pixel, so only the few pixels equal to it are skipped. The
    // setting stays on the shared Source afterwards.
    Scene().Source.TransparentColor = Scene().Source.GetPixel(3, 3);
    RunDraw(state, [](TScene& s) { s.Dest.Draw(0, 0, s.Source, s.Source.BoundsRect(), true, false, false); });
}
void Blend(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        s.Dest.DrawAlpha(0, 0, s.Source, s.Source.BoundsRect(), false, false, false, 160);
    });
}
void Additive(benchmark::State& state)
{
    RunDraw(state,
            [](TScene& s) { s.Dest.DrawAdd(0, 0, s.Source, s.Source.BoundsRect(), false, false, 40); });
}
void FillAlpha(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) { s.Dest.FillRectAlpha(s.Dest.BoundsRect(), 0x203040, 100); });
}
void Mask(benchmark::State& state)
{
    RunDraw(state,
            [](TScene& s) { s.Dest.DrawMask(0, 0, s.Source, s.Source.BoundsRect(), false, false, s.Mask); });
}
void AlphaMask(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        s.Dest.DrawAlphaMask(0, 0, s.Source, s.Source.BoundsRect(), false, false, s.Mask, 200);
    });
}
void AddMask(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        s.Dest.DrawAddMask(0, 0, s.Source, s.Source.BoundsRect(), false, false, s.Mask, 80);
    });
}
void GlyphMask(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        // The 8-bit Mask serves here as the coverage of a single colour, the way glyph pixels are
        // drawn.
        s.Dest.DrawMaskColor(0, 0, s.Mask, s.Mask.BoundsRect(), false, false, 0xFFEEDD, 255);
    });
}
void MonoGlyph(benchmark::State& state)
{
    // A 4x oversampled 1-bit page covering the screen.
    static const TDIBX& page = *[] {
        // 5120 × 2880 pixels of 1 bit. The final argument 4 of DrawMonoGlyph matches this
        // oversampling, so the output covers the 1280 × 720 screen.
        auto p = new TDIBX(ScreenW * 4, ScreenH * 4, 1);
        std::mt19937 rng(5);
        for (int32_t y = 0; y < p->Height(); ++y) {
            uint8_t* row = p->ScanLine(y);
            // RowPitch gives the bytes in a 1-bit row; random bytes set about half the bits.
            for (int32_t i = 0; i < RowPitch(p->Width(), 1); ++i)
                row[i] = uint8_t(rng());
        }
        return p;
    }();
    RunDraw(state, [](TScene& s) {
        s.Dest.DrawMonoGlyph(0, 0, page, page.BoundsRect(), 0xFFFFFF, false, false, 255, 4);
    });
}
void StretchHalf(benchmark::State& state)
{
    // A 2560 × 1440 source drawn into the 1280 × 720 screen: every destination pixel reads from a
    // 2 × 2 area.
    static const TDIBX& big = Noise(ScreenW * 2, ScreenH * 2, 3);
    RunDraw(state, [](TScene& s) {
        s.Dest.StretchDraw(s.Dest.BoundsRect(), big, big.BoundsRect(), false, false, false, 255);
    });
}
void StretchDouble(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        // The top-left 640 × 360 of Source is stretched to the full screen, doubling in both
        // directions.
        s.Dest.StretchDraw(s.Dest.BoundsRect(), s.Source, TRect(0, 0, ScreenW / 2, ScreenH / 2), false, false,
                           false, 255);
    });
}
void StretchDoubleBlend(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        s.Dest.StretchDraw(s.Dest.BoundsRect(), s.Source, TRect(0, 0, ScreenW / 2, ScreenH / 2), false, false,
                           false, 128);
    });
}
void Rotate(benchmark::State& state)
{
    // 30 degrees at 1.3x about the centre: the whole screen is covered.
    RunDraw(state, [](TScene& s) {
        s.Dest.RotateDraw(ScreenW / 2, ScreenH / 2, 1.3, 1.3, s.Source, s.Source.BoundsRect(), ScreenW / 2,
                          ScreenH / 2, M_PI / 6, false, false, false, 255);
    });
}
void RotateBlend(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        // The only change from Rotate is the last argument, 128 in place of 255.
        s.Dest.RotateDraw(ScreenW / 2, ScreenH / 2, 1.3, 1.3, s.Source, s.Source.BoundsRect(), ScreenW / 2,
                          ScreenH / 2, M_PI / 6, false, false, false, 128);
    });
}
void RotateMask(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        s.Dest.RotateDrawMask(ScreenW / 2, ScreenH / 2, 1.3, 1.3, s.Source, s.Source.BoundsRect(),
                              ScreenW / 2, ScreenH / 2, M_PI / 6, s.Mask, false, false, 200);
    });
}
void StretchDoubleMask(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        s.Dest.StretchDrawMask(s.Dest.BoundsRect(), s.Source, TRect(0, 0, ScreenW / 2, ScreenH / 2), s.Mask,
                               false, false, 200);
    });
}

// The same draws on 16-bit (5-6-5) surfaces.
struct TScene16
{
    TDIBX Dest{ScreenW, ScreenH, 16};
    TDIBX Backdrop{ScreenW, ScreenH, 16};
    TDIBX Source{ScreenW, ScreenH, 16};
    TScene16()
    {
        // Filled from the 32-bit scene, so building the first 16-bit scene also builds Scene().
        Backdrop.Assign(Scene().Backdrop);
        Source.Assign(Scene().Source);
        Restore();
    }
    void Restore() { std::memcpy(Dest.ScanLine(0), Backdrop.ScanLine(0), size_t(Dest.Pitch()) * ScreenH); }
};

template <class Draw> void RunDraw16(benchmark::State& state, Draw draw)
{
    // Constructed on the first call of any 16-bit benchmark. RunDrawOn works on it because it only
    // needs Dest and Restore.
    static TScene16 scene;
    RunDrawOn(state, scene, draw);
}

void Copy16(benchmark::State& state)
{
    RunDraw16(state,
              [](TScene16& s) { s.Dest.Draw(0, 0, s.Source, s.Source.BoundsRect(), false, false, false); });
}
void Blend16(benchmark::State& state)
{
    RunDraw16(state, [](TScene16& s) {
        s.Dest.DrawAlpha(0, 0, s.Source, s.Source.BoundsRect(), false, false, false, 160);
    });
}
void Mask16(benchmark::State& state)
{
    RunDraw16(state, [](TScene16& s) {
        // TScene16 has no mask of its own, so the 8-bit mask of the 32-bit scene is reused.
        s.Dest.DrawMask(0, 0, s.Source, s.Source.BoundsRect(), false, false, Scene().Mask);
    });
}
void StretchDoubleBlend16(benchmark::State& state)
{
    RunDraw16(state, [](TScene16& s) {
        s.Dest.StretchDraw(s.Dest.BoundsRect(), s.Source, TRect(0, 0, ScreenW / 2, ScreenH / 2), false, false,
                           false, 128);
    });
}
void RotateBlend16(benchmark::State& state)
{
    RunDraw16(state, [](TScene16& s) {
        s.Dest.RotateDraw(ScreenW / 2, ScreenH / 2, 1.3, 1.3, s.Source, s.Source.BoundsRect(), ScreenW / 2,
                          ScreenH / 2, M_PI / 6, false, false, false, 128);
    });
}

void Tile(benchmark::State& state)
{
    RunDraw(state, [](TScene& s) {
        // The tile is the top-left 64 × 48 of Source, repeated over the whole screen.
        s.Dest.TileDraw(s.Dest.BoundsRect(), s.Source, TRect(0, 0, 64, 48), 10, 7, 0, 0, false, false, false);
    });
}
void TileFillPattern(benchmark::State& state)
{
    // A separate 64 × 48 noise picture, made once and kept for the run.
    static const TDIBX& pattern = Noise(64, 48, 4);
    RunDraw(state, [](TScene& s) { s.Dest.TileFill(s.Dest.BoundsRect(), pattern, 10, 7, false, false); });
}

// Processor time of this thread: the machine may be busy with other work.
double ThreadSeconds()
{
    timespec t;
    // CLOCK_THREAD_CPUTIME_ID counts only processor time used by this thread, so time spent
    // descheduled is left out.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ours and pixman's on the same pixels: each iteration times one of each from the same start.
pixman_image_t* Wrap(TDIBX& dib)
{
    // pixman draws straight into the picture's own memory with its byte pitch. x8r8g8b8 ignores
    // the top byte, matching the 24-bit values the scene stores.
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, dib.Width(), dib.Height(),
                                    reinterpret_cast<uint32_t*>(dib.ScanLine(0)), dib.Pitch());
}

template <class Ours> void AgainstPixman(benchmark::State& state, pixman_op_t op, uint8_t weight, Ours ours)
{
    TScene& s = Scene();
    pixman_image_t* dest = Wrap(s.Dest);
    pixman_image_t* source = Wrap(s.Source);
    // Only the mask's alpha matters. Multiplying by 257 widens 8 bits to 16, so 160 becomes
    // 41,120, 40 becomes 10,280 and 255 becomes 65,535.
    const pixman_color_t solid = {0, 0, 0, uint16_t(weight * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&solid);
    double oursTime = 0, pixmanTime = 0;
    for (auto _ : state) {
        // Both sides restore Dest outside their timed windows, so each draw starts from the same
        // pixels.
        s.Restore();
        const double t0 = ThreadSeconds();
        ours(s);
        benchmark::ClobberMemory();
        const double t1 = ThreadSeconds();
        s.Restore();
        const double t2 = ThreadSeconds();
        // The composite covers the full screen, the same area the ours callback draws.
        pixman_image_composite32(op, source, mask, dest, 0, 0, 0, 0, 0, 0, ScreenW, ScreenH);
        benchmark::ClobberMemory();
        const double t3 = ThreadSeconds();
        oursTime += t1 - t0;
        pixmanTime += t3 - t2;
    }
    const double n = double(state.iterations());
    // For example, 100 iterations in 0.05 s give 921,600 × 100 / 1e6 / 0.05 = 1,843.2 MP/s.
    const double oursRate = ScreenPixels * n / 1e6 / oursTime;
    const double pixmanRate = ScreenPixels * n / 1e6 / pixmanTime;
    state.counters["ours_MP/s"] = oursRate;
    state.counters["pixman_MP/s"] = pixmanRate;
    // Above 1 means our draw is faster than pixman's.
    state.counters["ours/pixman"] = oursRate / pixmanRate;
    // The images are released after the loop; dest and source only wrap the scene's memory, which
    // stays with Scene().
    pixman_image_unref(mask);
    pixman_image_unref(source);
    pixman_image_unref(dest);
}

void BlendVsPixman(benchmark::State& state)
{
    // The same weight, 160, goes to both pixman's mask and DrawAlpha, so the two blend by the same
    // amount.
    AgainstPixman(state, PIXMAN_OP_OVER, 160, [](TScene& s) {
        s.Dest.DrawAlpha(0, 0, s.Source, s.Source.BoundsRect(), false, false, false, 160);
    });
}
void AdditiveVsPixman(benchmark::State& state)
{
    // pixman's ADD with a mask of alpha 40 is set beside DrawAdd with the same 40.
    AgainstPixman(state, PIXMAN_OP_ADD, 40,
                  [](TScene& s) { s.Dest.DrawAdd(0, 0, s.Source, s.Source.BoundsRect(), false, false, 40); });
}

// Registration order is listing order only; each scene is still built at the first benchmark that
// calls for it.
BENCHMARK(Copy);
BENCHMARK(CopyFlipped);
BENCHMARK(CopyKeyed);
BENCHMARK(Blend);
BENCHMARK(Additive);
BENCHMARK(FillAlpha);
BENCHMARK(Mask);
BENCHMARK(AlphaMask);
BENCHMARK(AddMask);
BENCHMARK(GlyphMask);
BENCHMARK(MonoGlyph);
BENCHMARK(StretchHalf);
BENCHMARK(StretchDouble);
BENCHMARK(StretchDoubleBlend);
BENCHMARK(Rotate);
BENCHMARK(RotateBlend);
BENCHMARK(RotateMask);
BENCHMARK(StretchDoubleMask);
BENCHMARK(Copy16);
BENCHMARK(Blend16);
BENCHMARK(Mask16);
BENCHMARK(StretchDoubleBlend16);
BENCHMARK(RotateBlend16);
BENCHMARK(Tile);
BENCHMARK(TileFillPattern);
BENCHMARK(BlendVsPixman);
BENCHMARK(AdditiveVsPixman);

} // namespace
