// Writes the CP932 <-> Unicode tables as C++ source, asking the build machine's iconv, so the
// player carries glibc's mapping without needing iconv where it runs (the browser has none).
// Usage: cp932table OUTPUT.cpp
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr bool IsLead(unsigned byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// One conversion; the output as bytes, or empty when iconv refuses the input whole.
std::string Run(iconv_t cd, const std::string& input)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[16];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return {};
    if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return {};
    return std::string(buffer, static_cast<size_t>(out - buffer));
}

int Fail(const char* what)
{
    std::fprintf(stderr, "cp932table: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return Fail("usage: cp932table OUTPUT.cpp");
    iconv_t toUnicode = iconv_open("UTF-32LE", "CP932");
    iconv_t fromUnicode = iconv_open("CP932", "UTF-32LE");
    if (toUnicode == reinterpret_cast<iconv_t>(-1) || fromUnicode == reinterpret_cast<iconv_t>(-1))
        return Fail("this machine's iconv has no CP932 (glibc's gconv modules are needed)");

    // Character code -> Unicode, 0 where CP932 has none. Every character is one BMP scalar.
    auto decode = [&](const std::string& bytes, char16_t& value) {
        const std::string out = Run(toUnicode, bytes);
        if (out.empty()) return true;
        if (out.size() != 4) return false;
        const auto at = [&](int i) { return uint32_t(static_cast<unsigned char>(out[i])); };
        const uint32_t scalar = at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24;
        if (scalar > 0xFFFF) return false;
        value = static_cast<char16_t>(scalar);
        return true;
    };
    std::vector<char16_t> single(256, 0), pairs;
    for (unsigned byte = 1; byte < 256; ++byte)
        if (!IsLead(byte) && !decode(std::string(1, char(byte)), single[byte]))
            return Fail("a single byte decodes to more than one BMP character");
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
            char16_t value = 0;
            if (!decode(std::string{char(lead), char(trail)}, value))
                return Fail("a double-byte code decodes to more than one BMP character");
            pairs.push_back(value);
        }
    }

    // Unicode -> code, iconv's own choice where several codes share a character.
    std::map<char32_t, uint16_t> encode;
    for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
        if (scalar >= 0xD800 && scalar <= 0xDFFF) continue;
        const char in[4] = {char(scalar & 0xFF), char(scalar >> 8 & 0xFF), char(scalar >> 16 & 0xFF),
                            char(scalar >> 24)};
        const std::string out = Run(fromUnicode, std::string(in, 4));
        if (out.empty()) continue;
        if (out.size() > 2 || (out.size() == 2 && !IsLead(static_cast<unsigned char>(out[0]))))
            return Fail("a character encodes to something other than one CP932 character");
        if (scalar > 0xFFFF) return Fail("a character past the BMP has a CP932 code");
        encode[scalar] =
            out.size() == 1
                ? uint16_t(static_cast<unsigned char>(out[0]))
                : uint16_t(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
    }
    iconv_close(toUnicode);
    iconv_close(fromUnicode);

    FILE* file = std::fopen(argv[1], "w");
    if (!file) return Fail("cannot write the output file");
    auto list = [&](const char* declaration, const auto& values) {
        std::fprintf(file, "%s = {", declaration);
        size_t column = 0;
        for (const auto value : values)
            std::fprintf(file, "%s0x%X,", column++ % 16 == 0 ? "\n" : "", unsigned(value));
        std::fprintf(file, "\n};\n");
    };
    std::fprintf(file, "// Made by cp932table from this machine's iconv; do not edit.\n"
                       "#include \"base/cp932table.h\"\n\nnamespace ruko::cp932 {\n\n");
    list("const char16_t SingleByte[256]", single);
    list("const char16_t DoubleByte[LeadCount * TrailCount]", pairs);
    std::vector<char16_t> scalars;
    std::vector<uint16_t> codes;
    for (const auto& [scalar, code] : encode) {
        scalars.push_back(char16_t(scalar));
        codes.push_back(code);
    }
    std::fprintf(file, "const size_t EncodedCount = %zu;\n", scalars.size());
    list("const char16_t EncodedScalars[]", scalars);
    list("const uint16_t EncodedCodes[]", codes);
    std::fprintf(file, "\n} // namespace ruko::cp932\n");
    return std::fclose(file) == 0 ? 0 : Fail("cannot write the output file");
}
