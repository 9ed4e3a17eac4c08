// The row fills of the sector and circle transitions against the per-pixel rule they replace:
// every pixel's angle (or distance) tested on its own, on several sizes, start angles and times.
#include "graphics/wipeshapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace ruko {
namespace {

// The per-pixel angle table the transitions used to build at preparation.
std::vector<float> PlainAngles(int32_t w, int32_t h, int32_t startDegrees)
{
    std::vector<float> angles(size_t(w) * size_t(h));
    // Degrees become radians, less a quarter turn, so with start 0 the angle is zero straight up.
    // Angles then grow clockwise on screen, because y grows downward.
    const double start = startDegrees * M_PI / 180 - M_PI / 2;
    const double cx = w / 2.0, cy = h / 2.0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Each pixel is measured at its centre (x + 0.5, y + 0.5), from the picture's centre,
            // and relative to the start direction.
            double a = std::atan2(y + 0.5 - cy, x + 0.5 - cx) - start;
            // fmod keeps the sign of its first argument, so a negative result gets one full turn
            // added below. This leaves every angle in [0, 2π), whatever the start, such as -90 or
            // 400.
            a = std::fmod(a, 2 * M_PI);
            if (a < 0) a += 2 * M_PI;
            angles[size_t(y) * size_t(w) + size_t(x)] = float(a);
        }
    return angles;
}

// The per-pixel mask rule, as it was written before the row fills.
uint8_t PlainPixel(const TSectorMask& s, const std::vector<float>& angles, int64_t progress, int32_t x,
                   int32_t y)
{
    if (s.Shape == ESectorShape::Circle) {
        const uint8_t inside = s.Reverse ? 0 : 255, outside = s.Reverse ? 255 : 0;
        // The circle's radius is progress in pixels. Comparing squared distances needs no square
        // root.
        const double cx = s.Width / 2.0, cy = s.Height / 2.0, r2 = double(progress) * double(progress);
        const double dy = y + 0.5 - cy, dx = x + 0.5 - cx;
        // On a 1x1 picture the only pixel centre is the circle centre, so its distance 0 passes
        // the radius test even at progress 0. The progress > 0 guard keeps that frame all outside.
        return dx * dx + dy * dy <= r2 && progress > 0 ? inside : outside;
    }
    // The sector shapes use t = progress / SectorSteps in float, so t runs from 0 to 1 over the
    // tested times.
    const float t = float(double(progress) / SectorSteps);
    const float full = float(2 * M_PI), half = float(M_PI);
    const float a = angles[size_t(y) * size_t(s.Width) + size_t(x)];
    bool on;
    switch (s.Shape) {
    case ESectorShape::Clockhand:
        // Reversed, the hand covers the end of the turn instead. For example, at t = 0.25 only a >
        // 1.5π is on: the quarter just before the start direction.
        on = s.Reverse ? a > full * (1 - t) : a < full * t;
        break;
    case ESectorShape::Fan:
        // The fan opens both ways from angle 0. At t = 0.5 it holds a <= π/2 or a >= 3π/2, which
        // is half the circle.
        on = a <= half * t || a >= full - half * t;
        break;
    default: {
        // Two fans, one around 0 and one around π, each reach q = π/2·t to either side. At t = 1
        // together they cover the whole circle.
        const float q = half / 2 * t;
        on = a <= q || a >= full - q || std::fabs(a - half) <= q;
        break;
    }
    }
    // Requiring t > 0 keeps time zero empty, even for a pixel whose angle is exactly 0.
    return on && t > 0 ? 255 : 0;
}

TEST(WipeShapes, RowFillsGiveTheMaskOfThePerPixelRule)
{
    std::mt19937 rng(1213);
    const int32_t sizes[][2] = {{1280, 720}, {641, 361}, {17, 9}, {2, 5}, {1, 1}, {40, 3}};
    const ESectorShape shapes[] = {ESectorShape::Clockhand, ESectorShape::Fan, ESectorShape::DoubleFan,
                                   ESectorShape::Circle};
    for (const auto& [w, h] : sizes)
        for (int32_t start : {0, 45, 90, 181, -90, 400}) {
            // The 1280x720 size runs only at start 90, which bounds the test's run time.
            if (w * h > 100000 && start != 90) continue; // the large size at one angle
            const std::vector<float> angles = PlainAngles(w, h, start);
            for (ESectorShape shape : shapes)
                for (bool reverse : {false, true}) {
                    const TSectorMask s{shape, w, h, start, reverse};
                    // This is the centre-to-corner distance plus one, such as 734 + 1 = 735 for
                    // 1280x720, so the last time covers every pixel.
                    const int64_t radius = int64_t(std::hypot(w / 2.0, h / 2.0)) + 1;
                    const int64_t end = shape == ESectorShape::Circle ? radius : SectorSteps;
                    // Both ends and their neighbours are always tried. The six random times come
                    // from a fixed seed, so a failure repeats.
                    std::vector<int64_t> times = {0, 1, end / 4, end / 2, end - 1, end};
                    for (int i = 0; i < 6; ++i)
                        times.push_back(int64_t(rng() % uint64_t(end + 1)));
                    std::vector<uint8_t> row(static_cast<size_t>(w)), expected(static_cast<size_t>(w));
                    for (int64_t progress : times)
                        for (int32_t y = 0; y < h; ++y) {
                            FillSectorRow(s, progress, y, row.data());
                            for (int32_t x = 0; x < w; ++x)
                                expected[size_t(x)] = PlainPixel(s, angles, progress, x, y);
                            if (row == expected) continue;
                            // The report gives the first differing column and every setting needed
                            // to rerun that case.
                            const auto at = std::mismatch(row.begin(), row.end(), expected.begin()).first;
                            FAIL() << "shape " << int(shape) << " size " << w << "x" << h << " start "
                                   << start << " reverse " << reverse << " progress " << progress << " at "
                                   << (at - row.begin()) << "," << y;
                        }
                }
        }
}

TEST(WipeShapes, RoundedDistancesAreTheNearestIntegersToHypot)
{
    std::vector<int32_t> row(1400);
    // Negative dy values are covered, with the same 1400 dx columns for each dy.
    for (int32_t dy = -800; dy <= 800; dy += 7) {
        RoundedDistances(dy, int32_t(row.size()), row.data());
        for (int32_t dx = 0; dx < int32_t(row.size()); ++dx)
            ASSERT_EQ(row[size_t(dx)], int32_t(std::nearbyint(std::hypot(dy, dx)))) << dx << "," << dy;
    }
}

} // namespace
} // namespace ruko
