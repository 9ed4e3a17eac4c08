#pragma once
// How a track turns a start and an end value into the value of one film frame. t is the age of
// the track (frame − its effective start), n its span (its length, plus 1 when another track
// follows it). Easing: 0 linear, 1 accelerating, anything else decelerating. Rounding is to the
// nearest integer with halves to even.
#include <cstdint>

namespace ruko {

// t = 0 gives s, t = n − 1 gives e. Linear: s + (e − s) × t div (n − 1), in 64 bits; the eased
// forms saturate to 32 bits.
int32_t InterpolateInt(int32_t s, int32_t e, uint8_t ease, int64_t t, int64_t n);
// The same in floating point, except that the linear form divides by n.
double InterpolateReal(double s, double e, uint8_t ease, int64_t t, int64_t n);
// Linear per channel of the three low bytes; equal colours stay as they are.
int32_t InterpolateColor(int32_t s, int32_t e, int64_t t, int64_t n);
// Both 0: opaque (255); otherwise a 0 stands for 255 and the alpha runs linearly.
int32_t InterpolateAlpha(int32_t s, int32_t e, int64_t t, int64_t n);

} // namespace ruko
