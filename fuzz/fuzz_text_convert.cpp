// Typed text: any bytes convert to whole CP932 characters, and so does their way back and forth.
#include "base/text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// No lead byte without its trail byte.
void ExpectWhole(const std::string& cp932)
{
    for (size_t pos = 0; pos < cp932.size();) {
        if (ruko::IsLeadByte(static_cast<unsigned char>(cp932[pos])) && pos + 1 >= cp932.size()) std::abort();
        pos += ruko::CharLength(cp932, pos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    const std::string cp932 =
        Utf8ToCp932Dropping(std::string_view(reinterpret_cast<const char*>(data), size));
    ExpectWhole(cp932);
    if (cp932.size() > size) std::abort();
    const std::string back = Utf8ToCp932Dropping(Cp932ToUtf8(cp932));
    ExpectWhole(back);
    // Every character has a Unicode form: none is lost on the way back.
    if (CharCount(back) != CharCount(cp932)) std::abort();
    return 0;
}
