// PO files: written the way gettext's own tools write them, so that a translator's editor shows
// a clean diff after saving, and read with every length and escape checked.
#include "translatepo.h"

#include <cstdint>

namespace ruko::tool {

namespace {

// Turns text into the body of a PO quoted string. Backslash, quote, line feed, carriage return and
// tab get their short escapes. Any other byte below 0x20, and 0x7F, becomes a three-digit octal
// escape: 0x1B is written as \033, since 27 >> 6 = 0, (27 >> 3) & 7 = 3 and 27 & 7 = 3. Bytes from
// 0x80 up, such as UTF-8 sequences, pass through unchanged. ParseQuoted reads each of these
// escapes back to the same byte.
std::string Escape(std::string_view text)
{
    std::string out;
    // The reserve is only a starting capacity, and escapes grow the string as needed.
    out.reserve(text.size() + 2);
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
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
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                // Octal takes at most three digits, so a digit after it stays a character.
                const auto byte = static_cast<unsigned char>(c);
                out += '\\';
                out += char('0' + (byte >> 6));
                out += char('0' + ((byte >> 3) & 7));
                out += char('0' + (byte & 7));
            } else {
                out += c;
            }
        }
    }
    return out;
}

// `keyword "text"`, or `keyword ""` and one quoted line per line of a text with inner line ends.
void WriteString(std::string& out, const char* keyword, std::string_view text)
{
    out += keyword;
    const size_t end = text.find('\n');
    // A text with no line feed, or with one only as its last byte, fits on one quoted line, so
    // "Hello\n" gives msgid "Hello\n".
    if (end == std::string_view::npos || end + 1 == text.size()) {
        out += " \"" + Escape(text) + "\"\n";
        return;
    }
    // Otherwise the first string is empty, and each piece up to and including a line feed gets its
    // own quoted line: "a\nb" gives msgid "", then "a\n", then "b".
    out += " \"\"\n";
    while (!text.empty()) {
        const size_t at = text.find('\n');
        const size_t take = at == std::string_view::npos ? text.size() : at + 1;
        out += "\"" + Escape(text.substr(0, take)) + "\"\n";
        text.remove_prefix(take);
    }
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// A carriage return outside quotes is a blank: only one is taken as the line end, and one kept at
// the end of a reference or comment would be lost on the next reading, after it is written out.
constexpr std::string_view Blanks = " \t\r";

// Strips spaces, tabs and carriage returns from both ends; an all-blank text becomes empty.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && Blanks.find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    while (!text.empty() && Blanks.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

// Gives the value of one hexadecimal digit in either case, or -1 for any other character;
// ParseQuoted uses the -1 to stop reading \x digits.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One quoted C string, the whole of `text` (blanks around it allowed); appended to `out`.
bool ParseQuoted(std::string_view text, std::string& out, std::string& why)
{
    text = TrimBlanks(text);
    // The first and last characters must be the quotes. Anything outside them, such as a second
    // string on the same line, ends up inside and fails on its unescaped quote.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        why = "expected a quoted string";
        return false;
    }
    // Decoded bytes are appended to what `out` already holds, which is how continuation lines join
    // onto the text of their keyword.
    text = text.substr(1, text.size() - 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            why = "an unescaped quote inside a string";
            return false;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A lone backslash just before the closing quote escaped that quote, so the string has no
        // real end.
        if (++i >= text.size()) {
            why = "a string ends in a backslash";
            return false;
        }
        switch (text[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case '\'':
            out += '\'';
            break;
        case '?':
            out += '?';
            break;
        // At most two hex digits are read, so \x414 is 'A' followed by '4'; a third digit is never
        // joined to the byte.
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
                value = value * 16 + HexDigit(text[++i]);
                ++digits;
            }
            if (digits == 0) {
                why = "\\x without hexadecimal digits";
                return false;
            }
            out += static_cast<char>(value);
            break;
        }
        default:
            // Up to three octal digits are read, as in C. The value is masked to one byte, so \777
            // (511) becomes 0xFF, and \0 puts a NUL byte into the text.
            if (text[i] >= '0' && text[i] <= '7') {
                int value = text[i] - '0', digits = 1;
                while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
                    value = value * 8 + (text[++i] - '0');
                    ++digits;
                }
                out += static_cast<char>(value & 0xFF);
                break;
            }
            why = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    return true;
}

} // namespace

// Writes the header entry first: an empty msgid, then an empty msgstr whose continuation lines are
// the fields, each ending in an escaped line feed. Each entry follows after a blank line, which
// ReadPo takes as the end of an entry. Comments and references are written as given, without
// escaping; only the context, msgid and msgstr are quoted.
std::string WritePo(const std::vector<TPoEntry>& entries, const std::vector<std::string>& headerFields)
{
    std::string out = "msgid \"\"\nmsgstr \"\"\n";
    for (const std::string& field : headerFields)
        out += "\"" + Escape(field) + "\\n\"\n";
    for (const TPoEntry& entry : entries) {
        out += '\n';
        for (const std::string& comment : entry.Comments)
            out += "#. " + comment + "\n";
        if (!entry.References.empty()) {
            // All references of an entry go on one "#:" line, separated by single spaces, which
            // ReadPo splits on blanks again.
            out += "#:";
            for (const std::string& reference : entry.References)
                out += " " + reference;
            out += '\n';
        }
        if (entry.Fuzzy) out += "#, fuzzy\n";
        // HasContext, not a non-empty Context, decides whether msgctxt is written, so an empty
        // context survives a round trip as msgctxt "".
        if (entry.HasContext) WriteString(out, "msgctxt", entry.Context);
        WriteString(out, "msgid", entry.Id);
        WriteString(out, "msgstr", entry.Str);
    }
    return out;
}

bool ReadPo(std::string_view text, std::vector<TPoEntry>& entries, std::string& error, size_t maxEntries)
{
    entries.clear();
    // A leading UTF-8 byte order mark is skipped so it is not read as part of the first line.
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    enum class TPart
    {
        None,
        Context,
        Id,
        Plural,
        Str,
        OtherStr
    };
    TPoEntry entry;
    // hasId and hasStr record which keywords the current entry has seen, and obsolete marks a "#~"
    // block. last names the keyword that a following bare string continues.
    bool hasId = false, hasStr = false, obsolete = false;
    TPart last = TPart::None;
    int lineNumber = 0;
    // Returns false so callers can write `return fail(...)`; emptying entries means a caller never
    // gets a partial list.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        entries.clear();
        return false;
    };
    // Ends the entry being read; false with `error` set when it is incomplete.
    auto finish = [&]() {
        // Only comments or flags were read, as with a lone comment block or an obsolete entry's
        // "#~" lines, so what was collected is dropped rather than returned.
        if (!hasId && !entry.HasContext && entry.Str.empty() && !hasStr) {
            entry = TPoEntry();
            obsolete = false;
            return true;
        }
        if (!hasId) return fail("an entry without msgid"), false;
        if (!hasStr) return fail("the entry of line " + std::to_string(entry.Line) + " has no msgstr"), false;
        // The header is the entry with an empty msgid and no context; it is checked for
        // completeness but not returned.
        const bool header = entry.Id.empty() && !entry.HasContext;
        if (!header && !obsolete) {
            // Only returned entries count toward maxEntries, and with maxEntries 0 the first
            // ordinary entry fails.
            if (entries.size() >= maxEntries) return fail("too many entries"), false;
            entries.push_back(std::move(entry));
        }
        entry = TPoEntry();
        hasId = hasStr = obsolete = false;
        last = TPart::None;
        return true;
    };
    // Whether the next keyword starts a new entry: anything but a comment after a msgstr does.
    auto startNew = [&]() { return hasStr ? finish() : true; };

    size_t at = 0;
    // The loop also runs when at equals the size, so a final line without a line feed is read. A
    // text that ends in a line feed yields one last empty line, which finishes the entry.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Only the carriage return of a CRLF line end is removed here; others are left to
        // TrimBlanks or to the string parser.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A NUL byte anywhere in a line fails the whole read, even inside a comment.
        if (line.find('\0') != std::string_view::npos) return fail("a NUL byte");
        const std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty()) {
            // A blank line ends the current entry, and the read fails here when that entry lacks a
            // msgid or a msgstr.
            if (!finish()) return false;
            if (end == text.size()) break;
            continue;
        }
        std::string why;
        if (trimmed.front() == '#') {
            // A comment after a msgstr belongs to the next entry, so the current one is finished
            // first, as when "#. note" directly follows a msgstr line.
            if (hasStr && !obsolete && !finish()) return false;
            if (StartsWith(trimmed, "#~")) {
                // Lines starting "#~" hold an obsolete entry. They are not parsed, and the flag
                // makes the entry be dropped when it ends.
                obsolete = true;
            } else if (StartsWith(trimmed, "#,")) {
                // Flags are separated by commas, so "#, fuzzy, c-format" sets Fuzzy; other flags
                // are ignored.
                std::string_view flags = trimmed.substr(2);
                while (!flags.empty()) {
                    const size_t comma = flags.find(',');
                    if (TrimBlanks(flags.substr(0, comma)) == "fuzzy") entry.Fuzzy = true;
                    if (comma == std::string_view::npos) break;
                    flags.remove_prefix(comma + 1);
                }
            } else if (StartsWith(trimmed, "#:")) {
                std::string_view words = trimmed.substr(2);
                // Each blank-separated word is one reference, so "#: a.cpp:10 b.cpp:20" gives two.
                while (!(words = TrimBlanks(words)).empty()) {
                    const size_t blank = words.find_first_of(Blanks);
                    entry.References.emplace_back(words.substr(0, blank));
                    if (blank == std::string_view::npos) break;
                    words.remove_prefix(blank);
                }
            } else if (StartsWith(trimmed, "#.")) {
                // Extracted comments are kept without the marker and the surrounding blanks. Other
                // comment kinds, such as "# " translator comments, are not kept.
                entry.Comments.emplace_back(TrimBlanks(trimmed.substr(2)));
            }
            if (end == text.size()) break;
            continue;
        }
        // After "#~", non-comment lines are skipped until the entry ends.
        if (obsolete) {
            if (end == text.size()) break;
            continue;
        }
        if (trimmed.front() == '"') {
            // A bare string continues the keyword named by last. Plural texts, and msgstr[n] for n
            // other than 0, are still parsed for errors, but into a throwaway string.
            std::string* target = nullptr;
            std::string ignored;
            switch (last) {
            case TPart::Context:
                target = &entry.Context;
                break;
            case TPart::Id:
                target = &entry.Id;
                break;
            case TPart::Str:
                target = &entry.Str;
                break;
            case TPart::Plural:
            case TPart::OtherStr:
                target = &ignored;
                break;
            case TPart::None:
                return fail("a string outside an entry");
            }
            if (!ParseQuoted(trimmed, *target, why)) return fail(why);
        } else if (StartsWith(trimmed, "msgctxt") && !StartsWith(trimmed, "msgctxt_")) {
            if (!startNew()) return false;
            if (entry.HasContext || hasId) return fail("msgctxt after msgid or a second msgctxt");
            entry.HasContext = true;
            last = TPart::Context;
            if (!ParseQuoted(trimmed.substr(7), entry.Context, why)) return fail(why);
        } else if (StartsWith(trimmed, "msgid_plural")) {
            if (!hasId || hasStr) return fail("msgid_plural out of place");
            std::string ignored;
            last = TPart::Plural;
            if (!ParseQuoted(trimmed.substr(12), ignored, why)) return fail(why);
        } else if (StartsWith(trimmed, "msgid")) {
            if (!startNew()) return false;
            if (hasId) return fail("a second msgid");
            hasId = true;
            // entry.Line records the line of the msgid, which the missing-msgstr error reports.
            entry.Line = lineNumber;
            last = TPart::Id;
            if (!ParseQuoted(trimmed.substr(5), entry.Id, why)) return fail(why);
        } else if (StartsWith(trimmed, "msgstr")) {
            if (!hasId) return fail("msgstr before msgid");
            std::string_view rest = trimmed.substr(6);
            bool first = true;
            // An index must be one to three digits. Only msgstr[0] fills Str, so msgstr[2] "x" is
            // checked and dropped, and so are its continuation lines.
            if (!rest.empty() && rest.front() == '[') {
                const size_t close = rest.find(']');
                if (close == std::string_view::npos) return fail("msgstr[ without ]");
                const std::string_view index = rest.substr(1, close - 1);
                if (index.empty() || index.size() > 3 ||
                    index.find_first_not_of("0123456789") != std::string_view::npos)
                    return fail("a malformed msgstr index");
                first = index == "0";
                rest.remove_prefix(close + 1);
            } else if (hasStr) {
                return fail("a second msgstr");
            }
            std::string ignored;
            std::string& target = first ? entry.Str : ignored;
            // A plain msgstr and a msgstr[0] both fill Str, so either one after the other counts
            // as a second msgstr.
            if (first && hasStr) return fail("a second msgstr");
            if (first) hasStr = true;
            last = first ? TPart::Str : TPart::OtherStr;
            if (!ParseQuoted(rest, target, why)) return fail(why);
        } else {
            return fail("expected msgctxt, msgid, msgstr, a string or a comment");
        }
        if (end == text.size()) break;
    }
    // The last entry needs no trailing blank line. Finishing here also reports an entry left
    // incomplete at the end.
    return finish();
}

} // namespace ruko::tool
