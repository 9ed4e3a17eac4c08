// DrawGlyph a pixel at a time, its outline stamped one coverage pixel at a time, as it was first
// written: the reference the faster loops are checked against. Not for drawing. Gives the
// rectangle DrawGlyph gives.
#pragma once

#include "words/fontpixels.h"

namespace ruko {

TRect DrawGlyphByStamps(const TFontPixel& glyph, TCustomDIBX& colour, TCustomDIBX& mask, bool opaque,
                        const TRect& cell, uint32_t textColour, uint32_t borderColour, uint32_t shadowColour,
                        int32_t border, int32_t shadow, bool leftOpen, bool rightOpen);

} // namespace ruko
