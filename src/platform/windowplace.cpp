/*
 * Reads and writes the saved window placement as an ini section, and fits a placement to a desktop
 * area. Parsing keeps the position and the size only as complete, in-range pairs, and writing
 * likewise emits only complete pairs.
 */
#include "platform/windowplace.h"

#include <algorithm>
#include <cstdint>

#include "base/inifile.h"

namespace ruko {
namespace {

constexpr int MaxSize = 65535;
constexpr int FarPlace = 1000000;
const char* const Section = "Window";

} // namespace

TWindowPlace ParseWindowPlace(std::string_view text)
{
    TIniFile ini;
    ini.Parse(text);
    TWindowPlace place;
    auto number = [&](const char* key, int low, int high) -> std::optional<int> {
        if (!ini.HasKey(Section, key)) return std::nullopt;
        // Two fallbacks that differ tell an unreadable value from a real one.
        int a = ini.ReadInteger(Section, key, INT32_MIN), b = ini.ReadInteger(Section, key, INT32_MAX);
        // A value outside low..high is dropped like an unreadable one.
        if (a != b || a < low || a > high) return std::nullopt;
        return a;
    };
    place.Left = number("Left", -FarPlace, FarPlace);
    place.Top = number("Top", -FarPlace, FarPlace);
    // The position is kept only when both coordinates are valid.
    if (!place.Left || !place.Top) place.Left = place.Top = std::nullopt;
    std::optional<int> width = number("Width", 1, MaxSize), height = number("Height", 1, MaxSize);
    // The size follows the same rule; a missing or bad pair leaves the default size in place.
    if (width && height) {
        place.Width = *width;
        place.Height = *height;
    }
    place.FullScreen = ini.ReadBool(Section, "FullScreen", false);
    return place;
}

std::string WindowPlaceText(const TWindowPlace& place)
{
    std::string text = "[Window]\n";
    if (place.Left && place.Top)
        text += "Left=" + std::to_string(*place.Left) + "\nTop=" + std::to_string(*place.Top) + "\n";
    if (place.Width > 0 && place.Height > 0)
        text += "Width=" + std::to_string(place.Width) + "\nHeight=" + std::to_string(place.Height) + "\n";
    text += std::string("FullScreen=") + (place.FullScreen ? "1" : "0") + "\n";
    return text;
}

TWindowPlace ClampWindowPlace(const TWindowPlace& place, const TDesktopArea& area, int minWidth,
                              int minHeight, int frameLeft, int frameTop, int frameRight, int frameBottom)
{
    TWindowPlace fitted = place;
    // With no usable area, the place comes back unchanged.
    if (area.Width <= 0 || area.Height <= 0) return fitted;
    const int64_t frameWidth = int64_t{frameLeft} + frameRight, frameHeight = int64_t{frameTop} + frameBottom;
    if (fitted.Width > 0 && fitted.Height > 0) {
        int64_t maxWidth = std::max<int64_t>(area.Width - frameWidth, 1);
        int64_t maxHeight = std::max<int64_t>(area.Height - frameHeight, 1);
        // The lower bound is the minimum or the room available, whichever is smaller, so an area
        // too small for the minimum still gets a window that fits.
        fitted.Width = static_cast<int>(
            std::clamp<int64_t>(fitted.Width, std::min<int64_t>(minWidth, maxWidth), maxWidth));
        fitted.Height = static_cast<int>(
            std::clamp<int64_t>(fitted.Height, std::min<int64_t>(minHeight, maxHeight), maxHeight));
    }
    if (fitted.Left && fitted.Top) {
        // Uses the size already clamped above, so the position fits the window as it will be.
        const int64_t width = fitted.Width + frameWidth, height = fitted.Height + frameHeight;
        // The window's outer left edge between the area's left and the place where its right
        // edge meets the area's right (the area's left when it is wider).
        int64_t left = std::clamp<int64_t>(int64_t{*fitted.Left} - frameLeft, area.X,
                                           std::max<int64_t>(area.X, int64_t{area.X} + area.Width - width));
        int64_t top = std::clamp<int64_t>(int64_t{*fitted.Top} - frameTop, area.Y,
                                          std::max<int64_t>(area.Y, int64_t{area.Y} + area.Height - height));
        // Left and Top mark the client's corner: the frame is taken off before clamping and added
        // back after. For example, with area X 0 and width 1920, frame sides of 8, width 800 and
        // Left 1500, the outer edge 1492 clamps to 1104, giving Left 1112.
        fitted.Left = static_cast<int>(left + frameLeft);
        fitted.Top = static_cast<int>(top + frameTop);
    }
    return fitted;
}

} // namespace ruko
