#include "words/markup.h"

#include "base/numtext.h"
#include "base/text.h"

#include <algorithm>
#include <array>

namespace ruko {

namespace {

// Markup keywords are ASCII: folding single bytes is enough, and a lead byte never equals one.
char UpperAsciiByte(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperAsciiByte(text[i]) != prefix[i]) return false;
    return true;
}

// A token being built: a slice of the source while it is one, else bytes of its own. Most tokens
// are slices, so they cost no copy.
class TTokenText
{
  public:
    explicit TTokenText(std::string_view source) : src_(source) {}

    // The source's n bytes at `at`.
    void AppendSource(size_t at, size_t n)
    {
        if (!owned_) {
            if (start_ == end_) {
                start_ = at;
                end_ = at + n;
                return;
            }
            if (at == end_) {
                end_ += n;
                return;
            }
            Own();
        }
        text_.append(src_.substr(at, n));
    }
    // Bytes the source does not hold at that place (blanks for line ends, an escaped character).
    void Append(size_t count, char c)
    {
        if (!owned_) Own();
        text_.append(count, c);
    }
    void Clear()
    {
        start_ = end_ = 0;
        owned_ = false;
        text_.clear();
    }
    bool Empty() const { return owned_ ? text_.empty() : start_ == end_; }
    bool Owned() const { return owned_; }
    std::string_view View() const
    {
        return owned_ ? std::string_view(text_) : src_.substr(start_, end_ - start_);
    }
    // The last byte is a whole single-byte character only when no lead byte owns it; a blank is
    // never a trail byte, so this needs no walk.
    bool EndsWithBlank() const
    {
        const std::string_view v = View();
        return !v.empty() && v.back() == ' ';
    }

  private:
    void Own()
    {
        text_.assign(src_.substr(start_, end_ - start_));
        owned_ = true;
    }

    std::string_view src_;
    size_t start_ = 0, end_ = 0;
    bool owned_ = false;
    std::string text_;
};

} // namespace

class TMarkupTokenizer
{
    static constexpr std::string_view Openers[] = {"<!--", "<SCRIPT", "<STYLE"};
    static constexpr std::string_view Closers[] = {"-->", "</SCRIPT>", "</STYLE>"};

  public:
    explicit TMarkupTokenizer(std::string_view source) : src_(source), token_(source), comment_(source)
    {
        // Room for a token every eight bytes or so: growing copies the list and touches new pages.
        out_.Tokens.reserve(source.size() / 8 + 16);
    }

    TMarkupTokens Run()
    {
        size_t i = 0;
        while (i < src_.size()) {
            const size_t length = Length(i);
            if (commentDepth_ > 0)
                i = InComment(i, length);
            else
                i = Outside(i, length);
        }
        if (commentDepth_ > 0)
            AddComment();
        else
            Add();
        // Tokens of their own point into their bytes once these stop growing.
        for (const TOwned& owned : owned_)
            out_.Tokens[owned.Index] =
                std::string_view(out_.own_.data() + owned.At, out_.Tokens[owned.Index].size());
        return std::move(out_);
    }

  private:
    // A token of its own: its place in the list and in the bytes.
    struct TOwned
    {
        size_t Index, At;
    };

    std::string_view src_;
    TMarkupTokens out_;
    std::vector<TOwned> owned_;
    TTokenText token_;
    TTokenText comment_;
    int32_t tagDepth_ = 0;
    int32_t commentDepth_ = 0;
    bool quote_ = false;
    bool pre_ = false;
    bool textArea_ = false;

    bool InRegion() const { return pre_ || textArea_; }

    size_t Length(size_t i) const { return i + 1 < src_.size() && IsLeadByte(uint8_t(src_[i])) ? 2 : 1; }

    void Push(std::string_view text, bool fromSource)
    {
        if (fromSource) {
            out_.Tokens.push_back(text);
            return;
        }
        std::vector<char>& bytes = out_.own_;
        owned_.push_back({out_.Tokens.size(), bytes.size()});
        out_.Tokens.emplace_back(nullptr, 0);
        bytes.insert(bytes.end(), text.begin(), text.end());
        out_.Tokens.back() = std::string_view(bytes.data() + owned_.back().At, text.size());
    }

    void Push(const TTokenText& text)
    {
        if (!text.Empty()) Push(text.View(), !text.Owned());
    }

    // Drops the last token when it is "<BR>".
    void DropLastBreak()
    {
        if (out_.Tokens.empty()) return;
        const size_t last = out_.Tokens.size() - 1;
        const bool own = !owned_.empty() && owned_.back().Index == last;
        const std::string_view text =
            own ? std::string_view(out_.own_.data() + owned_.back().At, out_.Tokens[last].size())
                : out_.Tokens[last];
        if (text != "<BR>") return;
        if (own) {
            out_.own_.resize(owned_.back().At);
            owned_.pop_back();
        }
        out_.Tokens.pop_back();
    }

    void Add()
    {
        Push(token_);
        token_.Clear();
    }

    void AddComment()
    {
        Push(comment_);
        comment_.Clear();
    }

    size_t Match(size_t i, std::string_view what) const
    {
        return StartsWithText(src_.substr(i), what) ? what.size() : 0;
    }

    size_t InComment(size_t i, size_t length)
    {
        if (src_[i] == '-' || src_[i] == '<')
            for (std::string_view closer : Closers) {
                if (const size_t n = Match(i, closer)) {
                    comment_.AppendSource(i, n);
                    if (--commentDepth_ == 0) AddComment();
                    return i + n;
                }
            }
        comment_.AppendSource(i, length);
        if (src_[i] == '\r') comment_.Append(1, '\n');
        return i + length;
    }

    static bool IsOrdinary(char c)
    {
        switch (c) {
        case '<':
        case '>':
        case '"':
        case '\\':
        case '\r':
        case '\t':
        case '\x14':
        case ' ':
            return false;
        default:
            return true;
        }
    }

    // Byte classes: a lead byte, a byte with a meaning outside quotes, and inside them.
    static constexpr uint8_t Lead = 1, Special = 2, QuotedSpecial = 4;
    static constexpr std::array<uint8_t, 256> ByteClasses = [] {
        std::array<uint8_t, 256> classes{};
        for (int b = 0; b < 256; ++b)
            classes[size_t(b)] = IsLeadByte(uint8_t(b)) ? Lead : 0;
        for (char c : std::string_view("<>\"\\\r\t\x14 "))
            classes[uint8_t(c)] |= Special;
        for (char c : std::string_view("\"\\\r\n\t"))
            classes[uint8_t(c)] |= QuotedSpecial;
        return classes;
    }();

    // The end of the run of characters from `from` without a byte of class `stop`; a lead byte
    // takes its trail byte along, whatever it is. With `blanks`, a blank after a character of the
    // run joins it too: it is never collapsed there (a trail byte is never a blank).
    size_t RunEnd(size_t from, uint8_t stop, bool blanks) const
    {
        size_t end = from;
        const size_t size = src_.size();
        while (end < size) {
            const char c = src_[end];
            const uint8_t k = ByteClasses[uint8_t(c)];
            if (k & stop) {
                if (!(blanks && c == ' ' && end > from && src_[end - 1] != ' ')) break;
                ++end;
                continue;
            }
            end += (k & Lead) && end + 1 < size ? 2 : 1;
        }
        return end;
    }

    size_t Outside(size_t i, size_t length)
    {
        const char c = src_[i];
        if (!quote_ && (length == 2 || IsOrdinary(c))) {
            // A run of plain characters goes in at once.
            const size_t end = RunEnd(i, Special, true);
            token_.AppendSource(i, end - i);
            return end;
        }
        if (quote_ && c != '\r' && c != '\n' && c != '\t') {
            if (length == 2) {
                token_.AppendSource(i, 2);
                return i + 2;
            }
            if (c != '"' && c != '\\') {
                // A run of quoted characters goes in at once.
                const size_t end = RunEnd(i + 1, QuotedSpecial, false);
                token_.AppendSource(i, end - i);
                return end;
            }
            token_.AppendSource(i, 1);
            if (c == '"') {
                quote_ = false;
            } else if (c == '\\' && i + 1 < src_.size()) {
                // An escaped quote stays in the value and does not end it.
                const size_t next = Length(i + 1);
                token_.AppendSource(i + 1, next);
                return i + 1 + next;
            }
            return i + 1;
        }
        if (c == '<') {
            for (std::string_view opener : Openers) {
                if (const size_t n = Match(i, opener)) {
                    Add();
                    tagDepth_ = 0;
                    commentDepth_ = 1;
                    comment_.Clear();
                    comment_.AppendSource(i, n);
                    return i + n;
                }
            }
        }
        switch (c) {
        case '"':
            quote_ = true;
            token_.AppendSource(i, 1);
            return i + 1;
        case '<':
            if (tagDepth_ == 0) Add();
            ++tagDepth_;
            token_.AppendSource(i, 1);
            return i + 1;
        case '>':
            if (tagDepth_ == 0) break;
            token_.AppendSource(i, 1);
            if (--tagDepth_ == 0) return EndTag(i + 1);
            return i + 1;
        case '\\':
            return Escape(i);
        case '\r':
            if (tagDepth_ == 0 && InRegion()) {
                Add();
                if (pre_) Push("<BR>", false);
            } else if (!token_.Empty() && !(i > 0 && src_[i - 1] == ' ')) {
                AppendBlank(std::string_view::npos);
            }
            return i + 1;
        case '\x14':
            if (InRegion() || !token_.EndsWithBlank()) token_.Append(1, ' ');
            return i + 1;
        case '\t':
            if (InRegion()) token_.Append(8, ' ');
            return i + 1;
        case ' ':
            AppendBlank(i);
            return i + 1;
        default:
            break;
        }
        token_.AppendSource(i, 1);
        return i + 1;
    }

    // A blank, the source's own at `at` when it has one there.
    void AppendBlank(size_t at)
    {
        if (InRegion() || !token_.EndsWithBlank()) {
            if (at != std::string_view::npos)
                token_.AppendSource(at, 1);
            else
                token_.Append(1, ' ');
        }
    }

    size_t Escape(size_t i)
    {
        // A backslash at the end, or before a double-byte character, is itself.
        if (i + 1 < src_.size()) {
            const char next = src_[i + 1];
            if (std::string_view("\"%<>\\{}").find(next) != std::string_view::npos && next != '\0') {
                token_.AppendSource(i + 1, 1);
                if ((next == '<' || next == '>') && tagDepth_ == 0) Add();
                return i + 2;
            }
        }
        token_.AppendSource(i, 1);
        return i + 1;
    }

    size_t EndTag(size_t next)
    {
        const std::string_view tag = token_.View();
        // Only tags beginning with "P", "T" or "/" can open or close a region.
        const char second = tag.size() > 1 ? UpperAsciiByte(tag[1]) : '\0';
        const bool maybe = second == 'P' || second == 'T' || second == '/';
        const bool closesPre = maybe && StartsWithText(tag, "</PRE");
        const bool closesTextArea = maybe && StartsWithText(tag, "</TEXTAREA");
        const bool startsPre = maybe && StartsWithText(tag, "<PRE");
        const bool startsTextArea = maybe && StartsWithText(tag, "<TEXTAREA");
        if (closesPre || closesTextArea) {
            (closesPre ? pre_ : textArea_) = false;
            DropLastBreak();
            Add();
            return next;
        }
        Add();
        const bool opensPre = !textArea_ && startsPre;
        const bool opensTextArea = !pre_ && startsTextArea;
        if (opensPre || opensTextArea) {
            (opensPre ? pre_ : textArea_) = true;
            if (next < src_.size() && src_[next] == '\r') ++next;
        }
        return next;
    }
};

namespace {

constexpr std::array<std::string_view, 28> TagNames = {
    "A",  "/A",    "B",     "/B",    "FONT",  "/FONT", "I",   "/I",       "S",      "/S",
    "U",  "/U",    "NOBR",  "/NOBR", "RUBY",  "/RUBY", "DIV", "/DIV",     "INDENT", "UNDENT",
    "BR", "CLEAR", "EVENT", "WAIT",  "/WAIT", "VAR",   "IMG", "HISTCHAR",
};

constexpr std::array<std::string_view, 5> AlignNames = {"LEFT", "RIGHT", "CENTER", "TOP", "BOTTOM"};

// A word of a tag runs to the first blank or "=".
size_t WordEnd(std::string_view text, size_t pos, bool stopAtEqual)
{
    while (pos < text.size() && text[pos] != ' ' && !(stopAtEqual && text[pos] == '='))
        pos += pos + 1 < text.size() && IsLeadByte(uint8_t(text[pos])) ? 2 : 1;
    return pos;
}

} // namespace

TMarkupTokens SplitMarkup(std::string_view source)
{
    return TMarkupTokenizer(source).Run();
}

std::vector<std::string> TokenizeMarkup(std::string_view source)
{
    const TMarkupTokens tokens = SplitMarkup(source);
    return std::vector<std::string>(tokens.Tokens.begin(), tokens.Tokens.end());
}

bool IsCommentToken(std::string_view token)
{
    // Every opener is at least four bytes and begins "<!" or "<S".
    if (token.size() < 4 || token[0] != '<' || (token[1] != '!' && UpperAsciiByte(token[1]) != 'S'))
        return false;
    return StartsWithText(token, "<!--") || StartsWithText(token, "<SCRIPT") ||
           StartsWithText(token, "<STYLE");
}

int32_t TagCodeOfName(std::string_view name)
{
    if (name.size() > 8) return tcUnknown;
    char upper[8];
    for (size_t i = 0; i < name.size(); ++i)
        upper[i] = UpperAsciiByte(name[i]);
    const std::string_view key(upper, name.size());
    for (size_t row = 0; row < TagNames.size(); ++row)
        if (TagNames[row].size() == key.size()) {
            size_t k = 0;
            while (k < key.size() && key[k] == TagNames[row][k])
                ++k;
            if (k == key.size()) return int32_t(row) + 2;
        }
    return tcUnknown;
}

void TTag::Parse(std::string_view token)
{
    // Items keep their strings from call to call: a parse reuses their room.
    size_t used = 0;
    const bool isTag =
        token.size() > 1 && token.front() == '<' && token.back() == '>' && !IsCommentToken(token);
    if (!isTag) {
        Items.clear();
        Name.assign(token);
        code_ = token.size() >= 3 && token.front() == '<' && token.back() == '>' ? tcUnknown : tcText;
        return;
    }
    const std::string_view inner = TrimText(token.substr(1, token.size() - 2));
    size_t pos = 0;
    bool first = true;
    while (pos < inner.size()) {
        while (pos < inner.size() && inner[pos] == ' ')
            ++pos;
        if (pos >= inner.size()) break;
        const size_t start = pos;
        pos = WordEnd(inner, pos, true);
        const std::string_view word = inner.substr(start, pos - start);
        std::string_view value;
        bool hasValue = false;
        if (pos < inner.size() && inner[pos] == '=') {
            ++pos;
            // "NAME=" closing the tag is a value-less attribute; "=" before a blank gives "".
            if (pos < inner.size()) {
                hasValue = true;
                const char quote = inner[pos];
                if (quote == '"' || quote == '\'') {
                    size_t close = pos + 1;
                    // An escaped quote belongs to the value (it is unescaped where used).
                    while (close < inner.size() && inner[close] != quote)
                        close += inner[close] == '\\' && close + 1 < inner.size()
                                     ? 1 + CharLength(inner, close + 1)
                                     : CharLength(inner, close);
                    if (close < inner.size()) {
                        value = inner.substr(pos + 1, close - pos - 1);
                        pos = close + 1;
                    } else {
                        const size_t end = WordEnd(inner, pos + 1, false);
                        value = inner.substr(pos + 1, end - pos - 1);
                        pos = end;
                    }
                } else {
                    const size_t end = WordEnd(inner, pos, false);
                    value = inner.substr(pos, end - pos);
                    pos = end;
                }
            }
        }
        if (first) {
            // The name runs to the first line end of "NAME\rVALUE".
            const std::string_view name = word.substr(0, word.find('\r'));
            Name.assign(1, '<');
            Name.append(name);
            Name += '>';
            code_ = TagCodeOfName(name);
            first = false;
        } else if (!word.empty()) {
            if (used == Items.size()) Items.emplace_back();
            std::string& item = Items[used++];
            item.assign(word);
            if (hasValue) {
                item += '\r';
                item.append(value);
            }
        }
    }
    Items.resize(used);
    if (first) Name = "<>";
    if (first || token.size() < 3) code_ = tcText;
}

const std::string* TTag::Find(std::string_view attribute) const
{
    for (const std::string& item : Items) {
        const size_t cut = item.find('\r');
        if (SameText(std::string_view(item).substr(0, cut), attribute)) return &item;
    }
    return nullptr;
}

bool TTag::Has(std::string_view attribute) const
{
    return Find(attribute) != nullptr;
}

std::string TTag::Value(std::string_view attribute, std::string_view fallback) const
{
    const std::string* item = Find(attribute);
    if (!item) return std::string(fallback);
    const size_t cut = item->find('\r');
    return cut == std::string::npos ? std::string() : item->substr(cut + 1);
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
    auto integer = [&](std::string_view name, int32_t current) {
        if (!tag.Has(name)) return current;
        return StrToIntDef(tag.Value(name), current);
    };
    auto colour = [&](std::string_view name, int32_t current) {
        return ParseMarkupColor(tag.Value(name), current);
    };
    // Outline widths: 1 when written without a number, never negative, capped.
    auto width = [&](std::string_view name, int32_t current) {
        if (!tag.Has(name)) return current;
        return std::clamp(StrToIntDef(tag.Value(name), 1), 0, MaxOutline);
    };
    int32_t size = integer("SIZE", SizeStack.Top());
    SizeStack.Push(size <= 0 ? 0 : std::min(size, MaxGlyphSize));
    ColorStack.Push(colour("COLOR", ColorStack.Top()));
    BorderColorStack.Push(colour("BCOLOR", BorderColorStack.Top()));
    ShadowColorStack.Push(colour("SCOLOR", ShadowColorStack.Top()));
    FontStack.Push(tag.Has("NAME") ? tag.Value("NAME") : FontStack.Top());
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
