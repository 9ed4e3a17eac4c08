// Message history speed: committing 1,000 shown texts into a laid-out history (every text laid
// out into lines) with no entry cap and with a cap of 200 pages, and into a whole-text history;
// showing 30 lines in a message window's data and composing them, cold (an empty cache: every
// page's texts read and made into documents) and warm (the window's cache holding them).
#include "base/text.h"
#include "records/history.h"
#include "records/mesdata.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace ruko;

constexpr int PageCount = 20;
constexpr int TextsPerPage = 10;

// Twenty pages of ten text inserts each, at even positions, held in memory.
class TBenchPages final : public THistoryPages
{
  public:
    TBenchPages()
    {
        const std::string line =
            Utf8ToCp932("<RUBY VALUE=きのう>昨日</RUBY>の夜、駅前の古い喫茶店で彼女は静かに本を読んでいた。"
                        "窓の外では雨が降り続き、<FONT COLOR=#FF0000>灯り</FONT>が滲んで見えた。");
        for (int p = 0; p < PageCount; ++p)
            for (int t = 0; t < TextsPerPage; ++t)
                texts_[Name(p)].emplace_back(t * 2, std::to_string(p * 100 + t) + line);
    }
    static std::string Name(int page) { return "scene" + std::to_string(page) + ".rsb"; }

    bool Exists(const std::string& page) override { return texts_.count(page) > 0; }
    std::optional<std::string> ScenarioText(const std::string& page, int32_t index, bool&) override
    {
        for (const auto& [at, text] : texts_.at(page))
            if (at == index) return text;
        return std::nullopt;
    }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string& page) override
    {
        return texts_.at(page);
    }

  private:
    std::map<std::string, std::vector<std::pair<int32_t, std::string>>> texts_;
};

// A window 600 × 120 with 24-pixel text: about two lines a text, five lines a history page.
void Fill(TRukoHistoryFormatManager& formats, int count)
{
    for (int i = 0; i < count; ++i) {
        const int page = i % PageCount, text = (i / PageCount) % TextsPerPage;
        formats.NoteText("m", THistorySize{600, 120}, TBenchPages::Name(page), std::string(), 0, -1, 0,
                         text * 2);
        formats.Commit("m");
    }
}

TRukoHistoryFormatManager& Laid(TRukoHistoryFormatManager& formats, int32_t maxEntries)
{
    formats.Default().Metrics = {24, 0, 0, 600, 120, 0};
    formats.Default().History->MaxEntries = maxEntries;
    return formats;
}

void BM_CommitLaidOut(benchmark::State& state)
{
    TBenchPages pages;
    for (auto _ : state) {
        TRukoHistoryFormatManager formats;
        formats.Pages = &pages;
        Fill(Laid(formats, int32_t(state.range(0))), 1000);
        benchmark::DoNotOptimize(formats.Default().History->LineTotal());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CommitLaidOut)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CommitWholeTexts(benchmark::State& state)
{
    TBenchPages pages;
    for (auto _ : state) {
        TRukoHistoryFormatManager formats;
        formats.Pages = &pages;
        formats.Default().History->MaxEntries = int32_t(state.range(0));
        Fill(formats, 1000);
        benchmark::DoNotOptimize(formats.Default().History->LineTotal());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CommitWholeTexts)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

// 30 lines from the middle of 1,000 texts, composed as a 600 × 800 backlog window.
void ShowThirty(benchmark::State& state, bool warm)
{
    TBenchPages pages;
    TRukoHistoryFormatManager formats;
    formats.Pages = &pages;
    Fill(Laid(formats, 0), 1000);
    const TRukoNewHistory& history = *formats.Default().History;
    const int64_t start = history.LineTotal() / 2;
    TKwWord word;
    word.DefaultSize = 24;
    word.Width = 600;
    word.PageHeight = 800;
    auto data = std::make_unique<TRukoNewMesData>();
    for (auto _ : state) {
        if (!warm) data = std::make_unique<TRukoNewMesData>();
        TWdPageList shown;
        history.Show(start, 30, *data);
        data->Compose(word, shown, true, &pages);
        benchmark::DoNotOptimize(shown.size());
    }
}
void BM_ShowThirtyLinesCold(benchmark::State& state)
{
    ShowThirty(state, false);
}
void BM_ShowThirtyLinesWarm(benchmark::State& state)
{
    ShowThirty(state, true);
}
BENCHMARK(BM_ShowThirtyLinesCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowThirtyLinesWarm)->Unit(benchmark::kMicrosecond);

} // namespace
