// Downloaded bytes read as EUC-JP: any bytes give valid CP932 (every lead byte has its trail byte)
// and never read past their end; cut anywhere, the text so far is a prefix of the whole text.
#include "base/eucjp.h"
#include "base/text.h"

#include <cstdlib>
#include <string_view>

using namespace ruko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = EucJpToCp932(bytes);
    for (size_t i = 0; i < text.size(); ++i)
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && ++i >= text.size()) std::abort();
    if (size > 0) {
        const std::string part = EucJpToCp932(bytes.substr(0, size / 2));
        if (text.compare(0, part.size(), part) != 0) std::abort();
    }
    return 0;
}
