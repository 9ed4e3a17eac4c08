#pragma once
// EUC-JP bytes (what web servers of the titles' time sent) as CP932 text.
#include <string>
#include <string_view>

namespace ruko {

// A zero byte becomes a space; 0x01..0x80 and 0xFF pass unchanged; 0x8E and the byte after it are
// one half-width katakana (0xA1..0xDF); any other byte pairs with the next as a JIS X 0208 code
// (top bits cleared) and becomes its Shift_JIS pair. A kana byte or a JIS pair outside its range
// becomes "?", so the result is always valid CP932. A lead byte without its second byte at the end
// is dropped: a transfer still running shows its text to the last whole character.
std::string EucJpToCp932(std::string_view bytes);

} // namespace ruko
