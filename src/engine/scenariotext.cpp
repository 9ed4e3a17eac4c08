/*
 * Text scanning, number parsing, quoting and hex helpers for scenario source in CP932.
 * WalkTopLevel is the one walker: it steps over double-byte characters and quoted strings and
 * reports every other single-byte character with its bracket depth. The Find, MatchClose and Split
 * functions are predicates on top of it, so they all agree on what counts as quoted or nested.
 * Quote and Unquote form a pair whose escapes match. DecodeRawProgram combines DecodeHex with a
 * trial parse and accepts a stored program only if it reads back exactly.
 */
#include "engine/scenariotext.h"

#include "base/text.h"
#include "io/bigstream.h"
#include "params/rukoparser.h"

namespace ruko {

namespace {

// Walks text calling visit(pos, depth) for every single-byte character outside quotes.
template <typename Visit> void WalkTopLevel(std::string_view text, Visit visit)
{
    int depth = 0;
    bool quoted = false;
    for (size_t pos = 0; pos < text.size();) {
        const size_t len = CharLength(text, pos);
        // Double-byte characters are never visited and are skipped whole, so a trail byte that
        // equals a bracket, quote or backslash is not taken for one.
        if (len == 1) {
            const char c = text[pos];
            if (quoted) {
                // Inside quotes a backslash also swallows the character after it, so an escaped
                // quote does not end the string; quote characters themselves are never passed to
                // visit.
                if (c == '\\' && pos + 1 < text.size()) {
                    pos += 1 + CharLength(text, pos + 1);
                    continue;
                }
                if (c == '"') quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else {
                // Depth is lowered before a closer is visited and raised after an opener is, so
                // both brackets of a pair are seen at the depth around them: in "f(a)", 'f', '('
                // and ')' are at depth 0 and 'a' is at depth 1. Unmatched closers leave the depth
                // negative.
                if (c == ')' || c == ']' || c == '}') --depth;
                // A true return from visit stops the walk at once.
                if (visit(pos, depth, c)) return;
                if (c == '(' || c == '[' || c == '{') ++depth;
            }
        }
        pos += len;
    }
}

} // namespace

// Only spaces and tabs are removed; newlines and other whitespace stay.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

size_t FindTopLevel(std::string_view text, char ch)
{
    size_t found = std::string_view::npos;
    // Quote characters are never visited, so searching for '"' always gives npos.
    WalkTopLevel(text, [&](size_t pos, int depth, char c) {
        if (depth == 0 && c == ch) {
            found = pos;
            return true;
        }
        return false;
    });
    return found;
}

namespace {

// The first place of `what` outside quotes, at bracket depth 0 only or at any depth.
size_t FindOutsideQuotes(std::string_view text, std::string_view what, bool anyDepth)
{
    size_t found = std::string_view::npos;
    WalkTopLevel(text, [&](size_t pos, int depth, char) {
        // Only the starting byte has to lie outside quotes (and, unless anyDepth, at depth 0); the
        // rest of `what` is compared byte for byte and may run into a quote or bracket. A `what`
        // beginning with a double-byte character is never found, because such characters are not
        // visited.
        if ((!anyDepth && depth != 0) || !text.substr(pos).starts_with(what)) return false;
        found = pos;
        return true;
    });
    return found;
}

} // namespace

size_t FindTopLevelText(std::string_view text, std::string_view what)
{
    // The depth-0 form of the shared search.
    return FindOutsideQuotes(text, what, false);
}

size_t FindUnquotedText(std::string_view text, std::string_view what)
{
    return FindOutsideQuotes(text, what, true);
}

size_t FindTopLevelWord(std::string_view text, std::string_view word)
{
    size_t found = std::string_view::npos;
    WalkTopLevel(text, [&](size_t pos, int depth, char) {
        if (depth != 0 || !text.substr(pos).starts_with(word)) return false;
        // The match must be bounded by a blank or an end of the text on both sides: in "a=b and c"
        // the word "and" is found at 4, but inside "band" it is not. Other punctuation is no
        // boundary, and an unbounded hit lets the search go on.
        const bool startOk = pos == 0 || text[pos - 1] == ' ' || text[pos - 1] == '\t';
        const size_t end = pos + word.size();
        const bool endOk = end == text.size() || text[end] == ' ' || text[end] == '\t';
        if (startOk && endOk) {
            found = pos;
            return true;
        }
        return false;
    });
    return found;
}

size_t MatchClose(std::string_view text, size_t open)
{
    size_t found = std::string_view::npos;
    // The walk starts at `open`, so the opener is seen at depth 0 and its closer brings the depth
    // back to 0; pos > 0 keeps a closer at `open` itself from matching. With "x(a[b])" and open 1,
    // the ']' at 5 is at depth 1 and the ')' at 6 is returned.
    std::string_view tail = text.substr(open);
    WalkTopLevel(tail, [&](size_t pos, int depth, char c) {
        if (pos > 0 && depth == 0 && (c == ')' || c == ']' || c == '}')) {
            found = open + pos;
            return true;
        }
        return false;
    });
    return found;
}

std::vector<std::pair<std::string_view, size_t>> SplitTopLevel(std::string_view text, char separator)
{
    std::vector<std::pair<std::string_view, size_t>> pieces;
    size_t from = 0;
    WalkTopLevel(text, [&](size_t pos, int depth, char c) {
        if (depth == 0 && c == separator) {
            // With "a,(b,c),d" and ',' the pieces are "a" at 0, "(b,c)" at 2 and "d" at 8; the
            // comma inside the brackets is no separator.
            pieces.emplace_back(text.substr(from, pos - from), from);
            from = pos + 1;
        }
        return false;
    });
    // The piece after the last separator is always added, so n separators give n+1 pieces and
    // empty text gives one empty piece at 0.
    pieces.emplace_back(text.substr(from), from);
    return pieces;
}

std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    size_t pos = 0;
    // Words split on blanks only. A quoted word keeps its quotes and may contain blanks, and one
    // with no closing quote runs to the end. A quote in the middle of a word starts nothing: a"b
    // c" gives a"b and c".
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        if (text[pos] == '"') {
            // A quoted word runs to its closing quote.
            end = pos + 1;
            while (end < text.size() && text[end] != '"') {
                // The escaped character is skipped along with the backslash, so \" does not end
                // the word.
                end += text[end] == '\\' && end + 1 < text.size() ? 2 : CharLength(text, end);
            }
            // The +1 takes the closing quote into the word; min keeps end inside the text when no
            // closing quote was found.
            end = std::min(end + 1, text.size());
        } else {
            while (end < text.size() && text[end] != ' ' && text[end] != '\t')
                end += CharLength(text, end);
        }
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

std::optional<uint32_t> ParseUnsigned(std::string_view text)
{
    text = Trim(text);
    // At most ten digits fit in uint64_t without overflow, so the UINT32_MAX check is exact:
    // "4294967295" passes and "4294967296" fails. Signs and inner blanks are refused.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<int32_t> ParseInt(std::string_view text)
{
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    // Only a leading '-' is taken, so "+5" fails. The magnitude is built in int64_t, so
    // "-2147483648" is accepted while "2147483648" is out of range.
    bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

namespace {
// The index in each table is the code, so "int" is 1 and "global" is 0.
const char* const TypeWords[] = {"ref", "int", "real", "flag", "string"};
const char* const PlacementWords[] = {"global", "call", "local", "persistent"};

int WordCode(std::string_view word, const char* const* words, int count)
{
    for (int i = 0; i < count; ++i)
        if (word == words[i]) return i;
    // A table name wins. Otherwise "#N" gives N for 0..255, even past the table, so "#7" is 7
    // while "#256" and "#-1" give -1. ParseInt trims, so blanks after '#' are accepted.
    if (word.starts_with("#"))
        if (std::optional<int32_t> n = ParseInt(word.substr(1)); n && *n >= 0 && *n <= 255) return *n;
    return -1;
}
} // namespace

int TypeCodeOf(std::string_view word)
{
    int code = WordCode(word, TypeWords, 5);
    // "ref" is refused by name, although "#0" still gives code 0.
    return code == 0 && word == "ref" ? -1 : code;
}

std::string TypeWord(int code)
{
    // Code 0 and codes past the table are written as "#N", which TypeCodeOf reads back to the same
    // number for 0..255.
    return code >= 1 && code <= 4 ? TypeWords[code] : "#" + std::to_string(code);
}

int PlacementOf(std::string_view word)
{
    return WordCode(word, PlacementWords, 4);
}

std::string PlacementWord(int code)
{
    return code >= 0 && code <= 3 ? PlacementWords[code] : "#" + std::to_string(code);
}

bool Unquote(std::string_view quoted, std::string& value)
{
    // value is cleared first and may hold a partial result when false is returned.
    value.clear();
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    std::string_view body = quoted.substr(1, quoted.size() - 2);
    for (size_t pos = 0; pos < body.size();) {
        const size_t len = CharLength(body, pos);
        // Double-byte characters are copied whole, so their trail byte is never read as a quote or
        // backslash.
        if (len == 2) {
            value.append(body.substr(pos, 2));
            pos += 2;
            continue;
        }
        char c = body[pos];
        // A bare quote inside the body means the literal ended early.
        if (c == '"') return false;
        if (c != '\\') {
            value += c;
            ++pos;
            continue;
        }
        if (pos + 1 >= body.size()) return false;
        char e = body[pos + 1];
        pos += 2;
        switch (e) {
        case '"':
            value += '"';
            break;
        case '\\':
            value += '\\';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        case 'x': {
            std::vector<uint8_t> byte;
            // \x needs exactly two hex digits of either case; a lone "\x4" at the end or "\xg0"
            // fails.
            if (pos + 2 > body.size() || !DecodeHex(body.substr(pos, 2), byte)) return false;
            value += static_cast<char>(byte[0]);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string Quote(std::string_view value)
{
    std::string out = "\"";
    // Every escape written here is one Unquote decodes, and every byte Unquote would take
    // literally is written literally.
    for (size_t pos = 0; pos < value.size();) {
        const size_t len = CharLength(value, pos);
        if (len == 2) {
            out.append(value.substr(pos, 2));
            pos += 2;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(value[pos++]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F || c >= 0x80) {
                // Bytes that are no character of their own (a lone lead byte, 0x80, 0xA0, 0xFD..).
                static const char digits[] = "0123456789abcdef";
                if (c >= 0xA1 && c <= 0xDF) { // half-width katakana are characters
                    out += static_cast<char>(c);
                    break;
                }
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string EncodeHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool DecodeHex(std::string_view hex, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // An odd length fails before anything is decoded. bytes is cleared first and keeps whatever
    // was decoded before a bad digit.
    if (hex.size() % 2) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::vector<uint8_t> EmptyProgram()
{
    return {0, 0, 0, 0};
}

bool DecodeRawProgram(std::string_view text, std::vector<uint8_t>& bytes)
{
    // "{#}" passes this check with no hex digits and leaves the decision to the parser.
    if (text.size() < 3 || text.substr(0, 2) != "{#" || text.back() != '}') return false;
    if (!DecodeHex(text.substr(2, text.size() - 3), bytes)) return false;
    // The bytes are accepted only if TRukoParser reads them without throwing and consumes every
    // one; bytes keeps the decoded data even when false is returned.
    try {
        TKwBigMemoryStream s(bytes);
        TRukoParser program;
        program.LoadFromStream(s);
        return s.Remaining() == 0;
    } catch (...) {
        return false;
    }
}

} // namespace ruko
