/*
 * Builds the pixel font "Bench" with 26 glyphs, 'A' to 'Z', and returns a manager holding it,
 * loaded from the font's own serialized bytes.
 */
#pragma once
// The benchmarks' pixel font "Bench": A..Z at `size` px, 9 x 16 glyphs with smoothed edges,
// advancing 10.
#include "io/bigstream.h"
#include "words/packfonts.h"

namespace ruko {

inline TPixelFontManager& BenchFonts(int32_t size)
{
    // The manager is built once, on the first call, and kept for the whole run, so its CharSize
    // comes from that first call's `size`.
    static TPixelFontManager* fonts = [size] {
        TPixelFontData font;
        font.Header.FaceName = "Bench";
        font.Header.CharSize = size;
        font.Header.Ascent = 17;
        for (uint16_t code = 'A'; code <= 'Z'; ++code) {
            TPixelFontGlyph glyph;
            glyph.Code = code;
            glyph.Record = {9, 16, 0, 16, 10, 0, 0};
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 9; ++x)
                    glyph.Coverage.push_back(uint8_t((x * 7 + y * 5 + code) % 3 == 0 ? 255 : (x + y) * 12));
            font.Glyphs.push_back(glyph);
        }
        auto* made = new TPixelFontManager;
        made->LoadFontStream("bench.rft", TRangeStream::OverBytes(WritePixelFont(font)));
        return made;
    }();
    return *fonts;
}

} // namespace ruko
