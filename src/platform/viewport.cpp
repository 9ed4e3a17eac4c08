/*
 * Integer arithmetic for fitting a picture into a drawable area and for mapping between window
 * points, drawable pixels and picture pixels. Products are taken in 64 bits, divisions floor, and
 * results saturate to int.
 */
#include "platform/viewport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ruko {
namespace {

// Floor division, so that points left of the picture stay left of it.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // For example, with -3 / 2, C++ gives -1 with remainder -1, so this returns -2.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int Saturate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

std::optional<TScaleMode> ParseScaleMode(std::string_view name)
{
    if (name == "smooth") return TScaleMode::Smooth;
    if (name == "sharp") return TScaleMode::Sharp;
    if (name == "integer") return TScaleMode::Integer;
    return std::nullopt;
}

TViewport FitPicture(int areaX, int areaY, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
                     TScaleMode mode)
{
    // Sizes below 1 count as 1, so no division is by zero.
    const int64_t pw = std::max(pictureWidth, 1), ph = std::max(pictureHeight, 1);
    const int64_t aw = std::max(areaWidth, 1), ah = std::max(areaHeight, 1);
    TViewport view;
    const int64_t whole = std::min(aw / pw, ah / ph);
    int64_t w, h;
    // For example, a 640×480 picture in a 1000×700 area gives whole 1, so Integer mode draws
    // 640×480 at X+180, Y+110.
    if (mode == TScaleMode::Integer && whole >= 1) {
        w = pw * whole;
        h = ph * whole;
    } else if (aw * ph <= ah * pw) {
        // The width limits: the height follows, rounded to the nearest pixel.
        w = aw;
        // (a×2 + b) / (b×2) rounds a/b, with halves going up.
        h = std::max<int64_t>(1, (aw * ph * 2 + pw) / (pw * 2));
    } else {
        h = ah;
        // For example, 640×480 in 1000×700 outside Integer mode: 1000×480 > 700×640, so the height
        // leads, w = round(700×640/480) = 933, and the picture is centred at X+33.
        w = std::max<int64_t>(1, (ah * pw * 2 + ph) / (ph * 2));
    }
    view.Width = Saturate(w);
    view.Height = Saturate(h);
    view.X = Saturate(areaX + (aw - w) / 2);
    view.Y = Saturate(areaY + (ah - h) / 2);
    view.Factor =
        mode == TScaleMode::Smooth ? 1 : static_cast<int>(std::max<int64_t>(1, std::min(w / pw, h / ph)));
    view.Whole = w == pw * view.Factor && h == ph * view.Factor && mode != TScaleMode::Smooth;
    if (mode == TScaleMode::Smooth) view.Whole = w == pw && h == ph;
    return view;
}

void DrawableToPicture(const TViewport& view, int pictureWidth, int pictureHeight, int dx, int dy, int& px,
                       int& py)
{
    px = Saturate(FloorDiv((int64_t{dx} - view.X) * std::max(pictureWidth, 1), std::max(view.Width, 1)));
    py = Saturate(FloorDiv((int64_t{dy} - view.Y) * std::max(pictureHeight, 1), std::max(view.Height, 1)));
}

void PictureToDrawable(const TViewport& view, int pictureWidth, int pictureHeight, int px, int py, int& dx,
                       int& dy)
{
    // The first drawable pixel whose picture coordinate is px: ceil(px × W / pw).
    auto place = [](int64_t p, int64_t size, int64_t picture) {
        // The ceiling, taken as the negated floor of the negation. For example, with width 933 for
        // 640 picture pixels, px 1 begins at X+2; DrawableToPicture maps X+2 back to 1 but X+1 to
        // 0.
        return -FloorDiv(-p * size, std::max<int64_t>(picture, 1));
    };
    dx = Saturate(view.X + place(px, view.Width, pictureWidth));
    dy = Saturate(view.Y + place(py, view.Height, pictureHeight));
}

int PointToDrawable(int point, int pointsSize, int drawableSize)
{
    if (pointsSize <= 0 || drawableSize <= 0) return point;
    // For example, with 800 points drawn in 1600 pixels, point 100 is pixel 200.
    return Saturate(FloorDiv(int64_t{point} * drawableSize, pointsSize));
}

int DrawableToPoint(int pixel, int pointsSize, int drawableSize)
{
    if (pointsSize <= 0 || drawableSize <= 0) return pixel;
    return Saturate(FloorDiv(int64_t{pixel} * pointsSize, drawableSize));
}

TClientSize KeepAspect(TClientSize asked, TClientSize before, int stripHeight, int pictureWidth,
                       int pictureHeight)
{
    const int64_t pw = std::max(pictureWidth, 1), ph = std::max(pictureHeight, 1);
    const int64_t dw = std::llabs(int64_t{asked.Width} - before.Width);
    const int64_t dh = std::llabs(int64_t{asked.Height} - before.Height);
    TClientSize size = asked;
    // Compares the two changes scaled by the picture's aspect; on a tie the width leads.
    if (dw * ph >= dh * pw) {
        // For example, with picture 640×480, strip 20, before 640×500 and asked 800×510, the width
        // leads and the height becomes 20 + 600 = 620.
        size.Height = Saturate(stripHeight + (int64_t{asked.Width} * ph * 2 + pw) / (pw * 2));
    } else {
        // The picture part counts as at least one point, even when the asked height falls within
        // the strip.
        int64_t pictureHeightNow = std::max<int64_t>(int64_t{asked.Height} - stripHeight, 1);
        size.Width = Saturate((pictureHeightNow * pw * 2 + ph) / (ph * 2));
    }
    return size;
}

} // namespace ruko
