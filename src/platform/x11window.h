#pragma once
// What the X server itself says of a window. SDL records the size it asked for, which is not the
// size a window gets when no window manager acts on a full-screen request.
#include <optional>

struct SDL_Window;

namespace ruko {

struct TServerSize
{
    int Width = 0, Height = 0;
};

// The window's size on the X server; nullopt on other window systems.
std::optional<TServerSize> ServerWindowSize(SDL_Window* window);

} // namespace ruko
