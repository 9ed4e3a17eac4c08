#pragma once
// Colour fills and frames with the 0..511 opacity rule of the components: 1..254 blends, 255 is
// opaque, 256..511 adds the colour scaled by (alpha - 256) / 256.
#include "graphics/dibsfc.h"

#include <cstdint>

namespace ruko {

// The colour with each channel scaled by weight / 256.
int32_t ScaledColor(int32_t color, int32_t weight);
void FillWithAlpha(TCustomDIBX& surface, const TRect& r, int32_t color, int32_t alpha);
void FrameWithAlpha(TCustomDIBX& surface, const TRect& r, int32_t width, int32_t color, int32_t alpha);

} // namespace ruko
