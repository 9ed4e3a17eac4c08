// The window.ini reader: whatever the bytes, what it reads is written back and read again equal,
// and fitting it to a desktop keeps it on the desktop.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/windowplace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TWindowPlace place = ParseWindowPlace(text);
    if (ParseWindowPlace(WindowPlaceText(place)) != place) std::abort();
    const TDesktopArea desktop{-1920, 0, 3840, 1080};
    TWindowPlace fitted = ClampWindowPlace(place, desktop, 320, 262, 4, 24, 4, 4);
    if (fitted.Width > 0 && (fitted.Width > desktop.Width || fitted.Height > desktop.Height)) std::abort();
    if (fitted.Left && (*fitted.Left < desktop.X || *fitted.Left + fitted.Width > desktop.X + desktop.Width))
        std::abort();
    return 0;
}
