// Text boxes: the dropping UTF-8 → CP932 conversion of 1 MiB of Japanese text beside one plain
// iconv(3) call over the same (fully representable) bytes, in the same run (target: within
// 1.5×); and one keystroke in the middle of a 100 KiB memo 480 pixels wide: the insert, the
// re-wrap and the repaint (target: under 1 ms).
#include "base/text.h"
#include "bench_host.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/textbox.h"
#include "font_fixture.h"
#include "words/fontpixels.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

namespace {

using namespace ruko;

// 1 MiB of hiragana, katakana and kanji with ASCII blanks and line breaks, as UTF-8.
const std::string& JapaneseUtf8()
{
    static const std::string text = [] {
        const std::string sample = Cp932ToUtf8(Utf8ToCp932(
            "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。カタカナも少し。 abc\n"));
        std::string out;
        while (out.size() < (1u << 20))
            out += sample;
        return out;
    }();
    return text;
}

void BM_DroppingUtf8ToCp932(benchmark::State& state)
{
    const std::string& text = JapaneseUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToCp932Dropping(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DroppingUtf8ToCp932)->Unit(benchmark::kMillisecond);

void BM_PlainIconvUtf8ToCp932(benchmark::State& state)
{
    const std::string& text = JapaneseUtf8();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size(), outLeft = out.size();
        char* to = out.data();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &inLeft, &to, &outLeft);
        benchmark::DoNotOptimize(std::string(out.data(), out.size() - outLeft));
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainIconvUtf8ToCp932)->Unit(benchmark::kMillisecond);

void BM_MemoKeystrokeMidway(benchmark::State& state)
{
    TFontPixelManager glyphs(&BenchFonts(16), false);
    TFontPixelManager* saved = FontPixelMan;
    FontPixelMan = &glyphs;
    RegisterTextKinds(ComponentKinds());
    TRukoBaseList list{nullptr, &BenchHost()};
    list.SetSize(640, 480);
    auto& memo = *list.CreateComponent(LT_MEMO)->AsControl()->AsTextBox();
    memo.SetName("memo");
    memo.FontName = "Bench";
    memo.FontHeight = 16;
    memo.SetBounds(0, 0, 480, 400);
    memo.SetVisible(true);
    std::string text;
    for (int i = 0; text.size() < 100 * 1024; ++i) {
        text += std::string(1, char('A' + i % 26)) + "BCDEFG ";
        if (i % 11 == 10) text += "\r\n";
    }
    memo.SetText(text);
    list.InputStep(15);
    list.SetFocus(&memo);
    memo.SetSelection(text.size() / 2, text.size() / 2);
    list.GetActiveBase().MarkAllDirty();
    list.Paint();
    bool typed = false;
    for (auto _ : state) {
        // Type a letter, then take it back, so the text keeps its size.
        if (typed)
            list.Key(8, true), list.Key(8, false);
        else
            list.TypeText("Q");
        typed = !typed;
        list.Paint();
    }
    FontPixelMan = saved;
}
BENCHMARK(BM_MemoKeystrokeMidway)->Unit(benchmark::kMicrosecond);

} // namespace
