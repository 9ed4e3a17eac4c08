#include "graphics/wipeshapes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace ruko {

namespace {

// The smallest x in [lo, hi) where pred holds (hi when none); pred must hold on a suffix.
template <class Pred> int32_t FirstWhere(int32_t lo, int32_t hi, Pred pred)
{
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

bool Any(float)
{
    return true;
}

// Sets the pixels of [lo, hi) whose angle lies in a band: low(a) holds from some angle up,
// high(a) up to some angle. The angles rise or fall along [lo, hi).
template <class Angle, class Low, class High>
void MarkBand(uint8_t* row, int32_t lo, int32_t hi, bool rising, Angle angle, Low low, High high)
{
    int32_t from, to;
    if (rising) {
        from = FirstWhere(lo, hi, [&](int32_t x) { return low(angle(x)); });
        to = FirstWhere(from, hi, [&](int32_t x) { return !high(angle(x)); });
    } else {
        from = FirstWhere(lo, hi, [&](int32_t x) { return high(angle(x)); });
        to = FirstWhere(from, hi, [&](int32_t x) { return !low(angle(x)); });
    }
    if (to > from) std::memset(row + from, 255, size_t(to - from));
}

void FillCircleRow(const TSectorMask& s, int64_t radius, int32_t y, uint8_t* row)
{
    const uint8_t inside = s.Reverse ? 0 : 255, outside = s.Reverse ? 255 : 0;
    std::memset(row, outside, size_t(s.Width));
    if (radius <= 0) return;
    const double cx = s.Width / 2.0, cy = s.Height / 2.0, r2 = double(radius) * double(radius);
    const double dy = y + 0.5 - cy;
    auto within = [&](int32_t x) {
        const double dx = x + 0.5 - cx;
        return dx * dx + dy * dy <= r2;
    };
    // Left of the centre the distance falls along the row, right of it it rises.
    const int32_t centre = FirstWhere(0, s.Width, [&](int32_t x) { return x + 0.5 - cx >= 0; });
    const int32_t from = FirstWhere(0, centre, within);
    const int32_t to = FirstWhere(centre, s.Width, [&](int32_t x) { return !within(x); });
    if (to > from) std::memset(row + from, inside, size_t(to - from));
}

} // namespace

float SectorAngle(const TSectorMask& s, int32_t x, int32_t y)
{
    const double start = s.StartDegrees * M_PI / 180 - M_PI / 2;
    double a = std::atan2(y + 0.5 - s.Height / 2.0, x + 0.5 - s.Width / 2.0) - start;
    a = std::fmod(a, 2 * M_PI);
    if (a < 0) a += 2 * M_PI;
    return float(a);
}

void FillSectorRow(const TSectorMask& s, int64_t progress, int32_t y, uint8_t* row)
{
    if (s.Width <= 0) return;
    if (s.Shape == ESectorShape::Circle) return FillCircleRow(s, progress, y, row);
    std::memset(row, 0, size_t(s.Width));
    const float t = float(double(progress) / SectorSteps);
    if (!(t > 0)) return;
    const float full = float(2 * M_PI), half = float(M_PI);
    const float hand = full * t, handBack = full * (1 - t), fan = half * t, fanBack = full - half * t;
    const float q = half / 2 * t, quarterBack = full - q;
    auto angle = [&](int32_t x) { return SectorAngle(s, x, y); };
    // Above the centre the angle rises to the right, on and below it it falls; it wraps round
    // at most once along a row, which splits the row into two monotone runs.
    const bool rising = y + 0.5 - s.Height / 2.0 < 0;
    const float first = angle(0);
    const int32_t wrap =
        FirstWhere(1, s.Width, [&](int32_t x) { return rising ? angle(x) < first : angle(x) > first; });
    for (const auto& [lo, hi] : {std::pair{0, wrap}, std::pair{wrap, s.Width}}) {
        if (lo >= hi) continue;
        switch (s.Shape) {
        case ESectorShape::Clockhand:
            if (s.Reverse)
                MarkBand(
                    row, lo, hi, rising, angle, [&](float a) { return a > handBack; }, Any);
            else
                MarkBand(row, lo, hi, rising, angle, Any, [&](float a) { return a < hand; });
            break;
        case ESectorShape::Fan:
            MarkBand(row, lo, hi, rising, angle, Any, [&](float a) { return a <= fan; });
            MarkBand(
                row, lo, hi, rising, angle, [&](float a) { return a >= fanBack; }, Any);
            break;
        default:
            MarkBand(row, lo, hi, rising, angle, Any, [&](float a) { return a <= q; });
            MarkBand(
                row, lo, hi, rising, angle, [&](float a) { return a >= quarterBack; }, Any);
            MarkBand(
                row, lo, hi, rising, angle, [&](float a) { return a - half >= -q; },
                [&](float a) { return a - half <= q; });
            break;
        }
    }
}

void RoundedDistances(int32_t dy, int32_t count, int32_t* distances)
{
    // The nearest integer k to sqrt(n) is the one with k^2 - k < n <= k^2 + k; it only grows.
    const int64_t dy2 = int64_t(dy) * dy;
    int64_t k = std::abs(int64_t(dy));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t n = int64_t(i) * i + dy2;
        while (n > k * k + k)
            ++k;
        distances[i] = int32_t(k);
    }
}

} // namespace ruko
