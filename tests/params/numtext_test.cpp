// Number text forms: one fixed, locale-independent spelling for every value the engine prints.
#include "base/numtext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace ruko {
namespace {

// The cases show that fifteen significant digits absorb binary rounding error: 0.1 + 0.2 prints as
// 0.3. The sixteen-digit 1234567890123456 switches to E notation rounded to 1.23456789012346E15,
// while the fifteen-digit 123456789012345 stays plain. Negative zero prints as 0, and infinities
// and NaN print in capitals.
TEST(NumberText, RealsPrintWithFifteenSignificantDigits)
{
    struct Case
    {
        Extended value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0L, "0"},
        {0.1L + 0.2L, "0.3"},
        {1.0L / 3, "0.333333333333333"},
        {2.5L, "2.5"},
        {-1234567.125L, "-1234567.125"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {1e20L, "1E20"},
        {1e-5L, "1E-5"},
        {1.5e-300L, "1.5E-300"},
        {std::numeric_limits<Extended>::max(), "1.18973149535723E4932"},
        {std::numeric_limits<Extended>::infinity(), "INF"},
        {-std::numeric_limits<Extended>::infinity(), "-INF"},
        {std::numeric_limits<Extended>::quiet_NaN(), "NAN"},
    };
    // Each value is printed on its own, so one failing case does not hide the others.
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text);
}

// An integer must fit int32: 2147483648 fails TryStrToInt but still parses as a real. Surrounding
// spaces, a plus sign and leading zeros are accepted. Hex in either spelling, infinities, NaN,
// commas, inner spaces and a second point are refused by both parsers. An exponent that overflows
// (1e99999) fails, but one that underflows (1e-99999) yields 0.
TEST(NumberText, ParsingAcceptsOnlyDecimalForms)
{
    struct Case
    {
        const char* text;
        bool isInt;
        int32_t asInt;
        bool isReal;
        Extended asReal;
    } cases[] = {
        {"42", true, 42, true, 42},
        {"  -7 ", true, -7, true, -7},
        {"+3", true, 3, true, 3},
        {"2147483647", true, 2147483647, true, 2147483647},
        {"-2147483648", true, -2147483647 - 1, true, -2147483648.0L},
        {"2147483648", false, 0, true, 2147483648.0L},
        {"00000000000012", true, 12, true, 12},
        {"99999999999999999999", false, 0, true, 1e20L},
        {"1.5", false, 0, true, 1.5L},
        {".5", false, 0, true, 0.5L},
        {"5.", false, 0, true, 5},
        {"1e3", false, 0, true, 1000},
        {"1E-3", false, 0, true, 0.001L},
        {"1e99999", false, 0, false, 0},
        {"1e-99999", false, 0, true, 0},
        {"1e", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"inf", false, 0, false, 0},
        {"-INF", false, 0, false, 0},
        {"nan", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
        {"0x1p3", false, 0, false, 0},
        {"$FF", false, 0, false, 0},
        {"1,5", false, 0, false, 0},
        {"1 000", false, 0, false, 0},
        {"1.2.3", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at -99, so a success must really write the value; "1e-99999" is
        // checked to produce 0, not a leftover.
        int32_t n = -99;
        Extended x = -99;
        EXPECT_EQ(TryStrToInt(c.text, n), c.isInt) << c.text;
        if (c.isInt) {
            EXPECT_EQ(n, c.asInt) << c.text;
        }
        EXPECT_EQ(TryStrToFloat(c.text, x), c.isReal) << c.text;
        if (c.isReal) {
            EXPECT_EQ(x, c.asReal) << c.text;
        }
    }
    EXPECT_EQ(StrToIntDef("x", 5), 5);
    // INT64_MIN is the one int64 whose magnitude has no positive int64 counterpart.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

// Short decimals take a quicker route than the full conversion; both must give the same bits,
// at every length of significand and power of ten on either side of the quick route's bounds.
TEST(NumberText, RealsParseToTheCorrectlyRoundedValue)
{
    // The fixed seed gives the same 50000 texts on every run, so a failing text can be reproduced.
    std::mt19937_64 random(7);
    for (int i = 0; i < 50000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        // Significands of 1 to 22 digits go past the 19 that always fit in a 64-bit integer.
        const int digits = 1 + int(random() % 22);
        // A point at 0 or at digits writes no '.', because the check needs d > 0 and d < digits;
        // for digits = 3 and point = 1 the form is "d.dd".
        const int point = int(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) text += '.';
            text += char('0' + random() % 10);
        }
        // Exponents range from -40 to 39 when present.
        if (random() % 2) text += "e" + std::to_string(int(random() % 80) - 40);
        Extended expected = 0, parsed = 0;
        // std::from_chars gives the correctly rounded long double that serves as the reference.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
        ASSERT_TRUE(TryStrToFloat(text, parsed)) << text;
        // Ten bytes cover the 80-bit extended value and leave out any padding after it.
        ASSERT_EQ(std::memcmp(&parsed, &expected, 10), 0) << text; // the sign of zero too
    }
    // Starting at 1 rather than 0 means the signbit check proves the parse wrote a negative zero.
    Extended negativeZero = 1;
    ASSERT_TRUE(TryStrToFloat("-0.0", negativeZero));
    EXPECT_TRUE(std::signbit(negativeZero));
}

} // namespace
} // namespace ruko
