// Stored text documents: the settings record (version from the first byte), the glyph stream
// and a page state per laid-out page, read from any bytes, then typed and drawn.
#include "base/error.h"
#include "base/globals.h"
#include "words/kwword.h"
#include "words_fixture.h"

using namespace ruko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int32_t version = 100 + data[0] % 51;
    TKwBigMemoryStream in(std::vector<uint8_t>(data + 1, data + size));
    // One glyph cache for the run: a cold cache per input makes every input slow.
    static TFontPixelManager glyphs(&fuzz::WordsFont(), false);
    FontPixelMan = &glyphs;
    TDIBX display(64, 48, 32);
    {
        TKwWord word;
        word.DisplaySurface = &display;
        TWdPageList pages;
        try {
            word.LoadSettings(in, version);
            // Keep the surfaces small whatever the record says.
            word.Width = std::clamp(word.Width, 0, 200);
            word.PageHeight = std::clamp(word.PageHeight, 0, 200);
            word.LoadGlyphs(in);
            word.Layout(pages, 0, -1);
            for (const auto& page : pages)
                page->LoadState(in);
        } catch (const ERukoError&) {
        }
        FrameDelta = 15;
        for (const auto& page : pages) {
            page->Prepare(false);
            bool finished = false;
            std::string typed;
            page->Type(finished, typed);
            page->Draw();
        }
    }
    FontPixelMan = nullptr;
    return 0;
}
