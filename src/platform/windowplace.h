#pragma once
// The window's size, place and full-screen choice as kept per title in window.ini, and how a
// kept place is fitted to the desktop found at the next start.
#include <optional>
#include <string>
#include <string_view>

namespace ruko {

struct TWindowPlace
{
    std::optional<int> Left, Top; // the client area's top-left corner on the desktop
    int Width = 0, Height = 0;    // the client area in points (windowed); 0 when unknown
    bool FullScreen = false;
    bool operator==(const TWindowPlace&) const = default;
};

// Reads the text of a window.ini. Missing or unreadable keys stay unknown; sizes outside
// 1..65535 and places outside ±1000000 count as unknown too.
TWindowPlace ParseWindowPlace(std::string_view text);
// The text of a window.ini holding `place`; ParseWindowPlace reads it back equal.
std::string WindowPlaceText(const TWindowPlace& place);

struct TDesktopArea
{
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The place fitted to the desktop's usable area: the client size at most the area's (minus the
// frame) and at least minWidth × minHeight, the window moved inside the area. `frame*` are the
// window manager's border sizes around the client area.
TWindowPlace ClampWindowPlace(const TWindowPlace& place, const TDesktopArea& area, int minWidth,
                              int minHeight, int frameLeft = 0, int frameTop = 0, int frameRight = 0,
                              int frameBottom = 0);

} // namespace ruko
