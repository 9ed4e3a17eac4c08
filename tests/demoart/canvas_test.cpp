// The demo's picture generator: what its rasteriser covers and how it averages and blends.
#include <gtest/gtest.h>

#include "canvas.h"

#include <algorithm>

namespace demoart {
namespace {

// The written picture's alpha at (x, y).
int Alpha(const Canvas& c, int x, int y)
{
    return c.Rgba()[(size_t(y) * c.Width() + x) * 4 + 3];
}

TEST(DemoArtCanvas, EdgesBetweenPixelsAreAveraged)
{
    // Samples are 4x4 a pixel: a rectangle from x 1.5 to 3.25 covers half of pixel 1, all of 2,
    // a quarter of 3.
    Canvas c(5, 1, 4);
    c.Draw(c.Fill(Rect(1.5f, 0, 1.75f, 1)), Hex(0xffffff));
    const int expected[] = {0, 128, 255, 64, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(Alpha(c, x, 0), expected[x], 1) << x;
}

TEST(DemoArtCanvas, PolygonsTurnedEitherWayFillTheirUnion)
{
    // Two rectangles go round in opposite directions; where they overlap both count.
    const Poly forward = Rect(0, 0, 6, 4);
    Poly backward = Rect(3, 0, 6, 4);
    std::reverse(backward.begin(), backward.end());
    Canvas c(10, 4, 2);
    c.Draw(c.Fill(std::vector<Poly>{forward, backward}), Hex(0x000000));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(Alpha(c, x, 2), x < 9 ? 255 : 0) << x;
}

TEST(DemoArtCanvas, GrowCoversTheDiscAroundAShape)
{
    Canvas c(11, 11, 1);
    const Mask dot = c.Fill(Rect(5, 5, 1, 1));
    c.Draw(c.Grow(dot, 2.5f), Hex(0xffffff));
    const struct
    {
        int x, y, alpha;
    } cases[] = {{5, 5, 255}, {7, 5, 255}, {5, 3, 255}, {6, 7, 255}, {7, 7, 0}, {8, 5, 0}, {5, 2, 0}};
    for (const auto& p : cases)
        EXPECT_EQ(Alpha(c, p.x, p.y), p.alpha) << p.x << "," << p.y;
}

TEST(DemoArtCanvas, TranslucentPaintKeepsItsColourAndAlpha)
{
    Canvas c(2, 1, 2);
    c.Draw(c.Fill(Rect(0, 0, 1, 1)), Hex(0xff4020, 0.5f));
    c.Draw(c.Fill(Rect(1, 0, 1, 1)), Hex(0x0000ff));
    c.Draw(c.Fill(Rect(1, 0, 1, 1)), Hex(0xff0000, 0.25f));
    const std::vector<uint8_t> rgba = c.Rgba();
    // Alone on a transparent picture, and a quarter of red over opaque blue.
    const uint8_t expected[] = {255, 64, 32, 128, 64, 0, 191, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(rgba[i], expected[i], 1) << i;
}

} // namespace
} // namespace demoart
