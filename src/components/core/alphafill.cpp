#include "components/alphafill.h"

namespace ruko {

// A colour with each channel scaled by weight / 256 (the additive modes add such a colour).
int32_t ScaledColor(int32_t color, int32_t weight)
{
    uint32_t c = static_cast<uint32_t>(color), out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((c >> shift) & 255u) * static_cast<uint32_t>(weight)) / 256u) << shift;
    return static_cast<int32_t>(out);
}

// Alpha 1..254 blends, 255 is opaque, 256..511 adds the colour scaled by (alpha - 256) / 256.
void FillWithAlpha(TCustomDIBX& surface, const TRect& r, int32_t color, int32_t alpha)
{
    if (alpha == 255)
        surface.FillRect(r, static_cast<uint32_t>(surface.ColorToPixel(color)));
    else if (alpha < 255)
        surface.FillRectAlpha(r, static_cast<uint32_t>(surface.ColorToPixel(color)), alpha);
    else
        surface.FillRectAdd(r, static_cast<uint32_t>(surface.ColorToPixel(ScaledColor(color, alpha - 256))));
}

void FrameWithAlpha(TCustomDIBX& surface, const TRect& r, int32_t width, int32_t color, int32_t alpha)
{
    if (alpha == 255)
        surface.FrameRect(r, width, static_cast<uint32_t>(surface.ColorToPixel(color)));
    else if (alpha < 255)
        surface.FrameRectAlpha(r, width, static_cast<uint32_t>(surface.ColorToPixel(color)), alpha);
    else
        surface.FrameRectAdd(r, width,
                             static_cast<uint32_t>(surface.ColorToPixel(ScaledColor(color, alpha - 256))));
}

} // namespace ruko
