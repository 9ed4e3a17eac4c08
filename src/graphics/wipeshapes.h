#pragma once
// Shapes of the transitions. The clock-hand, fan, double-fan and circle masks are filled a row at
// a time.
// A pixel belongs to a shape by its angle from the start direction (or its distance from the
// centre); along a row that value is monotone on at most two runs, so each row is a few spans
// found by bisection with the per-pixel rule itself, and the mask is the same, bit for bit, as
// testing every pixel.
#include <cstdint>

namespace ruko {

enum class ESectorShape
{
    Clockhand,
    Fan,
    DoubleFan,
    Circle
};

// The sector types count progress in this many steps over the transition.
inline constexpr int64_t SectorSteps = 1 << 20;

struct TSectorMask
{
    ESectorShape Shape;
    int32_t Width, Height;
    int32_t StartDegrees; // 0 = up, clockwise
    bool Reverse;
};

// The angle of pixel (x, y) from the start direction, 0 .. 2 pi, clockwise on screen.
float SectorAngle(const TSectorMask& shape, int32_t x, int32_t y);

// Writes row y (Width bytes) of the mask: 255 inside the shape, 0 outside (the circle with
// Reverse: 0 inside, 255 outside). `progress` is the step out of SectorSteps, or the circle's
// radius in pixels.
void FillSectorRow(const TSectorMask& shape, int64_t progress, int32_t y, uint8_t* row);

// Writes the distances from the centre column of a row dy away from the centre row, rounded to
// the nearest integer (the rounding of hypot(dx, dy); no distance lies halfway): distances[i]
// for |dx| = i, i < count. Integer steps along the row, no square roots.
void RoundedDistances(int32_t dy, int32_t count, int32_t* distances);

} // namespace ruko
