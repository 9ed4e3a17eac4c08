// The settings dialog's rewrite of a game.ini text: whatever the bytes, the result reads back the
// values set, and setting them again changes nothing.
#include "base/inifile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string once = SetIniTextValue(text, "Sound", "DirectSound", "0");
    once = SetIniTextValue(once, "Sound", "DelayTime", "300");
    TIniFile ini;
    ini.Parse(once);
    if (ini.ReadString("Sound", "DirectSound", "") != "0" || ini.ReadInteger("Sound", "DelayTime", 0) != 300)
        std::abort();
    std::string twice = SetIniTextValue(once, "Sound", "DirectSound", "0");
    twice = SetIniTextValue(twice, "Sound", "DelayTime", "300");
    if (twice != once) std::abort();
    return 0;
}
