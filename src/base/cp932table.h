#pragma once
// CP932 <-> Unicode tables made at build time from the build machine's iconv (generate/).
#include <cstddef>
#include <cstdint>

namespace ruko::cp932 {

// Lead bytes 0x81..0x9F then 0xE0..0xFC; trail bytes 0x40..0xFF.
constexpr unsigned LeadCount = 31 + 29;
constexpr unsigned TrailCount = 0x100 - 0x40;

// Unicode of a single byte (0 where none; byte 0 is U+0000 itself).
extern const char16_t SingleByte[256];
// Unicode of lead × trail at [leadIndex * TrailCount + trail - 0x40], 0 where none.
extern const char16_t DoubleByte[LeadCount * TrailCount];
// Every character with a code, ascending, and its code (a byte, or lead × 256 + trail).
extern const size_t EncodedCount;
extern const char16_t EncodedScalars[];
extern const uint16_t EncodedCodes[];

} // namespace ruko::cp932
