// The picture's place in windows of several sizes and the way window points map back to picture
// pixels, in each scaling mode.
#include "platform/viewport.h"

#include <gtest/gtest.h>

using namespace ruko;

namespace {

struct TFitCase
{
    TScaleMode Mode;
    int AreaWidth, AreaHeight;
    TViewport Expected; // X, Y, Width, Height, Factor, Whole
};

TEST(Viewport, FitsThePictureKeepingItsAspect)
{
    const TFitCase cases[] = {
        // The picture's own size.
        {TScaleMode::Sharp, 640, 480, {0, 0, 640, 480, 1, true}},
        {TScaleMode::Smooth, 640, 480, {0, 0, 640, 480, 1, true}},
        {TScaleMode::Integer, 640, 480, {0, 0, 640, 480, 1, true}},
        // Twice the size exactly: no linear step in sharp mode.
        {TScaleMode::Sharp, 1280, 960, {0, 0, 1280, 960, 2, true}},
        // A 1280×800 desktop: 1066×800 centred; sharp goes 1× nearest then linear.
        {TScaleMode::Sharp, 1280, 800, {106, 0, 1067, 800, 1, false}},
        {TScaleMode::Smooth, 1280, 800, {106, 0, 1067, 800, 1, false}},
        {TScaleMode::Integer, 1280, 800, {320, 160, 640, 480, 1, true}},
        // 1920×1080: 1440×1080, a factor of 2 before the linear rest; integer keeps 2×.
        {TScaleMode::Sharp, 1920, 1080, {240, 0, 1440, 1080, 2, false}},
        {TScaleMode::Integer, 1920, 1080, {320, 60, 1280, 960, 2, true}},
        // 3840×2160: 4.5×, so 4× nearest then linear; integer stays at 4×.
        {TScaleMode::Sharp, 3840, 2160, {480, 0, 2880, 2160, 4, false}},
        {TScaleMode::Integer, 3840, 2160, {640, 120, 2560, 1920, 4, true}},
        // A tall window: the width limits, borders above and below.
        {TScaleMode::Sharp, 800, 1000, {0, 200, 800, 600, 1, false}},
        // Smaller than the picture: shrunk to fit in every mode.
        {TScaleMode::Integer, 320, 300, {0, 30, 320, 240, 1, false}},
        {TScaleMode::Sharp, 320, 300, {0, 30, 320, 240, 1, false}},
    };
    for (const TFitCase& c : cases) {
        TViewport v = FitPicture(0, 0, c.AreaWidth, c.AreaHeight, 640, 480, c.Mode);
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.Mode) << " " << c.AreaWidth << "x" << c.AreaHeight);
        EXPECT_EQ(v.X, c.Expected.X);
        EXPECT_EQ(v.Y, c.Expected.Y);
        EXPECT_EQ(v.Width, c.Expected.Width);
        EXPECT_EQ(v.Height, c.Expected.Height);
        EXPECT_EQ(v.Factor, c.Expected.Factor);
        EXPECT_EQ(v.Whole, c.Expected.Whole);
    }
}

TEST(Viewport, AnAreaBelowTheStripIsOffsetByIt)
{
    TViewport v = FitPicture(0, 22, 640, 480, 640, 480, TScaleMode::Sharp);
    EXPECT_EQ(v.X, 0);
    EXPECT_EQ(v.Y, 22);
    EXPECT_TRUE(v.Whole);
}

struct TMapCase
{
    TScaleMode Mode;
    int AreaWidth, AreaHeight;
    int Dx, Dy; // a drawable pixel
    int Px, Py; // the picture pixel under it
};

TEST(Viewport, DrawablePixelsMapBackToThePictureInEveryMode)
{
    const TMapCase cases[] = {
        // 1:1.
        {TScaleMode::Sharp, 640, 480, 0, 0, 0, 0},
        {TScaleMode::Sharp, 640, 480, 639, 479, 639, 479},
        // 2×: each picture pixel covers two.
        {TScaleMode::Integer, 1280, 960, 1, 1, 0, 0},
        {TScaleMode::Integer, 1280, 960, 2, 3, 1, 1},
        {TScaleMode::Integer, 1280, 960, 1279, 959, 639, 479},
        // Integer with borders on a 1280×800 desktop: the picture begins at 320,160.
        {TScaleMode::Integer, 1280, 800, 320, 160, 0, 0},
        {TScaleMode::Integer, 1280, 800, 959, 639, 639, 479},
        {TScaleMode::Integer, 1280, 800, 319, 159, -1, -1},
        {TScaleMode::Integer, 1280, 800, 960, 640, 640, 480},
        // Fitted 1067×800 at x 106: the edges map to the edges.
        {TScaleMode::Smooth, 1280, 800, 106, 0, 0, 0},
        {TScaleMode::Smooth, 1280, 800, 1172, 799, 639, 479},
        {TScaleMode::Sharp, 1280, 800, 105, 0, -1, 0},
        {TScaleMode::Sharp, 1280, 800, 1173, 0, 640, 0},
        // The middle of the desktop is the middle of the picture.
        {TScaleMode::Sharp, 1280, 800, 640, 400, 320, 240},
        // 1920×1080 sharp: 1440 wide from 240, 2.25×.
        {TScaleMode::Sharp, 1920, 1080, 240, 0, 0, 0},
        {TScaleMode::Sharp, 1920, 1080, 1679, 1079, 639, 479},
        {TScaleMode::Sharp, 1920, 1080, 242, 2, 0, 0},
        {TScaleMode::Sharp, 1920, 1080, 243, 3, 1, 1},
    };
    for (const TMapCase& c : cases) {
        TViewport v = FitPicture(0, 0, c.AreaWidth, c.AreaHeight, 640, 480, c.Mode);
        int px = 0, py = 0;
        DrawableToPicture(v, 640, 480, c.Dx, c.Dy, px, py);
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.Mode) << " " << c.AreaWidth << "x"
                                        << c.AreaHeight << " at " << c.Dx << "," << c.Dy);
        EXPECT_EQ(px, c.Px);
        EXPECT_EQ(py, c.Py);
    }
}

TEST(Viewport, EveryPicturePixelIsReachedAndComesBackWhereItWent)
{
    // Going to the window and back gives the same picture pixel, at every size at least the
    // picture's, so a script's SetMouseX lands the pointer on the pixel it named.
    const TScaleMode modes[] = {TScaleMode::Smooth, TScaleMode::Sharp, TScaleMode::Integer};
    const int sizes[][2] = {{640, 480}, {800, 600}, {1067, 800}, {1280, 800}, {1366, 768}, {1920, 1080}};
    for (TScaleMode mode : modes)
        for (const auto& size : sizes) {
            TViewport v = FitPicture(0, 22, size[0], size[1], 640, 480, mode);
            for (int p = 0; p < 640; ++p) {
                int dx, dy, px, py;
                PictureToDrawable(v, 640, 480, p, p * 479 / 639, dx, dy);
                DrawableToPicture(v, 640, 480, dx, dy, px, py);
                ASSERT_EQ(px, p) << size[0] << "x" << size[1];
                ASSERT_EQ(py, p * 479 / 639) << size[0] << "x" << size[1];
            }
        }
}

TEST(Viewport, HiDpiPointsMapToTheirFirstPixel)
{
    // A window of 640×480 points drawn in 1280×960 pixels.
    EXPECT_EQ(PointToDrawable(0, 640, 1280), 0);
    EXPECT_EQ(PointToDrawable(1, 640, 1280), 2);
    EXPECT_EQ(PointToDrawable(639, 640, 1280), 1278);
    EXPECT_EQ(PointToDrawable(-1, 640, 1280), -2);
    EXPECT_EQ(DrawableToPoint(1279, 640, 1280), 639);
    EXPECT_EQ(DrawableToPoint(3, 640, 1280), 1);
    // Points and pixels alike: unchanged.
    EXPECT_EQ(PointToDrawable(123, 640, 640), 123);
    // A window of 1.5× (fractional scaling).
    EXPECT_EQ(PointToDrawable(3, 640, 960), 4);
}

TEST(Viewport, ResizingKeepsThePicturesAspectLedByTheLargerChange)
{
    // 640×480 below a 22-point strip.
    const TClientSize before{640, 502};
    // Wider: the height follows.
    TClientSize kept = KeepAspect({800, 510}, before, 22, 640, 480);
    EXPECT_EQ(kept.Width, 800);
    EXPECT_EQ(kept.Height, 622);
    // Taller: the width follows.
    kept = KeepAspect({650, 742}, before, 22, 640, 480);
    EXPECT_EQ(kept.Width, 960);
    EXPECT_EQ(kept.Height, 742);
    // Already in aspect: unchanged.
    kept = KeepAspect({1280, 982}, before, 22, 640, 480);
    EXPECT_EQ(kept.Width, 1280);
    EXPECT_EQ(kept.Height, 982);
}

TEST(Viewport, ScaleModesAreReadByName)
{
    EXPECT_EQ(ParseScaleMode("smooth"), TScaleMode::Smooth);
    EXPECT_EQ(ParseScaleMode("sharp"), TScaleMode::Sharp);
    EXPECT_EQ(ParseScaleMode("integer"), TScaleMode::Integer);
    EXPECT_EQ(ParseScaleMode("Sharp"), std::nullopt);
    EXPECT_EQ(ParseScaleMode(""), std::nullopt);
}

} // namespace
