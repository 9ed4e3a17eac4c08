// Captions: Draw of a rendered 320 × 20 caption (322 × 22 and wider with an outline) (plain: the font colour
// through the mask; outlined: the caption's picture through the mask) beside pixman's OVER of a solid colour
// through an a8 mask on the same pixels, each iteration timing one of each from the same start; and a whole
// Measure + Render, the cost of a changed text. Labels: the layout of 20 lines of 40 characters, and
// their paint at natural size, zoomed and turned.
#include "bench_host.h"
#include "font_fixture.h"
#include "side_by_side.h"

#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/label.h"
#include "components/labellist.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>

namespace {

using namespace ruko;

constexpr int32_t CaptionH = 20; // 32 characters advancing 10: 320 wide
constexpr int32_t SurfaceW = 400, SurfaceH = 24;

struct TCaptionScene
{
    TFontPixelManager Glyphs{&BenchFonts(CaptionH), false};
    TDIBX Surface{SurfaceW, SurfaceH, 32};
    TDIBX Start{SurfaceW, SurfaceH, 32};
    TKwLabelList List;
    TKwLabelDIB* Caption;

    explicit TCaptionScene(int32_t border)
    {
        FontPixelMan = &Glyphs;
        for (int32_t y = 0; y < SurfaceH; ++y)
            for (int32_t x = 0; x < SurfaceW; ++x)
                Start.SetPixel(x, y, uint32_t(x * 0x010203 + y * 0x030201) & 0xFFFFFF);
        List.FontName = "Bench";
        List.FontHeight = CaptionH;
        List.Border = border; // widens and heightens the caption: the surface has room
        List.Surface = &Surface;
        List.Glyphs = &Glyphs;
        Caption = &List.Add();
        Caption->SetText("THEQUICKBROWNFOXJUMPSOVERTHELAZY");
        List.Measure();
        Restore();
        Caption->Draw(0, 0); // renders once
    }
    void Restore()
    {
        std::memcpy(Surface.ScanLine(0), Start.ScanLine(0), size_t(Surface.Pitch()) * SurfaceH);
    }
};

void CaptionAgainstPixman(benchmark::State& state, int32_t border)
{
    TCaptionScene scene(border);
    const int32_t w = scene.Caption->Width, h = scene.Caption->Height;
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, SurfaceW, SurfaceH,
                                                    reinterpret_cast<uint32_t*>(scene.Surface.ScanLine(0)),
                                                    scene.Surface.Pitch());
    pixman_image_t* mask = pixman_image_create_bits(
        PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(scene.Caption->Mask.ScanLine(0)),
        scene.Caption->Mask.Pitch());
    const pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    TSideBySide times;
    for (auto _ : state) {
        scene.Restore();
        const double t0 = ThreadSeconds();
        scene.Caption->Draw(0, 0);
        benchmark::ClobberMemory();
        const double t1 = ThreadSeconds();
        scene.Restore();
        const double t2 = ThreadSeconds();
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, dest, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
        const double t3 = ThreadSeconds();
        times.Ours += t1 - t0;
        times.Theirs += t3 - t2;
    }
    times.Report(state, "pixman", 1e6, "us", true);
    pixman_image_unref(solid);
    pixman_image_unref(mask);
    pixman_image_unref(dest);
    FontPixelMan = nullptr;
}

void BM_CaptionDrawPlainVsPixman(benchmark::State& state)
{
    CaptionAgainstPixman(state, 0);
}
void BM_CaptionDrawOutlinedVsPixman(benchmark::State& state)
{
    CaptionAgainstPixman(state, 1);
}

// A new text: every glyph measured and composed again (the cache already holds the glyphs).
void BM_CaptionMeasureAndRender(benchmark::State& state)
{
    TCaptionScene scene(int32_t(state.range(0)));
    for (auto _ : state) {
        scene.List.Measure();
        scene.Caption->Render();
        benchmark::ClobberMemory();
    }
    FontPixelMan = nullptr;
}

// A label of 20 lines of 40 characters on a 640 × 480 screen.
struct TLabelScene
{
    TFontPixelManager Glyphs{&BenchFonts(CaptionH), false};
    TRukoBaseList List{nullptr, &BenchHost()};
    TRukoLabel* Label;

    TLabelScene()
    {
        FontPixelMan = &Glyphs;
        RegisterTextKinds(ComponentKinds());
        List.SetSize(640, 480);
        Label = static_cast<TRukoLabel*>(List.CreateComponent(LT_LABEL));
        Label->SetName("label");
        Label->FontName = "Bench";
        Label->FontHeight = CaptionH;
        Label->FontColor = 0xFFFFFF;
        std::string text;
        for (int line = 0; line < 20; ++line) {
            for (int i = 0; i < 40; ++i)
                text += char('A' + (line + i) % 26);
            text += "\r\n";
        }
        Label->SetText(text);
    }
    ~TLabelScene() { FontPixelMan = nullptr; }
};

void BM_LabelLayout(benchmark::State& state)
{
    TLabelScene scene;
    for (auto _ : state) {
        scene.Label->Layout();
        benchmark::ClobberMemory();
    }
}

// Arg: 0 natural size, 1 zoomed 1.5 ×, 2 turned by 0.3 radians.
void BM_LabelPaint(benchmark::State& state)
{
    TLabelScene scene;
    if (state.range(0) == 1) scene.Label->SetFloatZoomX(1.5L);
    if (state.range(0) == 2) scene.Label->SetFloatAngle(0.3L);
    TRukoBase& base = scene.List.GetActiveBase();
    for (auto _ : state) {
        base.MarkAllDirty();
        scene.List.Paint();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LabelLayout);
BENCHMARK(BM_LabelPaint)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_CaptionDrawPlainVsPixman)->UseRealTime();
BENCHMARK(BM_CaptionDrawOutlinedVsPixman)->UseRealTime();
BENCHMARK(BM_CaptionMeasureAndRender)->Arg(0)->Arg(2);

} // namespace
