/*
 * Reads and writes the tools' line form: SplitTextFormLine cuts a line into words, TTextFormLine
 * checks numbers and raises ETextForm naming the file and line, and UnquoteTextForm and
 * QuoteTextForm carry CP932 text through quoted UTF-8 words with escapes.
 */
#include "base/textform.h"

#include "base/numtext.h"
#include "base/text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace ruko {

void TTextFormLine::Fail(const std::string& what) const
{
    throw ETextForm{source_ + ":" + std::to_string(line_) + ": " + what};
}

int64_t TTextFormLine::Number(const std::string& word, int64_t low, int64_t high) const
{
    const std::optional<int64_t> parsed = ParseWholeNumber(word);
    if (!parsed) Fail("'" + word + "' is not a whole number");
    const int64_t v = *parsed;
    if (v < low || v > high)
        Fail("'" + word + "' is outside " + std::to_string(low) + ".." + std::to_string(high));
    return v;
}

double TTextFormLine::Real(const std::string& word) const
{
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // strtod stops at once on an empty word yet leaves *end at the terminating zero, so emptiness
    // needs its own check; any byte left after the number fails.
    if (word.empty() || *end) Fail("'" + word + "' is not a number");
    return v;
}

std::vector<std::string> SplitTextFormLine(const std::string& line, const TTextFormLine& at)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        size_t start = i;
        if (line[i] == '"') {
            ++i;
            // A backslash skips the byte after it, so \" does not end the text; a backslash just
            // before the end steps past it and the quote counts as unclosed.
            while (i < line.size() && line[i] != '"')
                i += line[i] == '\\' ? 2 : 1;
            if (i >= line.size()) at.Fail("the text has no closing quote");
            // The closing quote ends the word even with no blank after it, so "a"b gives the
            // quoted word "a" and the word b.
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
        }
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string UnquoteTextForm(const std::string& word, const TTextFormLine& at)
{
    if (word.size() < 2 || word.front() != '"' || word.back() != '"') at.Fail("a quoted text is expected");
    std::string out, pending; // pending: UTF-8 still to convert
    // pending holds UTF-8 up to the next \x escape; it is converted before a raw byte is appended,
    // so the output keeps the written order.
    auto flush = [&] {
        std::string converted;
        if (!TryUtf8ToCp932(pending, converted)) at.Fail("the text has no CP932 form");
        out += converted;
        pending.clear();
    };
    for (size_t i = 1; i + 1 < word.size(); ++i) {
        char c = word[i];
        if (c != '\\') {
            pending += c;
            continue;
        }
        // The escaped byte must lie before the closing quote.
        if (++i + 1 > word.size() - 1) at.Fail("a lone backslash ends the text");
        switch (word[i]) {
        case 'n':
            pending += '\n';
            break;
        case 'r':
            pending += '\r';
            break;
        case 't':
            pending += '\t';
            break;
        case 'x': {
            // Both hex digits must lie before the closing quote.
            if (i + 3 > word.size() - 1) at.Fail("\\x needs two hex digits");
            unsigned value = 0;
            auto [end, error] = std::from_chars(word.data() + i + 1, word.data() + i + 3, value, 16);
            if (error != std::errc() || end != word.data() + i + 3) at.Fail("\\x needs two hex digits");
            flush();
            // Two hex digits keep the value within one byte, which goes out as it is, not
            // converted from UTF-8.
            out += char(value);
            i += 2;
            break;
        }
        default:
            pending += word[i];
        }
    }
    flush();
    return out;
}

std::string QuoteTextForm(const std::string& cp932)
{
    std::string utf8;
    const bool clean = TryCp932ToUtf8(cp932, utf8);
    // When every byte has a Unicode form the word is written in UTF-8; otherwise the raw CP932
    // bytes are kept and each byte from 0x80 up goes out as \xHH, which UnquoteTextForm appends
    // unconverted.
    const std::string& body = clean ? utf8 : cp932;
    std::string out = "\"";
    for (unsigned char c : body) {
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F || (!clean && c >= 0x80)) {
            char hex[8];
            // "\xHH" is four characters plus the terminator, within the eight bytes of hex.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += char(c);
    }
    return out + "\"";
}

} // namespace ruko
