#pragma once
// Composed glyphs: a glyph drawn once with its outline or shadow for one look, kept with the glyph
// (two looks each) and copied wherever the mask under it is still empty, instead of drawn again
// step by step. Internal to words/fontdraw.cpp.
#include "words/glyphpainter.h"

#include <array>

namespace ruko {

// A glyph drawn with an outline or a shadow on an empty mask of a 32-bit surface, relative to its
// cell's top left corner. Each pixel's result depends only on its own mask and colour, and on a
// pixel of mask 0 not on its colour: wherever the mask under its writes is still empty, drawing it
// again is copying it.
struct TGlyphComposed
{
    int32_t Border = 0, Shadow = 0;
    uint32_t Text = 0, BorderColour = 0, ShadowColour = 0;
    bool LeftOpen = false, RightOpen = false;
    int32_t CellWidth = 0, CellHeight = 0;
    // The glyph's placing, as drawing reads it.
    std::array<int32_t, 10> Metrics{};
    TMadeFrom Coverage;
    std::vector<TRect> Steps;  // each box the drawing writes in, as it reports them
    TRect Box;                 // all of them
    std::vector<uint8_t> Mask; // over Box; 0 where nothing is written
    std::vector<uint32_t> Colours;

    static std::array<int32_t, 10> MetricsOf(const TFontPixel& glyph)
    {
        return {glyph.Size,           glyph.LeftBearing, glyph.TopOffset,  glyph.UnderlineSize,
                glyph.StrikePosition, glyph.StrikeSize,  glyph.RightSpace, glyph.CharA,
                glyph.CharB,          glyph.CharC};
    }
    bool Fits(const TFontPixel& glyph, const TRect& cell, uint32_t text, uint32_t borderColour,
              uint32_t shadowColour, int32_t b, int32_t s, bool leftOpen, bool rightOpen) const
    {
        return b == Border && s == Shadow && text == Text && borderColour == BorderColour &&
               shadowColour == ShadowColour && leftOpen == LeftOpen && rightOpen == RightOpen &&
               int64_t(cell.Right) - cell.Left == CellWidth &&
               int64_t(cell.Bottom) - cell.Top == CellHeight && Metrics == MetricsOf(glyph) &&
               Coverage.Same(glyph.Bitmap);
    }
};

namespace glyphdraw {

// The glyph composed for this look, made now if need be; null when it is not to be composed.
const TGlyphComposed* Composed(const TFontPixel& glyph, const TRect& cell, uint32_t text,
                               uint32_t borderColour, uint32_t shadowColour, int32_t b, int32_t s,
                               bool leftOpen, bool rightOpen);
// Where a composed glyph at `cell` writes inside `clip`: the rectangle drawing it step by step gives.
TRect ComposedTouched(const TGlyphComposed& composed, const TRect& clip, const TRect& cell);
// Copies a composed glyph to `cell`, inside `clip`. False, copying nothing, when some pixel it
// writes has coverage already.
bool CopyComposed(const TGlyphComposed& composed, uint32_t* colourBits, intptr_t colourPitch,
                  uint8_t* maskBits, intptr_t maskPitch, const TRect& clip, const TRect& cell);

} // namespace glyphdraw
} // namespace ruko
