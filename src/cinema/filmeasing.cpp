/*
 * Turns a track's start and end values into the value of one frame. Integers and reals each have
 * three easings; colours interpolate linearly per channel and alpha linearly with 0 read as
 * opaque. The colour and alpha forms both reduce to the linear integer form.
 */
#include "cinema/filmeasing.h"

#include "base/numbers.h"

#include <cmath>
#include <numbers>

namespace ruko {

namespace {

// Rounds with nearbyint (halves to even under the default rounding mode), then saturates to the
// 32-bit range.
int32_t Nearest(double v)
{
    return SaturateToInt32(std::nearbyint(v));
}

} // namespace

int32_t InterpolateInt(int32_t s, int32_t e, uint8_t ease, int64_t t, int64_t n)
{
    if (t == 0) return s;
    if (t == n - 1) return e;
    // Reached only when t is neither 0 nor n − 1; for n ≤ 1 this also keeps the linear form from
    // dividing by n − 1 = 0.
    if (n <= 1) return s;
    const int64_t delta = int64_t{e} - s;
    const double half = std::numbers::pi / 2;
    switch (ease) {
    case 0:
        // 64 bits: a 32-bit product wraps over long spans (0 to 100000 over 40000 frames).
        return ClampToInt32(s + static_cast<int64_t>(static_cast<__int128>(delta) * t / (n - 1)));
    // Accelerating: the remaining distance shrinks as a sine. For s = 0, e = 100, n = 4, t = 1:
    // sin(2·π/8) ≈ 0.707, rounded 71, giving 100 − 71 = 29.
    case 1:
        return Nearest(double(e) -
                       std::nearbyint(double(delta) * std::sin(double(n - t - 1) * half / double(n))));
    // Decelerating: for s = 0, e = 100, n = 4, t = 1: sin(π/8) ≈ 0.383, giving 38.
    default:
        return Nearest(double(s) + std::nearbyint(double(delta) * std::sin(double(t) * half / double(n))));
    }
}

double InterpolateReal(double s, double e, uint8_t ease, int64_t t, int64_t n)
{
    if (t == 0) return s;
    if (t == n - 1) return e;
    // Linear here divides by n rather than n − 1, so only n = 0 needs guarding.
    if (n <= 0) return s;
    const double half = std::numbers::pi / 2;
    switch (ease) {
    case 0:
        return s + (e - s) * double(t) / double(n);
    case 1:
        return e - (e - s) * std::sin(double(n - t - 1) * half / double(n));
    default:
        return s + (e - s) * std::sin(double(t) * half / double(n));
    }
}

int32_t InterpolateColor(int32_t s, int32_t e, int64_t t, int64_t n)
{
    if (s == e) return s;
    uint32_t out = 0;
    // The top byte of the result is always 0 here; only the s == e shortcut keeps it.
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t a = (uint32_t(s) >> shift) & 255, b = (uint32_t(e) >> shift) & 255;
        out |= (uint32_t(InterpolateInt(a, b, 0, t, n)) & 255u) << shift;
    }
    return int32_t(out);
}

int32_t InterpolateAlpha(int32_t s, int32_t e, int64_t t, int64_t n)
{
    if (s == 0 && e == 0) return 255;
    return InterpolateInt(s ? s : 255, e ? e : 255, 0, t, n);
}

} // namespace ruko
