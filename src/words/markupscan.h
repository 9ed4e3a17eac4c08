#pragma once
// Byte scanning shared by the markup tokenizer and the tag parser: ASCII case folding, looking
// at many bytes at once, and finding a tag's code by its name.
#include "words/markup.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Blocks of bytes for the tokenizer's scans: sixteen with SSE2, else eight in a 64-bit word. A
// mask flags the bytes of a block, the first byte lowest, `MaskStep` bits a byte. Word masks
// are exact only up to their lowest flag (see BytesEqual): scans look at every flagged byte.
#ifdef __SSE2__
constexpr size_t BlockSize = 16, MaskStep = 1;
using TMask = uint32_t;
using TBlock = __m128i;

inline TBlock LoadBlock(const char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline TMask Equal(TBlock block, char c)
{
    return TMask(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
// Bytes below `n` (at most 0x80) and bytes with the high bit: a signed comparison.
inline TMask BelowOrHigh(TBlock block, char n)
{
    return TMask(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(n))));
}
#else
constexpr size_t BlockSize = 8, MaskStep = 8;
using TMask = uint64_t;
using TBlock = uint64_t;

inline TBlock LoadBlock(const char* at)
{
    return LoadWord(at);
}
inline TMask Equal(TBlock block, char c)
{
    return BytesEqual(block, uint8_t(c));
}
inline TMask BelowOrHigh(TBlock block, char n)
{
    return BytesBelow(block, uint8_t(n)) | (block & Highs);
}
#endif

// The flag of a block's first byte.
constexpr TMask FirstByteFlag = TMask(1) << (MaskStep - 1);

// The place in its block of the lowest flagged byte.
inline size_t MaskPlace(TMask mask)
{
    return size_t(std::countr_zero(mask)) / MaskStep;
}

// The flags of the bytes from place `at` on.
inline TMask MaskFrom(TMask mask, size_t at)
{
    return mask & (~TMask(0) << (at * MaskStep));
}

// The flags of blanks that follow a blank; `afterBlank`: the byte before the block is one.
inline TMask BlanksAfterBlanks(TBlock block, bool afterBlank)
{
    const TMask blanks = Equal(block, ' ');
    return blanks & (blanks << MaskStep | (afterBlank ? FirstByteFlag : 0));
}

inline constexpr std::array<std::string_view, 28> TagNames = {
    "A",  "/A",    "B",     "/B",    "FONT",  "/FONT", "I",   "/I",       "S",      "/S",
    "U",  "/U",    "NOBR",  "/NOBR", "RUBY",  "/RUBY", "DIV", "/DIV",     "INDENT", "UNDENT",
    "BR", "CLEAR", "EVENT", "WAIT",  "/WAIT", "VAR",   "IMG", "HISTCHAR",
};

// Names of up to eight bytes as little-endian integers, so that a name is found by one
// comparison.
constexpr uint64_t NameKey(std::string_view name)
{
    uint64_t key = 0;
    for (size_t i = 0; i < name.size(); ++i)
        key |= uint64_t(uint8_t(UpperAsciiByte(name[i]))) << (8 * i);
    return key;
}

// NameKey of the bytes of `word`: ASCII letters made upper-case all at once.
constexpr uint64_t UpperKey(uint64_t word)
{
    const uint64_t low = word & ~Highs;
    // High bit of each byte: at least "a", above "z" (no byte carries into the next).
    const uint64_t fromA = low + Ones * (0x80 - 'a');
    const uint64_t pastZ = low + Ones * (0x80 - 'z' - 1);
    const uint64_t lower = fromA & ~pastZ & ~word & Highs;
    return word - (lower >> 2);
}

// Tag names are found by a hash without collisions among them: the top bits of key × multiplier.
constexpr unsigned SlotBits = 7;

inline constexpr uint64_t TagMultiplier = [] {
    // Candidates from a linear congruential sequence: neighbouring odd numbers hash short keys alike.
    for (uint64_t candidate = 0x9E3779B97F4A7C15;;
         candidate = candidate * 6364136223846793005u + 1442695040888963407u) {
        const uint64_t multiplier = candidate | 1;
        std::array<bool, 1 << SlotBits> taken{};
        bool clash = false;
        for (const std::string_view name : TagNames) {
            const size_t slot = size_t(NameKey(name) * multiplier >> (64 - SlotBits));
            clash = clash || taken[slot];
            taken[slot] = true;
        }
        if (!clash) return multiplier;
    }
}();

constexpr size_t TagSlot(uint64_t key)
{
    return size_t(key * TagMultiplier >> (64 - SlotBits));
}

// A slot of the hash: the key, size and code of its name; an empty one answers tcUnknown, and its
// size 0 matches no name.
struct TTagSlot
{
    uint64_t Key = 0;
    uint8_t Size = 0;
    int8_t Code = tcUnknown;
};

inline constexpr std::array<TTagSlot, 1 << SlotBits> TagSlots = [] {
    std::array<TTagSlot, 1 << SlotBits> slots{};
    for (size_t row = 0; row < TagNames.size(); ++row) {
        const uint64_t key = NameKey(TagNames[row]);
        slots[TagSlot(key)] = {key, uint8_t(TagNames[row].size()), int8_t(row + 2)};
    }
    return slots;
}();

// The code of a name of `size` bytes (up to eight) by its key.
inline int32_t CodeOfKey(uint64_t key, size_t size)
{
    const TTagSlot& slot = TagSlots[TagSlot(key)];
    return slot.Key == key && slot.Size == size ? int32_t(slot.Code) : int32_t(tcUnknown);
}

// The tag code of a name of `size` (1 to 8) single-byte characters held in the low bytes of
// `bytes`, the first lowest; the bytes above the name are 0.
inline int32_t TagCodeOfBytes(uint64_t bytes, size_t size)
{
    return CodeOfKey(UpperKey(bytes), size);
}

} // namespace ruko::markupscan
