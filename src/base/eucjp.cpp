/*
 * Converts EUC-JP to CP932 in one pass, consuming one byte for ASCII and two for kana or JIS
 * pairs.
 */
#include "base/eucjp.h"

namespace ruko {
namespace {

bool IsJisByte(unsigned char b)
{
    return b >= 0x21 && b <= 0x7E;
}

} // namespace

std::string EucJpToCp932(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0) {
            out += ' ';
            continue;
        }
        if (b <= 0x80 || b == 0xFF) {
            out += static_cast<char>(b);
            continue;
        }
        // A lead byte with nothing after it ends the loop, so it is dropped.
        if (i + 1 >= bytes.size()) break;
        const unsigned char next = static_cast<unsigned char>(bytes[++i]);
        if (b == 0x8E) {
            out += next >= 0xA1 && next <= 0xDF ? static_cast<char>(next) : '?';
            continue;
        }
        // Example: EUC A4 A2 gives j1 = 0x24, j2 = 0x22; s1 = (0x25 >> 1) + 0x70 = 0x82, and since
        // j1 is even s2 = 0x22 + 0x7E = 0xA0, so the result is 82 A0.
        const unsigned char j1 = b & 0x7F, j2 = next & 0x7F;
        if (!IsJisByte(j1) || !IsJisByte(j2)) {
            out += '?';
            continue;
        }
        // The standard JIS X 0208 to Shift_JIS arithmetic: two rows of JIS share one lead byte.
        const int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
        // For odd rows the +0x20 once j2 reaches 0x60 skips trail byte 0x7F: 0x5F maps to 0x7E but
        // 0x60 maps to 0x80.
        const int s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
        out += static_cast<char>(s1);
        out += static_cast<char>(s2);
    }
    return out;
}

} // namespace ruko
