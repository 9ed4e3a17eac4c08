/*
 * Names and writes screenshot PNGs. WriteScreenshot makes the folder and reads the local time
 * once, then asks ScreenshotFileName for names numbered 1, 2 and onward until it finds one that is
 * free.
 */
#include "shell/screenshot.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/hostenv.h"
#include "shell/framepng.h"

namespace ruko {

std::string ScreenshotFileName(const std::string& titleUtf8, const std::tm& local, int number)
{
    std::string name = titleUtf8.empty() ? std::string("RukoPlayer") : SafeFolderName(titleUtf8);
    char stamp[64];
    // struct tm counts years from 1900 and months from 0, hence the offsets; a number of 2 appends
    // "-2".
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    name += stamp;
    if (number > 1) name += "-" + std::to_string(number);
    return name + ".png";
}

std::optional<std::string> WriteScreenshot(const TFrameView& frame, const std::string& titleUtf8,
                                           std::string& why)
{
    const std::string folder = UserPicturesFolder() + "RukoPlayer/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        why = "cannot make the folder " + folder + ": " + ec.message();
        return std::nullopt;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Two shots in one second keep both.
    for (int number = 1; number < 1000; ++number) {
        std::string path = folder + ScreenshotFileName(titleUtf8, local, number);
        struct stat info;
        // lstat counts any existing entry as a taken name, even a link whose target is gone; up to
        // 999 names per second are tried.
        if (::lstat(path.c_str(), &info) == 0) continue;
        if (!WriteFramePng(path, frame, &why)) return std::nullopt;
        return path;
    }
    why = "too many screenshots in one second in " + folder;
    return std::nullopt;
}

} // namespace ruko
