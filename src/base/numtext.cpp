#include "base/numtext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ruko {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string IntToStr(int64_t value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

std::string FloatToStr(Extended value)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // to_chars is %.15Lg in the "C" locale whatever the process locale is.
    char buffer[64];
#if defined(__cpp_lib_to_chars)
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, ec == std::errc() ? end : buffer);
#else
    // libc++ (the browser build's) has no floating-point to_chars; the C library there knows only
    // the "C" locale, so its %Lg writes the same.
    const int written = std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
    std::string text(buffer, written > 0 && written < int(sizeof buffer) ? size_t(written) : 0);
#endif
    // General format writes "1e+20" / "1e-05"; the engine's form is "1E20" / "1E-5".
    size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    size_t pos = e + 1;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    while (pos + 1 < text.size() && text[pos] == '0')
        ++pos;
    return mantissa + "E" + (negative ? "-" : "") + text.substr(pos);
}

bool TryStrToInt(std::string_view text, int32_t& value)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Leading zeros never overflow; what remains must fit in ten digits.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return false;
    int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        magnitude = magnitude * 10 + (c - '0');
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback)
{
    int32_t value;
    return TryStrToInt(text, value) ? value : fallback;
}

// Powers of ten that long double holds exactly (5^27 < 2^64).
constexpr int ExactPowers = 28;
constexpr auto PowersOfTen = [] {
    std::array<Extended, ExactPowers> powers{};
    Extended power = 1;
    for (Extended& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

bool TryStrToFloat(std::string_view text, Extended& value)
{
    text = TrimBlanks(text);
    size_t pos = 0;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const size_t significandStart = pos;
    size_t digits = 0;
    int64_t significant = 0; // digits from the first non-zero one
    int64_t scale = 0;       // the decimal exponent of the last digit
    uint64_t significand = 0;
    bool point = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (IsDigit(c)) {
            ++digits;
            if (significand != 0 || c != '0') ++significant;
            if (significant <= 19) significand = significand * 10 + static_cast<uint64_t>(c - '0');
            if (point) --scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    const size_t significandEnd = pos;
    int64_t exponent = 0;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        negativeExponent = pos < text.size() && text[pos] == '-';
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const size_t exponentStart = pos;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos)
            exponent = std::min<int64_t>(exponent * 10 + (text[pos] - '0'), 1000000);
        if (pos == exponentStart) return false;
        if (negativeExponent) exponent = -exponent;
    }
    if (pos != text.size()) return false;
    // Up to 19 digits and a power of ten both held exactly: one multiplication or division
    // rounds once, to the same value the full conversion gives.
    const int64_t power = exponent + scale;
    if (significant <= 19 && power > -ExactPowers && power < ExactPowers) {
        const Extended magnitude = power >= 0 ? static_cast<Extended>(significand) * PowersOfTen[power]
                                              : static_cast<Extended>(significand) / PowersOfTen[-power];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    std::string clean(negative ? "-" : "");
    clean.append(text.substr(significandStart, significandEnd - significandStart));
    if (significandEnd < text.size()) clean.append("e").append(text.substr(significandEnd + 1));
    Extended parsed = 0;
#if defined(__cpp_lib_to_chars)
    auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), parsed);
#else
    // As above, without floating-point from_chars: strtold in the only locale there is.
    char* stop = nullptr;
    errno = 0;
    parsed = std::strtold(clean.c_str(), &stop);
    const char* end = stop;
    const std::errc ec = errno == ERANGE ? std::errc::result_out_of_range : std::errc();
#endif
    if (ec == std::errc::result_out_of_range) {
        // Underflow gives 0; overflow is refused rather than turned into infinity.
        if (negativeExponent) {
            value = 0;
            return true;
        }
        return false;
    }
    if (ec != std::errc() || end != clean.data() + clean.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

Extended StrToFloatDef(std::string_view text, Extended fallback)
{
    Extended value;
    return TryStrToFloat(text, value) ? value : fallback;
}

std::optional<int64_t> ParseWholeNumber(std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Unsigned digits alone: a sign after the one taken above is refused, not read as the number's.
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
    if (magnitude > limit) return std::nullopt;
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

} // namespace ruko
