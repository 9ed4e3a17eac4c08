#include "words/markup.h"
#include "words/markupscan.h"

#include "base/numtext.h"
#include "base/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ruko {

using namespace markupscan;

namespace {

constexpr std::array<std::string_view, 5> AlignNames = {"LEFT", "RIGHT", "CENTER", "TOP", "BOTTOM"};

// A word of a tag runs to the first blank or "=" before `end`.
// Inline, as the words of a tag are short: a call would cost more than the scan.
[[gnu::always_inline]] inline size_t WordEnd(std::string_view text, size_t pos, size_t end, bool stopAtEqual)
{
    while (pos < end) {
        if (pos + 8 <= text.size()) {
            const uint64_t word = LoadWord(text.data() + pos);
            const uint64_t flags =
                BytesEqual(word, ' ') | (stopAtEqual ? BytesEqual(word, '=') : 0) | (word & Highs);
            if (flags == 0) {
                pos += 8;
                continue;
            }
            pos += FirstFlagged(flags);
            if (pos >= end) break;
        }
        const char c = text[pos];
        if (c == ' ' || (stopAtEqual && c == '=')) return pos;
        pos += pos + 1 < end && IsLeadByte(uint8_t(c)) ? 2 : 1;
    }
    return std::min(pos, end);
}

// The place of the quote closing a value that opened before `from`, or `end`; a backslash takes
// the next character along.
[[gnu::always_inline]] inline size_t QuoteEnd(std::string_view text, size_t from, size_t end, char quote)
{
    size_t close = from;
    while (close < end) {
        if (close + 8 <= text.size()) {
            const uint64_t word = LoadWord(text.data() + close);
            const uint64_t flags = BytesEqual(word, uint8_t(quote)) | BytesEqual(word, '\\') | (word & Highs);
            if (flags == 0) {
                close += 8;
                continue;
            }
            close += FirstFlagged(flags);
            if (close >= end) break;
        }
        if (text[close] == quote) return close;
        if (text[close] == '\\' && close + 1 < end) ++close;
        close += close + 1 < end && IsLeadByte(uint8_t(text[close])) ? 2 : 1;
    }
    return std::min(close, end);
}

// NameKey of the `size` (up to eight) bytes at `at`, reading eight: the bytes after the name are
// masked off.
uint64_t WordKey(const char* at, size_t size)
{
    const uint64_t word = LoadWord(at);
    return UpperKey(size < 8 ? word & ((uint64_t(1) << (8 * size)) - 1) : word);
}

} // namespace

int32_t TagCodeOfName(std::string_view name)
{
    return name.size() > 8 ? tcUnknown : CodeOfKey(NameKey(name), name.size());
}

namespace {

// One word of a tag and its value: places in the tag's text.
struct TWord
{
    size_t End = 0, ValueAt = 0, ValueEnd = 0, Next = 0; // Next: past the value
    bool HasValue = false;
};

// Reads the word at `pos` (not a blank) and its value when "=" gives one, up to `end`.
[[gnu::always_inline]] inline TWord ReadWord(std::string_view text, size_t pos, size_t end)
{
    TWord word;
    word.End = pos = WordEnd(text, pos, end, true);
    if (pos < end && text[pos] == '=') {
        ++pos;
        // "NAME=" closing the tag is a value-less attribute; "=" before a blank gives "".
        if (pos < end) {
            word.HasValue = true;
            const char quote = text[pos];
            if (quote == '"' || quote == '\'') {
                // An escaped quote belongs to the value (it is unescaped where used).
                const size_t close = QuoteEnd(text, pos + 1, end, quote);
                word.ValueAt = pos + 1;
                word.ValueEnd = close < end ? close : WordEnd(text, pos + 1, end, false);
                pos = close < end ? close + 1 : word.ValueEnd;
            } else {
                word.ValueAt = pos;
                word.ValueEnd = pos = WordEnd(text, pos, end, false);
            }
        }
    }
    word.Next = pos;
    return word;
}

} // namespace

void TTag::Parse(std::string_view token)
{
    if (copy_.size() < token.size() + 8) copy_.resize(token.size() + 8);
    std::copy(token.begin(), token.end(), copy_.begin());
    token_ = token;
    copied_ = true;
    itemsRead_ = false;
    itemsAt_ = itemsEnd_ = 0;
    const std::string_view text = Text();
    const bool isTag = text.size() > 1 && text.front() == '<' && text.back() == '>' && !IsCommentToken(text);
    if (!isTag) {
        shape_ = TShape::Text;
        code_ = text.size() >= 3 && text.front() == '<' && text.back() == '>' ? tcUnknown : tcText;
        return;
    }
    if (text.size() >= 3 && text.size() <= 10) {
        // A bare name of up to eight bytes, the most usual tag: its bytes read once, as one word.
        const size_t size = text.size() - 2;
        const uint64_t mask = size < 8 ? (uint64_t(1) << (8 * size)) - 1 : ~uint64_t(0);
        const uint64_t word = LoadWord(text.data() + 1) & mask;
        if (((BytesBelow(word, ' ' + 1) | BytesEqual(word, '=') | word) & Highs & mask) == 0) {
            nameAt_ = 1;
            nameSize_ = size;
            code_ = CodeOfKey(UpperKey(word), size);
            shape_ = TShape::Tag;
            return;
        }
    }
    size_t pos = 1, end = text.size() - 1;
    while (pos < end && uint8_t(text[pos]) <= ' ')
        ++pos;
    while (end > pos && uint8_t(text[end - 1]) <= ' ')
        --end;
    if (pos >= end) {
        shape_ = TShape::Blank; // brackets around blanks only
        code_ = tcText;
        return;
    }
    const TWord name = ReadWord(text, pos, end);
    // The name runs to the first line end of "NAME\rVALUE".
    nameAt_ = pos;
    nameSize_ = size_t(std::find(text.begin() + pos, text.begin() + name.End, '\r') - text.begin()) - pos;
    code_ = nameSize_ > 8 ? tcUnknown : CodeOfKey(WordKey(copy_.data() + pos, nameSize_), nameSize_);
    shape_ = TShape::Tag;
    itemsAt_ = name.Next;
    itemsEnd_ = end;
}

const std::vector<TTag::TItem>& TTag::ReadItems() const
{
    if (itemsRead_) return items_;
    itemsRead_ = true;
    items_.clear();
    const std::string_view text = Text();
    size_t pos = itemsAt_, end = itemsEnd_;
    if (!copied_) {
        // Handed: the words run from the name to the ">", blanks and line ends trimmed.
        if (!handed_.Words) return items_;
        pos = 1 + size_t(handed_.NameSize);
        end = text.size() - 1;
        while (end > pos && uint8_t(text[end - 1]) <= ' ')
            --end;
    }
    while (pos < end) {
        while (pos < end && text[pos] == ' ')
            ++pos;
        if (pos >= end) break;
        const TWord word = ReadWord(text, pos, end);
        // Built in place: a copy through the stack stalls on mixed-width moves.
        if (word.End > pos) {
            const size_t size = word.End - pos;
            size_t keySize = 0; // names are short: a plain loop beats a call
            while (keySize < size && text[pos + keySize] != '\r')
                ++keySize;
            const uint64_t key = keySize > 8              ? 0
                                 : pos + 8 <= text.size() ? WordKey(text.data() + pos, keySize)
                                                          : NameKey(text.substr(pos, keySize));
            items_.emplace_back(
                TItem{pos, size, word.ValueAt, word.ValueEnd - word.ValueAt, keySize, key, word.HasValue});
        }
        pos = word.Next;
    }
    return items_;
}

std::string TTag::Name() const
{
    switch (copied_ ? shape_ : handed_.Code == tcText ? TShape::Text : TShape::Tag) {
    case TShape::Text:
        return std::string(Text());
    case TShape::Blank:
        return "<>";
    case TShape::Tag:
        break;
    }
    return copied_ ? "<" + std::string(Text().substr(nameAt_, nameSize_)) + ">"
                   : "<" + std::string(Text().substr(1, handed_.NameSize)) + ">";
}

std::vector<std::string> TTag::Items() const
{
    std::vector<std::string> items;
    for (const TItem& item : ReadItems()) {
        items.emplace_back(Word(item));
        if (item.HasValue) items.back().append(1, '\r').append(Text().substr(item.ValueAt, item.ValueSize));
    }
    return items;
}

const TTag::TItem* TTag::FindKey(uint64_t key, size_t size) const
{
    for (const TItem& item : ReadItems())
        if (item.Key == key && item.KeySize == size) return &item;
    return nullptr;
}

const TTag::TItem* TTag::Find(std::string_view attribute) const
{
    if (attribute.size() <= 8 &&
        std::all_of(attribute.begin(), attribute.end(), [](char c) { return uint8_t(c) < 0x80; }))
        return FindKey(NameKey(attribute), attribute.size());
    for (const TItem& item : ReadItems())
        if (item.KeySize == attribute.size() && SameText(Text().substr(item.At, item.KeySize), attribute))
            return &item;
    return nullptr;
}

bool TTag::Has(std::string_view attribute) const
{
    return Find(attribute) != nullptr;
}

std::optional<std::string_view> TTag::ValueOf(const TItem* item, std::string& scratch) const
{
    if (!item) return std::nullopt;
    const std::string_view value = ValueText(*item);
    // What follows the first line end of "NAME\rVALUE": a word holding one keeps its rest.
    const std::string_view word = Word(*item);
    if (item->KeySize == word.size()) return value;
    scratch.assign(word.substr(item->KeySize + 1));
    if (item->HasValue) scratch.append(1, '\r').append(value);
    return std::string_view(scratch);
}

std::string TTag::Value(std::string_view attribute, std::string_view fallback) const
{
    std::string scratch;
    const std::optional<std::string_view> value = ValueOf(Find(attribute), scratch);
    return std::string(value ? *value : fallback);
}

int32_t ParseMarkupColor(std::string_view value, int32_t fallback)
{
    if (value.empty() || value[0] != '#') return fallback;
    const std::string_view digits = value.substr(1, 6);
    if (digits.empty()) return fallback;
    uint32_t rgb = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return fallback;
        rgb = rgb << 4 | uint32_t(digit);
    }
    return int32_t((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}

std::string UnescapeMarkupValue(std::string_view value)
{
    // Without a backslash nothing changes.
    if (value.find('\\') == std::string_view::npos) return std::string(value);
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        const size_t length = CharLength(value, i);
        if (length == 1 && value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == '"' || next == '\\') {
                out += next;
                i += 2;
                continue;
            }
            if (next == 'n') {
                out += "\r\n";
                i += 2;
                continue;
            }
        }
        out.append(value.substr(i, length));
        i += length;
    }
    return out;
}

uint8_t ParseAlignName(std::string_view name, uint8_t low, uint8_t high, uint8_t fallback)
{
    for (uint8_t code = low; code <= high && code <= AlignNames.size(); ++code)
        if (SameText(name, AlignNames[code - 1])) return code;
    return fallback;
}

void TTagValList::PushFont(const TTag& tag)
{
    std::string scratch; // each value is read before the next lookup
    auto integer = [&](TAttributeName name, int32_t current) {
        const std::optional<std::string_view> value = tag.Lookup(name, scratch);
        return value ? StrToIntDef(*value, current) : current;
    };
    // An absent colour reads as "", which keeps the current one as a bad one does.
    auto colour = [&](TAttributeName name, int32_t current) {
        return ParseMarkupColor(tag.Lookup(name, scratch).value_or(std::string_view()), current);
    };
    // Outline widths: 1 when written without a number, never negative, capped.
    auto width = [&](TAttributeName name, int32_t current) {
        const std::optional<std::string_view> value = tag.Lookup(name, scratch);
        return value ? std::clamp(StrToIntDef(*value, 1), 0, MaxOutline) : current;
    };
    int32_t size = integer("SIZE", SizeStack.Top());
    SizeStack.Push(size <= 0 ? 0 : std::min(size, MaxGlyphSize));
    ColorStack.Push(colour("COLOR", ColorStack.Top()));
    BorderColorStack.Push(colour("BCOLOR", BorderColorStack.Top()));
    ShadowColorStack.Push(colour("SCOLOR", ShadowColorStack.Top()));
    const std::optional<std::string_view> name = tag.Lookup("NAME", scratch);
    FontStack.Push(name ? std::string(*name) : FontStack.Top());
    BorderStack.Push(width("BORDER", BorderStack.Top()));
    ShadowStack.Push(width("SHADOW", ShadowStack.Top()));
}

void TTagValList::PopFont()
{
    SizeStack.Pop();
    ColorStack.Pop();
    BorderColorStack.Pop();
    ShadowColorStack.Pop();
    FontStack.Pop();
    BorderStack.Pop();
    ShadowStack.Pop();
}

} // namespace ruko
