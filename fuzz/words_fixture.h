#pragma once
// A small pixel font ("F", 8 pixels) for the text targets, so measuring and drawing run real glyphs.
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <initializer_list>

namespace ruko::fuzz {

inline TPixelFontData SmallFont(std::initializer_list<uint16_t> codes)
{
    TPixelFontData font;
    font.Header.FaceName = "F";
    font.Header.CharSize = 8;
    font.Header.Ascent = 7;
    font.Header.StrikeSize = 1;
    font.Header.StrikePosition = 3;
    font.Header.UnderscoreSize = 1;
    for (uint16_t code : codes) {
        TPixelFontGlyph glyph;
        glyph.Code = code;
        glyph.Record = {5, 7, 1, 7, 7, 0, 0};
        for (int i = 0; i < 35; ++i)
            glyph.Coverage.push_back(uint8_t(i * 29));
        font.Glyphs.push_back(glyph);
    }
    return font;
}

// Loaded once for the run.
inline TPixelFontManager& LoadedSmallFont(std::initializer_list<uint16_t> codes)
{
    static TPixelFontManager& fonts = *[&] {
        auto* made = new TPixelFontManager;
        made->LoadFontStream("f.rft", TRangeStream::OverBytes(WritePixelFont(SmallFont(codes))));
        return made;
    }();
    return fonts;
}

inline TPixelFontManager& WordsFont()
{
    return LoadedSmallFont({uint16_t('a'), uint16_t(' '), uint16_t(0x82A0)});
}

} // namespace ruko::fuzz
