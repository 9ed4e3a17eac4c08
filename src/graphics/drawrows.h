#pragma once
// Row kernels of the 32-bit (XRGB) and 15/16-bit fast paths, internal to the graphics subsystem.
// Each gives exactly the values of the per-pixel rules in drawpixels.h (the top byte of every
// 32-bit result and the top bit of every 15-bit result is 0); SSE2 handles four 32-bit or eight
// 16-bit pixels at a time where the processor has it, a plain loop does the rest.
#include <cstdint>

namespace ruko::pixels {

enum class EDrawMode
{
    Copy,  // masked: 255 copies, other values blend with the mask as weight
    Blend, // weight w (masked: w, or floor(w * m / 256) below m = 255)
    Add    // additive with weight w (masked: floor(w * m / 256))
};

// d = Blend(d, s, w): floor(((255 - w) * d + w * s) / 256) per channel, d kept where d == s.
// w in 1..255.
void BlendRow32(uint32_t* d, const uint32_t* s, int32_t n, uint32_t w);

// d = min(255, d + floor(w * s / 256)) per channel; with `keyed`, pixels where s == key are kept.
void AddRow32(uint32_t* d, const uint32_t* s, int32_t n, uint32_t w, bool keyed, uint32_t key);

// How a mask value m turns into a weight.
enum class EMaskRule
{
    Copy,     // m = 0 keeps a, 255 takes b, others blend with weight m
    Weighted, // weight alpha at m = 255, floor(alpha * m / 256) below; weight 0 keeps a
    Add,      // a + floor(w * b / 256) with w = floor(alpha * m / 256)
    Coverage  // glyph coverage: weight m at alpha 255, otherwise as Weighted
};

// out = the rule applied to a (destination side) and b (source side) through mask m. `out` may
// be `a`.
void MaskRow32(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint8_t* m, int32_t n,
               EMaskRule rule, uint32_t alpha);

// MaskRow32 with one colour on the source side, in place: d = the rule applied to d and `colour`.
void MaskRowSolid32(uint32_t* d, uint32_t colour, const uint8_t* m, int32_t n, EMaskRule rule,
                    uint32_t alpha);

// The two above on a chosen path: `wide` takes the AVX2 kernels when WideRowsAvailable(), else the
// SSE2 ones. The plain calls choose the widest the processor has; tests check each path.
bool WideRowsAvailable();
void MaskRow32On(bool wide, uint32_t* out, const uint32_t* a, const uint32_t* b, const uint8_t* m, int32_t n,
                 EMaskRule rule, uint32_t alpha);
void MaskRowSolid32On(bool wide, uint32_t* d, uint32_t colour, const uint8_t* m, int32_t n, EMaskRule rule,
                      uint32_t alpha);

// The same three kernels on 15-bit (5-5-5) or 16-bit (5-6-5) rows; `format` is 15 or 16.
void BlendRow16(int format, uint16_t* d, const uint16_t* s, int32_t n, uint32_t w);
void AddRow16(int format, uint16_t* d, const uint16_t* s, int32_t n, uint32_t w, bool keyed, uint32_t key);
void MaskRow16(int format, uint16_t* out, const uint16_t* a, const uint16_t* b, const uint8_t* m, int32_t n,
               EMaskRule rule, uint32_t alpha);

// One destination row drawn from gathered source pixels: `mode` at weight w (1..255), through
// the mask values m when given (the masked rules of the draws), else skipping source pixels equal
// to `key` when `keyed`. `scratch` holds n bytes. s must not overlap d.
void DrawRow32(uint32_t* d, const uint32_t* s, const uint8_t* m, int32_t n, EDrawMode mode, uint32_t w,
               bool keyed, uint32_t key, uint8_t* scratch);
void DrawRow16(int format, uint16_t* d, const uint16_t* s, const uint8_t* m, int32_t n, EDrawMode mode,
               uint32_t w, bool keyed, uint32_t key, uint8_t* scratch);

} // namespace ruko::pixels
