// Menus, sliders and gauges on a 1280x720 screen: SetText of a 1,000-item menu showing 12 rows
// (items measured and laid out), a frame in which the pointer moves the hover to another item
// (input, update and the repaint of what changed; aim: under 0.5 ms), a frame of 100 animating
// gauges, and a frame in which 20 sliders are dragged.
#include "../tests/graphics/brom_test_support.h"
#include "bench_host.h"
#include "font_fixture.h"

#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/gauge.h"
#include "components/listbox.h"
#include "components/slider.h"
#include "graphics/bromcache.h"
#include "words/fontpixels.h"

#include <benchmark/benchmark.h>

#include <map>

namespace ruko {
namespace {

// Builds test picture bytes of `cells` cells, each cellWidth by height, in three fixed colours;
// every .BRM file of the scene is one of these.
std::vector<uint8_t> Cells(int cells, int cellWidth, int height)
{
    return test::CellsPicture(cells, cellWidth, height, {0x203040, 0x608090, 0xA0B0C0});
}

// "ITEM" and the number in letters: A..Z are the font's characters.
std::string ItemsText(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "ITEM";
        // Writes n in base 26, least significant letter first, with A as 0: item 1 gives ITEMB, 26
        // gives ITEMAB and 27 gives ITEMBB; item 0 gets no letters and stays plain ITEM.
        for (int n = i; n > 0; n /= 26)
            text += char('A' + n % 26);
        text += "\r\n";
    }
    return text;
}

// While it lives, the scene points the globals FontPixelMan and BromMan at its own font and
// pictures. A second scene would overwrite them, and the first one destroyed would clear them for
// both.
struct TScene
{
    TFontPixelManager Glyphs{&BenchFonts(20), false};
    // Files is declared before Cache and List, so it is built before them and destroyed after
    // them; the loader lambdas read it through this.
    std::map<std::string, std::vector<uint8_t>> Files{
        {"TRACK.BRM", Cells(2, 16, 8)},  {"THUMB.BRM", Cells(3, 12, 16)},  {"BUTTONS.BRM", Cells(6, 16, 16)},
        {"GAUGE.BRM", Cells(2, 16, 12)}, {"SCROLL.BRM", Cells(7, 16, 16)}, {"CHECK.BRM", Cells(2, 12, 12)},
    };
    std::unique_ptr<TBromCollection> Cache;
    TRukoBaseList List{nullptr, &BenchHost()};

    TScene()
    {
        FontPixelMan = &Glyphs;
        TBromFileSource source;
        // Names are upper-cased before lookup, so the components' scroll.brm finds the key
        // SCROLL.BRM. Load uses at, which throws for a name that Exists would reject.
        source.Exists = [this](const std::string& name) { return Files.count(UpperCaseText(name)) > 0; };
        source.Load = [this](const std::string& name) { return Files.at(UpperCaseText(name)); };
        Cache = std::make_unique<TBromCollection>(source, 0);
        BromMan = Cache.get();
        List.SetSize(1280, 720);
        RegisterControlKinds(ComponentKinds());
    }
    ~TScene()
    {
        // Reset runs while BromMan and FontPixelMan still point at this scene's objects.
        List.Reset();
        BromMan = nullptr;
        FontPixelMan = nullptr;
    }
    TRukoMenu& Menu(int items)
    {
        auto* menu = static_cast<TRukoMenu*>(List.CreateComponent(LT_MENU));
        menu->SetName("menu");
        menu->SetBounds(100, 50, 0, 0);
        menu->Items.FontName = menu->HoverItems.FontName = "Bench";
        menu->Items.FontHeight = menu->HoverItems.FontHeight = 20;
        menu->RowCount = 12;
        menu->MarginX = menu->MarginY = 4;
        menu->HoverColor = 0x804020;
        menu->SetScrollSource("scroll.brm");
        menu->SetCheckSource("check.brm");
        menu->SetText(ItemsText(items));
        menu->SetRunState(TRunState::Running);
        return *menu;
    }
    void Frame()
    {
        // Each frame advances the game clock and the input step by the same 15 units.
        GameTime += 15;
        List.InputStep(15);
        List.Step();
        List.Paint();
        List.TakeDirty();
    }
};

void BM_MenuSetText1000(benchmark::State& state)
{
    TScene scene;
    // The menu is built empty, so making it stays outside the timing; each iteration then sets and
    // lays out the same 1,000 items.
    TRukoMenu& menu = scene.Menu(0);
    const std::string text = ItemsText(1000);
    for (auto _ : state) {
        menu.SetText(text);
        menu.Layout();
        benchmark::DoNotOptimize(menu.Width);
    }
}

void BM_MenuHoverFrame(benchmark::State& state)
{
    TScene scene;
    TRukoMenu& menu = scene.Menu(1000);
    menu.SetCheck(3, true);
    scene.Frame();
    const TRect r = menu.GetDrawRect();
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % 12;
        // Aims at the middle of a row, taking rows as 20 pixels high (the font height) below the
        // 4-pixel MarginY. Row 3, for example, is at r.Top + 4 + 60 + 10 = r.Top + 74, and every
        // row is 20 pixels in from the left edge.
        scene.List.MouseMoveTo(r.Left + 20, r.Top + 4 + row * 20 + 10);
        scene.Frame();
    }
    state.counters["hover"] = menu.HoverIndex;
}

void BM_Gauges100Frame(benchmark::State& state)
{
    TScene scene;
    std::vector<TRukoGauge*> gauges;
    for (int i = 0; i < 100; ++i) {
        auto* g = static_cast<TRukoGauge*>(scene.List.CreateComponent(LT_GAUGE));
        // Gauges sit in five columns 250 pixels apart and 20 rows 35 apart: gauge 7 is at (510,
        // 45) and gauge 99 at (1010, 675), so the last 240-pixel bar ends at x = 1250.
        g->SetBounds(10 + (i % 5) * 250, 10 + (i / 5) * 35, 0, 0);
        g->SetBarSize(240);
        g->SetSource("gauge.brm");
        g->SetMax(1000);
        g->Duration = 500;
        g->Delay = 100;
        gauges.push_back(g);
    }
    int n = 0;
    for (auto _ : state) {
        for (TRukoGauge* g : gauges)
            if (g->Phase == 0) g->SetValue((n++ * 397) % 1000);
        scene.Frame();
    }
}

void BM_Sliders20DraggedFrame(benchmark::State& state)
{
    TScene scene;
    std::vector<TRukoSlider*> sliders;
    for (int i = 0; i < 20; ++i) {
        auto* s = static_cast<TRukoSlider*>(scene.List.CreateComponent(LT_SLIDER));
        s->SetBounds(20, 10 + i * 34, 0, 0);
        s->SetBarSize(1000);
        s->SetSource("track.brm");
        s->SetThumbSource("thumb.brm");
        s->SetButtonSource("buttons.brm");
        s->SetMax(10000);
        s->DragMode = 1;
        sliders.push_back(s);
    }
    int x = 0;
    for (auto _ : state) {
        // x walks the 1,000-pixel bar in steps of 37 and wraps: after 999 it comes to 36.
        x = (x + 37) % 1000;
        for (TRukoSlider* s : sliders)
            s->MouseMove(s->TrackRect().Left + x, s->TrackRect().Top);
        scene.Frame();
    }
}

BENCHMARK(BM_MenuSetText1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuHoverFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gauges100Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sliders20DraggedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ruko
