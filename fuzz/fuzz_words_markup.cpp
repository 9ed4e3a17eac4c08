// Markup of any bytes: conversion, layout with and without paging, preparing, typing a few
// frames, hovering and drawing every page, and the glyph stream written and read back.
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "words/kwword.h"
#include "words_fixture.h"

#include <cstdlib>

using namespace ruko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t a = data[0], b = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    // One glyph cache for the run: a cold cache per input makes every input slow.
    static TFontPixelManager glyphs(&fuzz::WordsFont(), false);
    // Glyphs are drawn (and measured) only when the cells are off: the font machinery makes an
    // input slow, and the layout and typing rules are the same either way.
    FontPixelMan = (a >> 6) & 1 ? nullptr : &glyphs;
    TDIBX display(64, 48, 32);
    {
        TKwWord word;
        word.DisplaySurface = &display;
        word.Width = a & 0x3F;
        word.PageHeight = b & 0x3F;
        word.Paging = a >> 7;
        word.FontChangeable = (a >> 6) & 1;
        word.DefaultFont = "F";
        word.DefaultSize = 4 + (b >> 6) * 6;
        word.FadeTime = b >> 7;
        word.EventsWhileTyping = 1;
        word.OnEvent = [](TKwWord&, const std::string&) {};
        try {
            word.SetText(SplitLines(text));
        } catch (const ERukoError&) {
        }
        word.EvaluateRange(0, word.GetGlyphCount() - 1, false);
        TWdPageList pages;
        word.Layout(pages, 0, -1);
        FrameDelta = 15;
        for (const auto& page : pages) {
            page->Prepare(true);
            bool finished = false;
            std::string typed;
            for (int frame = 0; frame < 3; ++frame)
                page->Type(finished, typed);
            page->UpdateHover(5, 5);
            page->Draw();
            page->ShowAll();
            page->Draw();
        }
        TKwBigMemoryStream stream;
        word.SaveGlyphs(stream);
        stream.SetPosition(0);
        TKwWord again;
        again.LoadGlyphs(stream);
        if (again.GetGlyphCount() > word.GetGlyphCount()) std::abort();
    }
    FontPixelMan = nullptr;
    return 0;
}
