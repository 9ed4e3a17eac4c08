/*
 * Walks CP932 byte strings one character at a time through CharLength, on which every search,
 * split, fold and comparison here rests, so a trail byte is never matched as a single-byte
 * character. The path helpers build on FindLastChar and SplitText with '\\' as separator.
 * Conversions go through the generated cp932 tables: bytes to Unicode by direct index, Unicode to
 * bytes by binary search over sorted scalars, with the UTF-8 encoding and decoding done here. The
 * lenient converters call the strict ones and drop their answer.
 */
#include "base/text.h"

#include "base/cp932table.h"

#include <algorithm>

namespace ruko {

size_t CharLength(std::string_view text, size_t pos)
{
    // A lead byte that is the last byte has no trail, so it counts as one byte and every walk
    // still ends exactly at text.size().
    if (pos + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[pos]))) return 2;
    return 1;
}

std::vector<size_t> CharStarts(std::string_view text)
{
    std::vector<size_t> starts;
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos))
        starts.push_back(pos);
    return starts;
}

size_t CharCount(std::string_view text)
{
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos))
        ++count;
    return count;
}

namespace {

// Only characters of one byte are folded; both bytes of a pair are copied unchanged, so a trail
// byte that happens to lie in A..Z or a..z keeps its case.
template <typename Fold> std::string FoldText(std::string_view text, Fold fold)
{
    std::string result(text);
    for (size_t pos = 0; pos < result.size();) {
        size_t length = CharLength(result, pos);
        if (length == 1) result[pos] = fold(result[pos]);
        pos += length;
    }
    return result;
}

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string UpperCaseText(std::string_view text)
{
    return FoldText(text, UpperAscii);
}
std::string LowerCaseText(std::string_view text)
{
    return FoldText(text, LowerAscii);
}

int CompareText(std::string_view a, std::string_view b)
{
    // Trail bytes compare unfolded: walk both strings by their own character boundaries.
    size_t i = 0, j = 0;
    // Each round compares one character of each side, byte by byte up to the longer of the two; a
    // byte past a character's own end reads as 0. Example: a lone lead byte at the end of a
    // (length 1) against the same lead plus a trail in b: the leads match, then 0 against the
    // trail gives -1.
    while (i < a.size() && j < b.size()) {
        size_t la = CharLength(a, i), lb = CharLength(b, j);
        for (size_t k = 0; k < std::max(la, lb); ++k) {
            unsigned char ca = i + k < a.size() && k < la ? static_cast<unsigned char>(a[i + k]) : 0;
            unsigned char cb = j + k < b.size() && k < lb ? static_cast<unsigned char>(b[j + k]) : 0;
            if (la == 1) ca = static_cast<unsigned char>(UpperAscii(static_cast<char>(ca)));
            if (lb == 1) cb = static_cast<unsigned char>(UpperAscii(static_cast<char>(cb)));
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        i += la;
        j += lb;
    }
    // When one side runs out first, the longer side sorts after.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool SameText(std::string_view a, std::string_view b)
{
    // Folding changes no byte count, so texts of different sizes are told apart before any byte is
    // read.
    if (a.size() != b.size()) return false;
    // Up to the first byte of a double-byte or katakana character both are single-byte text, where
    // folding A-Z is the whole rule; from there on, the full comparison.
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i], y = b[i];
        if (static_cast<unsigned char>(x | y) >= 0x80) return CompareText(a.substr(i), b.substr(i)) == 0;
        if (x != y && UpperAscii(x) != UpperAscii(y)) return false;
    }
    return true;
}

size_t FindChar(std::string_view text, char ch, size_t from)
{
    // The walk starts at 0 even when `from` is larger, since only a walk from the start knows
    // which bytes begin characters; a `from` inside a pair moves on to the next character start.
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos))
        if (pos >= from && text[pos] == ch && CharLength(text, pos) == 1) return pos;
    return std::string_view::npos;
}

size_t FindLastChar(std::string_view text, char ch)
{
    size_t found = std::string_view::npos;
    // Walks forward and keeps the last hit, because a byte read from the end cannot be told from a
    // trail byte.
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos))
        if (text[pos] == ch && CharLength(text, pos) == 1) found = pos;
    return found;
}

std::vector<std::string> SplitText(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Every separator closes a part, and the text after the last one is always added: "" gives one
    // empty part, "a,,b" gives "a", "", "b", and "a," gives "a", "".
    for (size_t pos = 0; pos < text.size();) {
        size_t length = CharLength(text, pos);
        if (length == 1 && text[pos] == separator) {
            parts.emplace_back(text.substr(start, pos - start));
            start = pos + 1;
        }
        pos += length;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::vector<std::string> SplitGamePath(std::string_view path)
{
    return SplitText(path, '\\');
}

std::string GameFileName(std::string_view path)
{
    // No separator makes the whole path the file name.
    size_t slash = FindLastChar(path, '\\');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string GameFolderOf(std::string_view path)
{
    size_t slash = FindLastChar(path, '\\');
    // The folder keeps its closing '\\', so "a\\b.txt" gives "a\\" and a bare name gives "".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string GameExtension(std::string_view path)
{
    std::string name = GameFileName(path);
    // The dot is looked for in the file name only, so a dot in a folder name never gives an
    // extension; the result keeps the dot, as "x\\y.txt" gives ".txt".
    size_t dot = FindLastChar(name, '.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool EndsWithSeparator(std::string_view path)
{
    if (path.empty()) return false;
    // The last character start is found by a forward walk, so a '\\' that is the trail of a final
    // double-byte character is not a separator.
    size_t last = 0;
    for (size_t pos = 0; pos < path.size(); pos += CharLength(path, pos))
        last = pos;
    return path[last] == '\\' && CharLength(path, last) == 1;
}

namespace {

// The tables come from glibc's iconv on the build machine (generate/cp932table.cpp), so every build
// converts alike, the browser's included, and no lock is needed.
char32_t DoubleByteUnicode(unsigned char lead, unsigned char trail)
{
    // The table rows start at trail 0x40; smaller trails and non-lead bytes answer 0, which the
    // callers read as no mapping.
    if (!IsLeadByte(lead) || trail < 0x40) return 0;
    // The two lead ranges are packed into consecutive rows: 0x81 is row 0, 0x9F row 30, 0xE0 row
    // 31 and 0xFC row 59.
    const unsigned leadIndex = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31;
    return cp932::DoubleByte[leadIndex * cp932::TrailCount + (trail - 0x40u)];
}

// The CP932 code of a character, or -1 when it has none.
int UnicodeToCode(char32_t scalar)
{
    // EncodedScalars holds char16_t values, so nothing above 0xFFFF can be in it, and the char16_t
    // cast below never wraps.
    if (scalar > 0xFFFF) return -1;
    const char16_t* end = cp932::EncodedScalars + cp932::EncodedCount;
    // lower_bound needs EncodedScalars sorted ascending; EncodedCodes runs parallel to it, so the
    // code sits at the same index.
    const char16_t* found = std::lower_bound(cp932::EncodedScalars, end, char16_t(scalar));
    if (found == end || *found != scalar) return -1;
    return cp932::EncodedCodes[found - cp932::EncodedScalars];
}

void AppendCode(std::string& output, int code)
{
    // A code above 0xFF is a pair, written lead byte first: 0x8140 gives 0x81 then 0x40.
    if (code > 0xFF) output += static_cast<char>(code >> 8);
    output += static_cast<char>(code & 0xFF);
}

void AppendUtf8(std::string& output, char32_t scalar)
{
    // Writes at most three bytes. Example: U+00E9 is below 0x800, so it becomes 0xC3 (0xC0 | 3)
    // and 0xA9 (0x80 | 0x29).
    if (scalar < 0x80) {
        output += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        output += static_cast<char>(0xC0 | scalar >> 6);
        output += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        output += static_cast<char>(0xE0 | scalar >> 12);
        output += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
        output += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

// The scalar of a well-formed UTF-8 sequence of `length` bytes (Utf8ScalarLength's answer).
char32_t DecodeUtf8(std::string_view text, size_t pos, size_t length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (length == 1) return byte(0);
    // The lead keeps 5, 4 or 3 payload bits for a 2-, 3- or 4-byte sequence; each continuation
    // byte adds 6 more.
    char32_t value = byte(0) & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < length; ++i)
        value = value << 6 | (byte(i) & 0x3F);
    return value;
}

} // namespace

bool TryCp932ToUtf8(std::string_view cp932, std::string& utf8)
{
    utf8.clear();
    bool exact = true;
    for (size_t pos = 0; pos < cp932.size();) {
        const auto lead = static_cast<unsigned char>(cp932[pos]);
        char32_t scalar = 0;
        size_t length = 1;
        if (!IsLeadByte(lead)) {
            scalar = cp932::SingleByte[lead];
        } else if (pos + 1 < cp932.size()) {
            // An unknown pair is replaced whole, so its trail byte is never read as a character.
            scalar = DoubleByteUnicode(lead, static_cast<unsigned char>(cp932[pos + 1]));
            length = 2;
        }
        // A scalar of 0 marks a byte or pair without mapping, except the NUL byte itself, whose
        // scalar really is 0. A lead byte at the end keeps length 1 and scalar 0, so it is
        // replaced as well.
        if (scalar != 0 || lead == 0) {
            AppendUtf8(utf8, scalar);
        } else {
            utf8 += "\xEF\xBF\xBD";
            exact = false;
        }
        pos += length;
    }
    return exact;
}

bool TryUtf8ToCp932(std::string_view utf8, std::string& cp932)
{
    cp932.clear();
    bool exact = true;
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t length = Utf8ScalarLength(utf8, pos);
        // Length 0 means the bytes at pos are not a well-formed scalar; that is handled like a
        // character without a code.
        const int code = length == 0 ? -1 : UnicodeToCode(DecodeUtf8(utf8, pos, length));
        if (code >= 0) {
            AppendCode(cp932, code);
            pos += length;
            continue;
        }
        exact = false;
        // One '?' stands for each unmappable character or malformed sequence.
        cp932 += '?';
        size_t skip = length;
        if (skip == 0) {
            // A malformed sequence is its lead byte and the continuation bytes that follow, as many
            // as the lead announces: a stray byte never takes the good characters after it along.
            const auto lead = static_cast<unsigned char>(utf8[pos]);
            const size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            skip = 1;
            // Example: "\xE3\x81A" announces 3 bytes but only 0x81 continues, so skip stops at 2
            // and 'A' is kept after the '?'.
            while (skip < announced && pos + skip < utf8.size() &&
                   (static_cast<unsigned char>(utf8[pos + skip]) & 0xC0) == 0x80)
                ++skip;
        }
        pos += skip;
    }
    return exact;
}

size_t Utf8ScalarLength(std::string_view text, size_t pos)
{
    // Past the end there is no scalar.
    if (pos >= text.size()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    char32_t value = 0, least = 0;
    // 0xC0 and 0xC1 can only start overlong forms and leads from 0xF5 up would pass U+10FFFF, so
    // those, like stray continuation bytes 0x80..0xBF, answer 0 at once.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the text is not a scalar.
    if (text.size() - pos < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not scalars.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return length;
}

std::string Utf8ToCp932Dropping(std::string_view utf8)
{
    std::string output;
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t length = Utf8ScalarLength(utf8, pos);
        // Skipping one byte at a time also drops each continuation byte of a broken sequence,
        // since each of those answers 0 in turn.
        if (length == 0) {
            ++pos;
            continue;
        }
        const int code = UnicodeToCode(DecodeUtf8(utf8, pos, length));
        // A well-formed character without a code is dropped whole.
        if (code >= 0) AppendCode(output, code);
        pos += length;
    }
    return output;
}

std::string Cp932ToUtf8(std::string_view cp932)
{
    std::string result;
    // The exactness answer is dropped; the replacements stay in the result.
    TryCp932ToUtf8(cp932, result);
    return result;
}

std::string Utf8ToCp932(std::string_view utf8)
{
    std::string result;
    TryUtf8ToCp932(utf8, result);
    return result;
}

char32_t Cp932CodeToUnicode(uint16_t code)
{
    // A single byte that is a lead byte is only half a character, so it has no Unicode value.
    if (code <= 0xFF) return IsLeadByte(static_cast<unsigned char>(code)) ? 0 : cp932::SingleByte[code];
    return DoubleByteUnicode(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code));
}

std::string_view TrimText(std::string_view text)
{
    // Every byte up to ' ' counts as blank, tab, CR and LF included.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty text gives no line, and a final break adds no empty line after it: "a\n" gives "a",
    // while "a\n\nb" gives "a", "", "b".
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF is one break; a lone CR or LF is one each, so "a\r\rb" gives "a", "", "b".
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace ruko
