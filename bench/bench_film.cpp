// Film playing costs, each beside our plain update of the same boxes in the same run: SetFrame of
// a 200-track cinema film (target < 1 ms) and a step of 1,000 boxes with motions (< 2 ms).
#include "cinema/filmmanager.h"
#include "cinema/filmtext.h"
#include "cinema/motion.h"
#include "components/baselist.h"
#include "components/box.h"

#include <benchmark/benchmark.h>

namespace ruko {
namespace {

// Box tracks in chains of four, each moving, fading and changing colour over 60 frames.
std::string BoxFilmText(int tracks)
{
    std::string text = "film RukoCinema 111\nWidth 1280\nHeight 720\n";
    for (int i = 0; i < tracks; ++i) {
        text +=
            "track box\nLength 60\nStartWidth 40\nStartHeight 30\nEndWidth 80\nEndHeight 60\nEndAlpha 128\n";
        text += "StartColor 255\nEndColor 65280\nEndPos " + std::to_string(i * 5 % 1200) + " " +
                std::to_string(i * 3 % 650) + "\n";
        text += i % 4 ? "Parent " + std::to_string(i - 1) + "\n" : "Start " + std::to_string(i % 60) + "\n";
    }
    return text;
}

void LoadFilm(TFilmManager& film, const std::string& text)
{
    TKwBigMemoryStream s;
    WriteFilmData(s, FilmFromText(text, "bench"));
    s.SetPosition(0);
    film.LoadMedia = false;
    film.LoadFromStream(s, "bench.rmt");
}

void BM_CinemaSetFrame200Tracks(benchmark::State& state)
{
    TRukoBaseList list;
    list.SetSize(1280, 720);
    TFilmManager film;
    film.BaseList = &list;
    LoadFilm(film, BoxFilmText(200));
    int32_t frame = 0;
    for (auto _ : state) {
        film.SetFrame(frame);
        frame = (frame + 1) % film.Length;
    }
}
BENCHMARK(BM_CinemaSetFrame200Tracks)->Unit(benchmark::kMicrosecond);

// The yardstick: the same number of boxes given new bounds, alpha and colour directly.
void BM_PlainBoxUpdate200(benchmark::State& state)
{
    TRukoBaseList list;
    list.SetSize(1280, 720);
    std::vector<TRukoBox*> boxes;
    for (int i = 0; i < 200; ++i)
        boxes.push_back(static_cast<TRukoBox*>(list.CreateComponent(LT_BOX)));
    int32_t frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            boxes[i]->SetBounds(int32_t(i) * 5 % 1200 * frame / 60, int32_t(i) * 3 % 650 * frame / 60,
                                40 + frame, 30 + frame);
            boxes[i]->SetAlpha(255 - frame);
            boxes[i]->SetColor(frame);
        }
        frame = (frame + 1) % 60;
    }
}
BENCHMARK(BM_PlainBoxUpdate200)->Unit(benchmark::kMicrosecond);

void BM_ThousandBoxMotions(benchmark::State& state)
{
    TRukoBaseList list;
    list.SetSize(1280, 720);
    list.FrameDelta = 15;
    TKwBigMemoryStream bytes;
    WriteFilmData(bytes,
                  FilmFromText("film RukoMotion 111\nRelative 1\ntrack box\nLength 600\nEndPos 300 200\n"
                               "StartWidth 20\nStartHeight 20\nEndWidth 20\nEndHeight 20\n",
                               "bench"));
    for (int i = 0; i < 1000; ++i) {
        auto* box = static_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
        box->SetBounds(i % 1000, i % 500, 20, 20);
        box->RepeatFlag = true;
        auto motion = std::make_unique<TFilmMotion>(*box);
        bytes.SetPosition(0);
        motion->Film->LoadMedia = false;
        motion->Film->LoadFromStream(bytes, "bench.rmt");
        box->Motion = std::move(motion);
    }
    for (auto _ : state)
        list.Step();
}
BENCHMARK(BM_ThousandBoxMotions)->Unit(benchmark::kMicrosecond);

// The yardstick: the same list stepped with the boxes still (no motions).
void BM_ThousandStillBoxes(benchmark::State& state)
{
    TRukoBaseList list;
    list.SetSize(1280, 720);
    list.FrameDelta = 15;
    for (int i = 0; i < 1000; ++i)
        static_cast<TRukoBox*>(list.CreateComponent(LT_BOX))->SetBounds(i % 1000, i % 500, 20, 20);
    for (auto _ : state)
        list.Step();
}
BENCHMARK(BM_ThousandStillBoxes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ruko
