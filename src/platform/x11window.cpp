#include "platform/x11window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace ruko {

std::optional<TServerSize> ServerWindowSize(SDL_Window* window)
{
#if !defined(SDL_VIDEO_DRIVER_X11)
    (void)window; // no X server behind this SDL (the browser's)
    return std::nullopt;
#else
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    // Xlib is loaded with SDL; found at run time, so the player does not link it for one call.
    using TGetGeometry =
        Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    static const auto getGeometry = reinterpret_cast<TGetGeometry>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
    if (!getGeometry) return std::nullopt;
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!getGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border,
                     &depth))
        return std::nullopt;
    return TServerSize{static_cast<int>(width), static_cast<int>(height)};
#endif
}

} // namespace ruko
