#pragma once
// Byte scanning shared by the markup tokenizer and the tag parser: ASCII case folding, and
// looking at eight bytes at once.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ruko::markupscan {

// Markup keywords are ASCII: folding single bytes is enough, and a lead byte never equals one.
constexpr char UpperAsciiByte(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Whether `text` begins with `prefix` (upper case), letters compared without case.
inline bool StartsWithText(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperAsciiByte(text[i]) != prefix[i]) return false;
    return true;
}

// Scans look at eight bytes at once where eight remain: each flags the bytes it must stop at, and
// the lowest flag gives the place. Bytes with the high bit (double-byte text) are always flagged
// and stepped over one character at a time.
constexpr uint64_t Ones = 0x0101010101010101, Highs = Ones * 0x80;

// Eight bytes from `at`, the first in the low bits.
inline uint64_t LoadWord(const char* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of each byte equal to `c`. Borrows may flag bytes above a true one, never below,
// so the lowest flag is exact.
constexpr uint64_t BytesEqual(uint64_t word, uint8_t c)
{
    const uint64_t x = word ^ (Ones * c);
    return (x - Ones) & ~x & Highs;
}

// The high bit of each byte below `n` (at most 0x80), exact up to the lowest in the same way.
constexpr uint64_t BytesBelow(uint64_t word, uint8_t n)
{
    return (word - Ones * n) & ~word & Highs;
}

inline size_t FirstFlagged(uint64_t flags)
{
    return size_t(std::countr_zero(flags)) / 8;
}

// The tag code of a name of `size` (1 to 8) single-byte characters held in the low bytes of
// `bytes`, the first lowest; the bytes above the name are 0.
int32_t TagCodeOfBytes(uint64_t bytes, size_t size);

} // namespace ruko::markupscan
