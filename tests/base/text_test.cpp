#include "base/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>

using namespace ruko;

// "表" is 0x95 0x5C and "Ｂ" is 0x82 0x61: their trail bytes look like '\\' and 'a'.
const std::string Hyou = "\x95\x5C";
const std::string FullB = "\x82\x61";

TEST(Cp932Text, CaseFoldingLeavesTrailBytesAlone)
{
    EXPECT_EQ(UpperCaseText("a" + FullB + "z"), "A" + FullB + "Z");
    EXPECT_EQ(LowerCaseText("A" + FullB + "Z"), "a" + FullB + "z");
    EXPECT_TRUE(SameText("abc" + Hyou, "ABC" + Hyou));
    EXPECT_FALSE(SameText("\x82\x61", "\x82\x41")); // "Ｂ" differs from the pair 0x82 'A'
    EXPECT_FALSE(SameText("ab" + FullB, "AB\x82\x41"));
    EXPECT_TRUE(SameText("x\xB1y", "X\xB1Y")); // a half-width katakana between letters
    EXPECT_FALSE(SameText("abc", "abd"));
    EXPECT_FALSE(SameText("a@", "A`")); // the bytes beside the letters do not fold
}

TEST(Cp932Text, CompareOrdersByFoldedBytes)
{
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(CompareText("ABC", "abc"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
}

TEST(Cp932Text, GamePathsSplitOnlyAtRealSeparators)
{
    std::string path = "bg\\" + Hyou + ".brm";
    EXPECT_EQ(SplitGamePath(path), (std::vector<std::string>{"bg", Hyou + ".brm"}));
    EXPECT_EQ(GameFileName(Hyou), Hyou);
    EXPECT_EQ(GameFolderOf("a\\b\\c.txt"), "a\\b\\");
    EXPECT_EQ(GameExtension("a.b\\c.TXT"), ".TXT");
    EXPECT_EQ(GameExtension("a.b\\c"), "");
    EXPECT_FALSE(EndsWithSeparator(Hyou));
    EXPECT_TRUE(EndsWithSeparator(Hyou + "\\"));
}

TEST(Cp932Text, CharactersAreWalkedWhole)
{
    std::string text = "a" + Hyou + "b";
    EXPECT_EQ(CharCount(text), 3u);
    EXPECT_EQ(CharStarts(text), (std::vector<size_t>{0, 1, 3}));
    EXPECT_EQ(FindChar(Hyou + "\\", '\\'), 2u);
    EXPECT_EQ(CharCount("\x95"), 1u); // a lone lead byte at the end is one character
}

TEST(Cp932Text, ConvertsThroughCp932NotShiftJis)
{
    // 0x5C stays a backslash and 0x815F is the fullwidth reverse solidus in CP932.
    EXPECT_EQ(Cp932ToUtf8("a\\b"), "a\\b");
    EXPECT_EQ(Cp932ToUtf8(Hyou), "\xE8\xA1\xA8");
    EXPECT_EQ(Utf8ToCp932("\xE8\xA1\xA8"), Hyou);
    EXPECT_EQ(Utf8ToCp932("\xEF\xBD\x9E"), "\x81\x60"); // fullwidth tilde, a CP932-only mapping
    std::string out;
    EXPECT_FALSE(TryUtf8ToCp932("\xF0\x9F\x98\x80", out)); // an emoji has no CP932 form
    EXPECT_FALSE(TryCp932ToUtf8("\x85\x40", out));         // an unassigned code
}

namespace ruko {

TEST(Cp932Text, TypedTextDropsWhatCp932LacksAndMalformedBytes)
{
    const struct
    {
        const char* utf8;
        std::string cp932;
    } cases[] = {
        {"\xC3\xA9\xF0\x9F\x98\x80\xE3\x82\xA2", "\x83\x41"}, // é😀ア -> ア
        {"a\xFF"
         "b\xC0\xAF"
         "c",
         "abc"},                              // a stray byte, an overlong '/'
        {"\xED\xA0\x80x", "x"},               // a surrogate
        {"\xE6\x97\xA5\xE6\x97", "\x93\xFA"}, // 日, then a cut character
        {"\\~", "\\~"},                       // CP932 keeps the backslash
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToCp932Dropping(c.utf8), c.cp932) << c.utf8;
}

} // namespace ruko

namespace {

// What glibc's iconv makes of `input`: the output, or nullopt when it refuses any of it.
std::optional<std::string> IconvWhole(const char* to, const char* from, const std::string& input)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[16];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const bool whole = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!whole) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(out - buffer));
}

} // namespace

// The build-time tables must say what the build machine's iconv says, every code both ways.
TEST(Cp932Text, TablesAgreeWithIconvForEveryCharacter)
{
    size_t decoded = 0, encoded = 0;
    for (unsigned code = 1; code < 0x10000; ++code) {
        const unsigned lead = code >> 8;
        std::string bytes;
        if (lead == 0) {
            if (IsLeadByte(static_cast<unsigned char>(code))) continue;
            bytes = std::string(1, static_cast<char>(code));
        } else {
            if (!IsLeadByte(static_cast<unsigned char>(lead)) || (code & 0xFF) < 0x40) continue;
            bytes = {static_cast<char>(lead), static_cast<char>(code & 0xFF)};
        }
        const auto expected = IconvWhole("UTF-8", "CP932", bytes);
        std::string utf8;
        ASSERT_EQ(TryCp932ToUtf8(bytes, utf8), expected.has_value()) << std::hex << code;
        if (!expected) {
            EXPECT_EQ(Cp932CodeToUnicode(static_cast<uint16_t>(code)), 0u) << std::hex << code;
            continue;
        }
        ASSERT_EQ(utf8, *expected) << std::hex << code;
        EXPECT_NE(Cp932CodeToUnicode(static_cast<uint16_t>(code)), 0u) << std::hex << code;
        ++decoded;
    }
    for (char32_t scalar = 0; scalar < 0x10000; ++scalar) {
        if (scalar >= 0xD800 && scalar <= 0xDFFF) continue;
        std::string utf8;
        if (scalar < 0x80) {
            utf8 = std::string(1, static_cast<char>(scalar));
        } else if (scalar < 0x800) {
            utf8 = {static_cast<char>(0xC0 | scalar >> 6), static_cast<char>(0x80 | (scalar & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xE0 | scalar >> 12), static_cast<char>(0x80 | (scalar >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (scalar & 0x3F))};
        }
        const auto expected = IconvWhole("CP932", "UTF-8", utf8);
        std::string cp932;
        ASSERT_EQ(TryUtf8ToCp932(utf8, cp932), expected.has_value()) << std::hex << uint32_t(scalar);
        if (!expected) continue;
        ASSERT_EQ(cp932, *expected) << std::hex << uint32_t(scalar);
        EXPECT_EQ(Utf8ToCp932Dropping(utf8), *expected) << std::hex << uint32_t(scalar);
        ++encoded;
    }
    // Both directions hold thousands of characters: an empty table would pass the loops above.
    EXPECT_GT(decoded, 7000u);
    EXPECT_GT(encoded, 7000u);
}

TEST(Cp932Text, ReplacesWhatCannotBeConvertedOneCharacterAtATime)
{
    const struct
    {
        std::string input;
        std::string output;
        bool toUtf8;
    } cases[] = {
        {"a\x85\x40"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         true},                                               // an unassigned pair is one character
        {"a\x81\x0A", "a\xEF\xBF\xBD", true},                 // a trail byte below 0x40 goes with its lead
        {"a\x82", "a\xEF\xBF\xBD", true},                     // a lead byte at the end
        {std::string("\0x", 2), std::string("\0x", 2), true}, // a NUL is a character
        {"\xF0\x9F\x98\x80!", "?!", false},                   // no CP932 form
        {"\xE3\x81", "?", false},                             // cut at the end
        {"\xE3"
         "a",
         "?a", false}, // cut before a good character
        {"a\xFF"
         "b",
         "a?b", false}, // a stray byte
        {std::string("\0y", 2), std::string("\0y", 2), false},
    };
    for (const auto& c : cases) {
        std::string out;
        const bool exact = c.toUtf8 ? TryCp932ToUtf8(c.input, out) : TryUtf8ToCp932(c.input, out);
        EXPECT_EQ(out, c.output) << c.input;
        EXPECT_EQ(exact, c.input == c.output) << c.input;
    }
}
