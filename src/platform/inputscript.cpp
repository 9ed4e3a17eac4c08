/*
 * Turns the text of a headless input script into a list of timed events, and splits committed text
 * into pieces small enough for one event. ParseInputScript reads the text line by line, cuts
 * comments with CommentStart and trailing blanks, splits the rest with Words and chooses the event
 * by its second word. Quoted texts go through ReadQuoted, which decodes escapes and writes code
 * points with AppendUtf8. The first bad line throws EInputScript through Fail, with the line made
 * printable by Shown. The finished list is stably sorted by time; LoadInputScript only reads a
 * host file and hands it on.
 */
#include "platform/inputscript.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/fileio.h"
#include "base/text.h"

namespace ruko {
namespace {

// Splits on spaces and tabs only, so runs of blanks give no empty words: "  12\tmove 3" gives
// "12", "move", "3".
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
            ++pos;
        if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    return words;
}

// The whole word must be a decimal number inside [low, high]; "12x" fails because from_chars stops
// before the end, and "+5" fails because from_chars takes no '+'.
bool ToInt(std::string_view word, int64_t low, int64_t high, int64_t& value)
{
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size() && value >= low && value <= high;
}

// The offending line as it can be shown on one terminal line: bytes outside printable ASCII
// escaped, long lines cut.
std::string Shown(std::string_view line)
{
    constexpr size_t MaxShown = 60;
    std::string out;
    // At most 60 bytes are shown, and each byte outside printable ASCII becomes four characters,
    // so a tab is shown as "\x09".
    for (size_t i = 0; i < line.size() && i < MaxShown; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (line.size() > MaxShown) out += "...";
    return out;
}

[[noreturn]] void Fail(int lineNumber, std::string_view line, const char* why)
{
    throw EInputScript{"input script line " + std::to_string(lineNumber) + ": " + why + ": " + Shown(line)};
}

// Where a comment starts: the first '#' outside a quoted text.
size_t CommentStart(std::string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // Inside quotes a backslash skips the next byte, so an escaped quote does not end the text
        // and a '#' inside quotes stays part of it.
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && line[i] == '#') {
            return i;
        }
    }
    return std::string_view::npos;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Encodes one code point as UTF-8 by its range; U+00E9, for example, becomes 0xC3 0xA9 (0xC0 |
    // 0xE9 >> 6, then 0x80 | 0x29).
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A quoted text starting at line[pos] ('"'); pos ends after the closing quote. Nullopt-like
// failure: returns false with `why` set.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& text, const char*& why)
{
    // Each failure sets `why` and yields false through the comma operator.
    if (pos >= line.size() || line[pos] != '"') return why = "expected a quoted text", false;
    ++pos;
    text.clear();
    while (pos < line.size() && line[pos] != '"') {
        if (line[pos] != '\\') {
            // Unescaped bytes are copied one whole UTF-8 character at a time, and a length of 0
            // marks invalid UTF-8.
            const size_t length = Utf8ScalarLength(line, pos);
            if (length == 0) return why = "bad UTF-8", false;
            text.append(line.substr(pos, length));
            pos += length;
            continue;
        }
        // A backslash at the end of the line leaves the loop with pos at the end, which is then
        // reported as unterminated.
        if (++pos >= line.size()) break;
        const char c = line[pos++];
        if (c == '"' || c == '\\') {
            text += c;
        } else if (c == 'n') {
            text += '\n';
        } else if (c == 't') {
            text += '\t';
        } else if (c == 'u' && pos < line.size() && line[pos] == '{') {
            const size_t close = line.find('}', pos);
            if (close == std::string_view::npos || close == pos + 1 || close - pos > 7)
                return why = "bad \\u{HEX} escape", false;
            uint32_t value = 0;
            auto [end, ec] = std::from_chars(line.data() + pos + 1, line.data() + close, value, 16);
            // Zero, surrogates and values past 0x10FFFF are refused, so AppendUtf8 only gets code
            // points it can encode.
            if (ec != std::errc() || end != line.data() + close || value > 0x10FFFF ||
                (value >= 0xD800 && value <= 0xDFFF) || value == 0)
                return why = "bad \\u{HEX} escape", false;
            AppendUtf8(text, value);
            pos = close + 1;
        } else {
            return why = "bad escape", false;
        }
    }
    if (pos >= line.size()) return why = "unterminated quoted text", false;
    ++pos;
    return true;
}

} // namespace

TInputScript ParseInputScript(std::string_view text)
{
    TInputScript script;
    int lineNumber = 0;
    size_t pos = 0;
    // The `<=` also reads the last line when it has no newline; text that ends in '\n' gives one
    // extra empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // The comment is cut before trailing blanks and '\r' are trimmed, so CRLF lines and blanks
        // before a '#' leave no words behind.
        if (size_t hash = CommentStart(line); hash != std::string_view::npos) line = line.substr(0, hash);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        auto words = Words(line);
        if (words.empty()) continue;
        if (words.size() < 2) Fail(lineNumber, line, "expected '<ms> <event> ...'");

        TScriptEvent event;
        // The time is held in 64 bits but limited to 0..INT32_MAX.
        if (!ToInt(words[0], 0, INT32_MAX, event.Time)) Fail(lineNumber, line, "bad time");
        std::string_view what = words[1];
        size_t argCount = words.size() - 2;
        // Each event takes an exact argument count, so a missing or extra word fails before
        // words[2] or words[3] is read.
        auto need = [&](size_t n) {
            if (argCount != n) Fail(lineNumber, line, "wrong number of arguments");
        };
        auto coord = [&](std::string_view word) {
            int64_t v;
            if (!ToInt(word, -100000, 100000, v)) Fail(lineNumber, line, "bad coordinate");
            return static_cast<int>(v);
        };
        // Fail never returns, so the lambda needs no return after it.
        auto button = [&](std::string_view word) {
            if (word == "left") return TScriptButton::Left;
            if (word == "right") return TScriptButton::Right;
            if (word == "middle") return TScriptButton::Middle;
            Fail(lineNumber, line, "expected left, right or middle");
        };
        if (what == "text" || what == "compose" || what == "clipboard") {
            // The quoted text starts after the event word; words after it are the numbers.
            size_t pos = static_cast<size_t>(what.data() - line.data()) + what.size();
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            const char* why = nullptr;
            if (!ReadQuoted(line, pos, event.Text, why)) Fail(lineNumber, line, why);
            auto rest = Words(line.substr(pos));
            // A quoted text glued to the next word, as in "\"a\"b", is refused.
            if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
                Fail(lineNumber, line, "expected a blank after the quoted text");
            if (what == "compose") {
                // The cursor is required and the length optional, from -1 up; without it Length
                // keeps its default of -1.
                if (rest.empty() || rest.size() > 2) Fail(lineNumber, line, "expected CURSOR [LENGTH]");
                int64_t v;
                if (!ToInt(rest[0], 0, INT32_MAX, v)) Fail(lineNumber, line, "bad cursor");
                event.Start = static_cast<int>(v);
                if (rest.size() == 2) {
                    if (!ToInt(rest[1], -1, INT32_MAX, v)) Fail(lineNumber, line, "bad length");
                    event.Length = static_cast<int>(v);
                }
                event.Action = TScriptAction::Compose;
            } else {
                if (!rest.empty()) Fail(lineNumber, line, "wrong number of arguments");
                event.Action = what == "text" ? TScriptAction::Text : TScriptAction::Clipboard;
            }
            script.push_back(event);
            continue;
        }
        if (what == "move" || what == "click") {
            // "move" and "click" take two coordinates, each limited to ±100000.
            need(2);
            event.Action = TScriptAction::Move;
            event.X = coord(words[2]);
            event.Y = coord(words[3]);
            script.push_back(event);
            // "100 click 5 6" gives a move and a press at 100 and a release at 115; the button
            // stays the default, Left.
            if (what == "click") {
                event.Action = TScriptAction::Press;
                script.push_back(event);
                event.Action = TScriptAction::Release;
                event.Time += VirtualFrameMs;
                script.push_back(event);
            }
            continue;
        }
        if (what == "press" || what == "release") {
            need(1);
            event.Action = what == "press" ? TScriptAction::Press : TScriptAction::Release;
            event.Button = button(words[2]);
        } else if (what == "keydown" || what == "keyup") {
            need(1);
            int64_t key;
            if (!ToInt(words[2], 0, 255, key)) Fail(lineNumber, line, "virtual-key number must be 0..255");
            event.Action = what == "keydown" ? TScriptAction::KeyDown : TScriptAction::KeyUp;
            event.Key = static_cast<int>(key);
        } else if (what == "wheel") {
            need(1);
            if (words[2] == "up")
                event.Action = TScriptAction::WheelUp;
            else if (words[2] == "down")
                event.Action = TScriptAction::WheelDown;
            else
                Fail(lineNumber, line, "expected up or down");
        } else if (what == "exit") {
            need(0);
            event.Action = TScriptAction::ExitButton;
        } else if (what == "choose") {
            if (argCount == 0) Fail(lineNumber, line, "expected a path or cancel");
            event.Action = TScriptAction::Choose;
            // The path is the rest of the line, blanks and all.
            std::string_view rest = line.substr(static_cast<size_t>(words[2].data() - line.data()));
            if (rest != "cancel") event.Path = std::string(rest);
        } else if (what == "answer") {
            need(1);
            event.Action = TScriptAction::Answer;
            if (words[2] == "yes")
                event.Answer = TScriptAnswer::Yes;
            else if (words[2] == "no")
                event.Answer = TScriptAnswer::No;
            else if (words[2] == "ok")
                event.Answer = TScriptAnswer::Ok;
            else if (words[2] == "cancel")
                event.Answer = TScriptAnswer::Cancel;
            else
                Fail(lineNumber, line, "expected yes, no, ok or cancel");
        } else {
            Fail(lineNumber, line, "unknown event");
        }
        // Every event other than text, compose, clipboard, move and click is added here, once.
        script.push_back(event);
    }
    // A click's release may fall after later lines' events; keep equal times in written order.
    std::stable_sort(script.begin(), script.end(),
                     [](const TScriptEvent& a, const TScriptEvent& b) { return a.Time < b.Time; });
    return script;
}

// Fills each piece greedily: eleven three-byte characters (33 bytes) become a piece of 30 bytes
// and one of 3, since a 31-byte limit leaves no room for an eleventh character in the first piece.
std::vector<std::string> TextPieces(std::string_view utf8)
{
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t end = pos;
        while (end < utf8.size()) {
            // A byte that is not valid UTF-8 counts as length 1, so the loop always advances;
            // empty input gives no pieces.
            const size_t length = std::max<size_t>(Utf8ScalarLength(utf8, end), 1);
            if (end + length - pos > TextPieceBytes) break;
            end += length;
        }
        pieces.emplace_back(utf8.substr(pos, end - pos));
        pos = end;
    }
    return pieces;
}

TInputScript LoadInputScript(const std::string& hostPath)
{
    std::string text;
    // Only a failed read is reported here; a parse error comes from ParseInputScript unchanged.
    if (!ReadHostFile(hostPath, text)) throw EInputScript{"cannot read input script " + hostPath};
    return ParseInputScript(text);
}

} // namespace ruko
