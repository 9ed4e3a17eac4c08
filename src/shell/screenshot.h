#pragma once
// The screenshot key: the picture as the title draws it (its own size, not the window's) as a PNG
// in the user's pictures folder.
#include <ctime>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace ruko {

// "TITLE-YYYYMMDD-HHMMSS.png" for a title (UTF-8) at a local time; the title made one safe file
// name ("RukoPlayer" when it has none), and "-2", "-3"... before ".png" for `number` > 1.
std::string ScreenshotFileName(const std::string& titleUtf8, const std::tm& local, int number = 1);

// Writes the frame to UserPicturesFolder()/RukoPlayer/ (made at need) under a name no earlier
// screenshot has; the path written, or nullopt with the reason in `why`.
std::optional<std::string> WriteScreenshot(const TFrameView& frame, const std::string& titleUtf8,
                                           std::string& why);

} // namespace ruko
