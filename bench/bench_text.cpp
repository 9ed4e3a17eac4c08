// Text documents: SetText + Layout + Render of a 2,000-glyph page (ruby, colours, links) with a
// warm glyph cache and with more distinct glyphs than the cache holds (target: under 1 ms warm);
// one typing frame with 60 glyphs fading onto a 1280 × 720 surface (target: under 0.2 ms); and
// the markup tokenizer beside pugixml parsing the same bytes (balanced tags, so well-formed XML)
// in the same run (target: within 2×).
#include "side_by_side.h"

#include "base/globals.h"
#include "words/fontpixels.h"
#include "words/kwword.h"
#include "words/markup.h"
#include "words/packfonts.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

using namespace ruko;

// "Bench" at 16 and 8 pixels: 400 double-byte characters from 0x8890 on, and a few ASCII ones.
std::vector<uint16_t> Codes()
{
    std::vector<uint16_t> codes;
    for (uint16_t lead = 0x88; codes.size() < 400; ++lead)
        for (uint16_t trail = 0x40; trail <= 0xFC && codes.size() < 400; ++trail)
            if (trail != 0x7F) codes.push_back(uint16_t(lead << 8 | trail));
    for (char c : std::string("abcdefghij "))
        codes.push_back(uint8_t(c));
    return codes;
}

TPixelFontManager& Fonts()
{
    static TPixelFontManager* fonts = [] {
        auto* made = new TPixelFontManager;
        for (int size : {16, 8}) {
            TPixelFontData font;
            font.Header.FaceName = "Bench";
            font.Header.CharSize = size;
            font.Header.Ascent = size - 2;
            for (uint16_t code : Codes()) {
                TPixelFontGlyph glyph;
                glyph.Code = code;
                const uint16_t w = uint16_t(code > 0xFF ? size - 2 : size / 2 - 1), h = uint16_t(size - 3);
                glyph.Record = {w, h, 1, int16_t(size - 2), int16_t(code > 0xFF ? size : size / 2), 0, 0};
                for (int i = 0; i < w * h; ++i)
                    glyph.Coverage.push_back(uint8_t((i * 37 + code) % 5 ? 255 : 60));
                font.Glyphs.push_back(glyph);
            }
            made->LoadFontStream("bench" + std::to_string(size) + ".rft",
                                 TRangeStream::OverBytes(WritePixelFont(font)));
        }
        return made;
    }();
    return *fonts;
}

std::string Char(uint16_t code)
{
    return code > 0xFF ? std::string{char(code >> 8), char(code & 0xFF)} : std::string(1, char(code));
}

// 2,000 character glyphs: every tenth word with ruby, colours, links. `distinct` characters are used.
std::string PageText(size_t distinct)
{
    const std::vector<uint16_t> codes = Codes();
    std::string text;
    size_t n = 0;
    for (int word = 0; n < 2000; ++word) {
        std::string body;
        for (int k = 0; k < 5; ++k)
            body += Char(codes[(n++ * 7) % distinct]);
        if (word % 10 == 0)
            text += "<RUBY VALUE=\"" + Char(codes[1]) + Char(codes[2]) + "\">" + body + "</RUBY>";
        else if (word % 10 == 3)
            text += "<FONT COLOR=\"#FF8000\" BORDER=\"1\">" + body + "</FONT>";
        else if (word % 10 == 6)
            text += "<A HREF=\"link" + std::to_string(word) + "\">" + body + "</A>";
        else
            text += body;
    }
    return text;
}

struct TScene
{
    TFontPixelManager Glyphs{&Fonts(), false};
    TDIBX Display{1280, 720, 32};
    TScene() { FontPixelMan = &Glyphs; }
    ~TScene() { FontPixelMan = nullptr; }
};

void Configure(TKwWord& word, TDIBX& display)
{
    word.DisplaySurface = &display;
    word.DefaultFont = "Bench";
    word.DefaultSize = 16;
    word.FontChangeable = 0;
    word.Width = 1280;
    word.PageHeight = 720;
    word.Paging = 0;
}

void PageBuild(benchmark::State& state, size_t distinct)
{
    TScene scene;
    const std::string text = PageText(distinct);
    TKwWord word;
    Configure(word, scene.Display);
    for (auto _ : state) {
        TWdPageList pages;
        word.SetText({text});
        word.Layout(pages);
        pages[0]->Prepare(true);
        benchmark::DoNotOptimize(pages[0]->Height);
    }
    state.counters["glyphs"] = double(word.GetGlyphCount());
}

void BM_SetTextLayoutRender_Warm(benchmark::State& state)
{
    PageBuild(state, 100);
}
BENCHMARK(BM_SetTextLayoutRender_Warm)->Unit(benchmark::kMillisecond);

void BM_SetTextLayoutRender_400Distinct(benchmark::State& state)
{
    PageBuild(state, 400);
}
BENCHMARK(BM_SetTextLayoutRender_400Distinct)->Unit(benchmark::kMillisecond);

void BM_TypingFrame60Fading(benchmark::State& state)
{
    TScene scene;
    TKwWord word;
    Configure(word, scene.Display);
    word.SpeedFactor = 0; // every glyph reached in the first frame
    word.FadeTime = 2000; // then fading for 150 frames
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += Char(Codes()[size_t(i)]);
    word.SetText({text});
    TWdPageList pages;
    word.Layout(pages);
    TWdPage& page = *pages[0];
    const int32_t savedDelta = FrameDelta;
    FrameDelta = 15;
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 100 == 0) page.Prepare(true); // 60 glyphs start fading again
        bool finished = false;
        std::string typed;
        page.Type(finished, typed);
        page.Draw();
        benchmark::DoNotOptimize(finished);
    }
    FrameDelta = savedDelta;
}
BENCHMARK(BM_TypingFrame60Fading)->Unit(benchmark::kMicrosecond);

// Balanced markup with quoted attributes: the same bytes are well-formed XML.
const std::string& MarkupBytes()
{
    static const std::string bytes = [] {
        std::string s = "<R>";
        for (int i = 0; s.size() < 200000; ++i)
            s += "<B>text " + std::to_string(i) + "</B> and <FONT SIZE=\"" + std::to_string(i % 30) +
                 "\" COLOR=\"#FF0000\">more words here</FONT><A HREF=\"x\">link</A><BR/>\r";
        return s + "</R>";
    }();
    return bytes;
}

// The markup with the heap warmed as in any long run: freeing one large block makes glibc serve
// later large buffers (pugixml's copy of the bytes, our token list) from the heap and keep them
// there, instead of mapping fresh pages each time, whose faults would be most of what is timed.
const std::string& WarmMarkupBytes()
{
    {
        std::vector<char> large(size_t(8) << 20);
        benchmark::DoNotOptimize(large.data());
    }
    return MarkupBytes();
}

void BM_TokenizeMarkup(benchmark::State& state)
{
    const std::string& bytes = WarmMarkupBytes();
    TTag tag;
    for (auto _ : state) {
        size_t tags = 0;
        const TMarkupTokens tokens = SplitMarkup(bytes);
        for (size_t k = 0; k < tokens.Tokens.size(); ++k) {
            tag.Parse(tokens, k);
            tags += tag.Code() != tcText;
        }
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_TokenizeMarkup)->Unit(benchmark::kMillisecond);

void BM_PugixmlSameBytes(benchmark::State& state)
{
    const std::string& bytes = WarmMarkupBytes();
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(result.status);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PugixmlSameBytes)->Unit(benchmark::kMillisecond);

void BM_TokenizeBesidePugixml(benchmark::State& state)
{
    const std::string& bytes = WarmMarkupBytes();
    TTag tag;
    TSideBySide times;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        size_t tags = 0;
        const TMarkupTokens tokens = SplitMarkup(bytes);
        for (size_t k = 0; k < tokens.Tokens.size(); ++k) {
            tag.Parse(tokens, k);
            tags += tag.Code() != tcText;
        }
        benchmark::DoNotOptimize(tags);
        const double t1 = ThreadSeconds();
        {
            pugi::xml_document doc;
            const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
            benchmark::DoNotOptimize(result.status);
        }
        const double t2 = ThreadSeconds();
        times.Ours += t1 - t0;
        times.Theirs += t2 - t1;
    }
    times.Report(state, "pugixml", 1e3, "ms", false);
}
BENCHMARK(BM_TokenizeBesidePugixml)->Unit(benchmark::kMillisecond);

} // namespace
