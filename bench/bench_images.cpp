// Picture components: a full headless frame (input, update, paint) at 1280x720 with 200 animated
// 64x64 images whose frames change every step, alone and with 30 animated captioned buttons; the
// smoothed rotate-and-zoom draw beside the plain one on the same pixels, in megapixels of
// destination per second; a map image of 20 polygon areas over the whole screen, the pointer moving
// to another area each frame.
#include "base/text.h"
#include "bench_host.h"
#include "components/baselist.h"
#include "components/button.h"
#include "components/componentkind.h"
#include "components/images.h"
#include "components/mapimage.h"
#include "graphics/brom.h"
#include "graphics/bromcache.h"
#include "graphics/drawsmooth.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <cmath>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace ruko {
namespace {

// Four 64x64 frames of 16 ms with an alpha plane (a soft disc), as a layered picture file.
std::vector<uint8_t> AnimatedPicture()
{
    TBromFrameList list(0);
    for (int f = 0; f < 4; ++f) {
        TBromFrame& frame = list.AddFrame();
        frame.Delay = 16;
        frame.Picture = TPicture(64, 64, 24);
        // Masked to 24 bits, the four frames get four different colours (for f = 3, 0x80C100), so
        // each frame change alters the pixels.
        frame.Picture.Fill(uint32_t(0x203040 * (f + 1)) & 0xFFFFFF);
        TPicture alpha(64, 64, 8);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // d is the squared distance from the centre: opaque within radius 30 (900), half
                // within 32 (1024), clear outside, giving a two-pixel soft rim.
                const int d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
                alpha.SetPixel(x, y, d < 900 ? 255 : d < 1024 ? 128 : 0);
            }
        frame.AlphaPlane = std::move(alpha);
    }
    TKwBigMemoryStream out;
    list.SaveToStream(out, bcZlib, 90);
    return out.TakeBytes();
}

// "Bench" at 12 px: A..Z, 7 × 10, advancing 8.
TPixelFontManager& CaptionFonts()
{
    // The lambda runs on the first call only; the manager is kept for the whole process, so each
    // benchmark's TFontPixelManager can point at it.
    static TPixelFontManager* fonts = [] {
        TPixelFontData font;
        font.Header.FaceName = "Bench";
        font.Header.CharSize = 12;
        font.Header.Ascent = 10;
        for (uint16_t code = 'A'; code <= 'Z'; ++code) {
            TPixelFontGlyph glyph;
            glyph.Code = code;
            glyph.Record = {7, 10, 0, 10, 8, 0, 0};
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 7; ++x)
                    glyph.Coverage.push_back(uint8_t((x + y + code) % 3 == 0 ? 255 : (x + y) * 15));
            font.Glyphs.push_back(glyph);
        }
        auto* made = new TPixelFontManager;
        // The font is written to bytes and loaded through the same stream path a font file takes.
        made->LoadFontStream("bench.rft", TRangeStream::OverBytes(WritePixelFont(font)));
        return made;
    }();
    return *fonts;
}

// The image cache over pictures held in memory, installed as BromMan while it lives.
class TMemoryPictures
{
  public:
    // Both Source lambdas hold a copy of the shared pointer, so the map lives as long as the cache
    // keeps them. files_ is declared before cache_, so it is built first.
    explicit TMemoryPictures(std::map<std::string, std::vector<uint8_t>> files)
        : files_(std::make_shared<std::map<std::string, std::vector<uint8_t>>>(std::move(files))),
          cache_(Source(files_), 0), saved_(BromMan)
    {
        BromMan = &cache_;
        RegisterPictureKinds(ComponentKinds());
        RegisterControlKinds(ComponentKinds()); // the buttons
    }
    // Restores the cache that was installed before, so the next benchmark sees it again.
    ~TMemoryPictures() { BromMan = saved_; }

  private:
    using TFiles = std::shared_ptr<std::map<std::string, std::vector<uint8_t>>>;
    static TBromFileSource Source(TFiles files)
    {
        TBromFileSource source;
        // Lookups lowercase the name, so the map's keys must be lowercase, such as "anim.brm".
        source.Exists = [files](const std::string& name) { return files->count(LowerCaseText(name)) > 0; };
        source.Load = [files](const std::string& name) { return files->at(LowerCaseText(name)); };
        return source;
    }
    TFiles files_;
    TBromCollection cache_;
    TBromCollection* saved_;
};

void FrameStep(TRukoBaseList& list)
{
    list.InputStep(16);
    list.Step();
    list.Paint();
    benchmark::DoNotOptimize(list.TakeDirty());
}

void BM_AnimatedImagesFrame(benchmark::State& state)
{
    TMemoryPictures pictures({{"anim.brm", AnimatedPicture()}});
    TFontPixelManager glyphs(&CaptionFonts(), false);
    // The global glyph manager is swapped for this run. The inner block destroys the list before
    // the old manager is restored, and before pictures goes away.
    TFontPixelManager* savedGlyphs = FontPixelMan;
    FontPixelMan = &glyphs;
    {
        TRukoBaseList list{nullptr, &BenchHost()};
        list.SetSize(1280, 720);
        for (int i = 0; i < 200; ++i) {
            auto* image = static_cast<TRukoImages*>(list.CreateComponent(LT_IMAGES));
            image->SetSource("anim.brm");
            image->RepeatFlag = true;
            // (i * 97) % 1216 keeps each 64-wide image inside 1280; for example, i = 13 gives 1261
            // % 1216 = 45.
            image->SetLeft((i * 97) % (1280 - 64));
            image->SetTop((i * 61) % (720 - 64));
        }
        // range(0) is the button count, 0 or 30, laid out six to a row; button 29 sits at left
        // 1020, top 590.
        for (int64_t i = 0; i < state.range(0); ++i) {
            auto* button = static_cast<TRukoButton*>(list.CreateComponent(LT_BUTTON));
            button->SetStateSource(0, "anim.brm");
            button->SetLeft(int32_t(i % 6) * 200 + 20);
            button->SetTop(int32_t(i / 6) * 140 + 30);
            button->Caption.FontName = "Bench";
            // Captions use only the letters A to Z that the "Bench" font has.
            button->SetCaptionText("BUTTON" + std::string(1, char('A' + i % 26)));
        }
        // One untimed frame first, so loading the pictures and first-time work fall outside the
        // timing.
        FrameStep(list);
        for (auto _ : state)
            FrameStep(list);
    }
    FontPixelMan = savedGlyphs;
}
BENCHMARK(BM_AnimatedImagesFrame)->Arg(0)->Arg(30)->ArgNames({"buttons"})->Unit(benchmark::kMillisecond);

// One 1280x720 frame of a colour, with a soft-edged alpha plane.
std::vector<uint8_t> ScreenPicture(uint32_t colour)
{
    TBromFrameList list(0);
    TBromFrame& frame = list.AddFrame();
    frame.Picture = TPicture(1280, 720, 24);
    frame.Picture.Fill(colour);
    TPicture alpha(1280, 720, 8);
    alpha.Fill(255);
    frame.AlphaPlane = std::move(alpha);
    TKwBigMemoryStream out;
    list.SaveToStream(out, bcZlib, 1);
    return out.TakeBytes();
}

void BM_MapHoverChange(benchmark::State& state)
{
    TMemoryPictures pictures({{"base.brm", ScreenPicture(0x404040)}, {"hover.brm", ScreenPicture(0x2080F0)}});
    TRukoBaseList list{nullptr, &BenchHost()};
    list.SetSize(1280, 720);
    auto* map = static_cast<TRukoMapImage*>(list.CreateComponent(LT_MAPIMG));
    map->SetSource("base.brm");
    map->SetHoverSource("hover.brm");
    // 20 octagons on a 5 × 4 grid of 256 × 180 cells, each nearly filling its cell.
    std::vector<std::pair<int32_t, int32_t>> centres;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 5; ++column) {
            // Radii of 120 and 85 are within the half-cell sizes of 128 and 90, so the areas do
            // not overlap.
            const int32_t cx = column * 256 + 128, cy = row * 180 + 90;
            std::vector<TMapPoint> points;
            for (int k = 0; k < 8; ++k) {
                // Vertices at odd multiples of π/8.
                const double angle = k * 0.7853981633974483 + 0.3926990816987241;
                points.push_back({cx + int32_t(std::lround(120 * std::cos(angle))),
                                  cy + int32_t(std::lround(85 * std::sin(angle)))});
            }
            map->Areas.push_back({"area" + std::to_string(centres.size()), TMapRegion::Polygon(points)});
            centres.emplace_back(cx, cy);
        }
    FrameStep(list);
    size_t next = 0;
    for (auto _ : state) {
        list.MouseMoveTo(centres[next].first, centres[next].second);
        // A step of 7 is coprime with 20, so the pointer visits all 20 centres (0, 7, 14, 1, 8, …)
        // before repeating, and each frame lands in a different area.
        next = (next + 7) % centres.size();
        FrameStep(list);
    }
    // A negative Area after the last frame means the pointer ended over no area.
    if (map->Area < 0) state.SkipWithError("the pointer found no area");
}
BENCHMARK(BM_MapHoverChange)->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state)
{
    const bool smooth = state.range(0) != 0;
    TDIBX dest(512, 512, 32), picture(256, 256, 32), mask(256, 256, 8);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // x is in bits 16 to 23, y in bits 8 to 15 and x ^ y in the low byte, so neighbouring
            // pixels differ and smoothing has real work to do.
            picture.SetPixel(x, y, uint32_t(x * 0x010000 + y * 0x0100 + ((x ^ y) & 255)));
            // The mask alternates 255 and 200 in a checkerboard, so every pixel is drawn with a
            // varying mask value.
            mask.SetPixel(x, y, (x + y) & 1 ? 255 : 200);
        }
    // Computed once with the same arguments as the draws; its area is the destination pixels each
    // iteration counts.
    const TRect bounds = RotatedBounds(256, 256, 1.3, 1.3, picture.BoundsRect(), 128, 128, 0.3, false, false);
    for (auto _ : state) {
        if (smooth)
            RotateDrawSmooth(dest, 256, 256, 1.3, 1.3, picture, picture.BoundsRect(), 128, 128, 0.3, &mask,
                             false, false, 255);
        else
            dest.RotateDrawMask(256, 256, 1.3, 1.3, picture, picture.BoundsRect(), 128, 128, 0.3, mask, false,
                                false, 255);
        // Keeps the writes to dest from being dropped as unused.
        benchmark::ClobberMemory();
    }
    // kIsIterationInvariantRate multiplies by the iteration count and divides by time, giving
    // destination megapixels per second.
    state.counters["MP/s"] = benchmark::Counter(double(bounds.Width()) * bounds.Height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Rotate)->Arg(0)->Arg(1)->ArgNames({"smooth"});

} // namespace
} // namespace ruko
