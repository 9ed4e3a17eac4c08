#pragma once
// Where the picture lies in a window of any size, and how window points map back to the picture.
// Pure arithmetic, shared by the SDL back end and its tests.
#include <optional>
#include <string_view>

namespace ruko {

// How the picture is scaled to the window.
enum class TScaleMode
{
    Smooth,  // linear filtering to the fitted size
    Sharp,   // nearest neighbour to the largest whole factor, then linear for the rest
    Integer, // whole factors only, bordered
};

// "smooth", "sharp" or "integer"; nullopt for anything else.
std::optional<TScaleMode> ParseScaleMode(std::string_view name);

// The picture's rectangle in drawable pixels (the renderer's output, which on a HiDPI display is
// larger than the window's points).
struct TViewport
{
    int X = 0, Y = 0, Width = 1, Height = 1;
    // Sharp: the whole factor drawn with nearest neighbour before the linear rest (1 when the
    // picture is shown at most at its own size); Integer: the factor; Smooth: 1.
    int Factor = 1;
    // The picture fills the rectangle at exactly Factor, so no linear step is needed.
    bool Whole = false;
};

// Fits a pictureWidth × pictureHeight picture, keeping its aspect, into the area (drawable pixels)
// and centres it. Integer mode uses the largest whole factor that fits; when not even the picture's
// own size fits, it shrinks to fit as the other modes do.
TViewport FitPicture(int areaX, int areaY, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
                     TScaleMode mode);

// A drawable pixel to picture coordinates: the picture pixel whose scaled square holds it. Pixels
// left of or above the picture give negative coordinates, beyond it coordinates ≥ the size.
void DrawableToPicture(const TViewport& view, int pictureWidth, int pictureHeight, int dx, int dy, int& px,
                       int& py);
// A picture coordinate to the drawable pixel where that picture pixel's square begins.
void PictureToDrawable(const TViewport& view, int pictureWidth, int pictureHeight, int px, int py, int& dx,
                       int& dy);

// A window point to a drawable pixel, for a window of pointsWidth points drawn in drawableWidth
// pixels (the same in both directions on the displays SDL knows).
int PointToDrawable(int point, int pointsSize, int drawableSize);
int DrawableToPoint(int pixel, int pointsSize, int drawableSize);

// The client size (points) of a window showing the picture at `scale` percent below a strip of
// `stripHeight` points.
struct TClientSize
{
    int Width = 0, Height = 0;
};
// The size nearest to `asked` whose picture part keeps the picture's aspect: the dimension that
// changed more from `before` leads.
TClientSize KeepAspect(TClientSize asked, TClientSize before, int stripHeight, int pictureWidth,
                       int pictureHeight);

} // namespace ruko
