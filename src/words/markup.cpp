#include "words/markup.h"

#include "base/numtext.h"
#include "base/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace ruko {

namespace {

// Markup keywords are ASCII: folding single bytes is enough, and a lead byte never equals one.
constexpr char UpperAsciiByte(char c)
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

// Scans look at eight bytes at once where eight remain: each flags the bytes it must stop at, and
// the lowest flag gives the place. Bytes with the high bit (double-byte text) are always flagged
// and stepped over one character at a time.
constexpr uint64_t Ones = 0x0101010101010101, Highs = Ones * 0x80;

// Eight bytes from `at`, the first in the low bits.
uint64_t LoadWord(const char* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of each byte equal to `c`. Borrows may flag bytes above a true one, never below,
// so the lowest flag is exact.
constexpr uint64_t BytesEqual(uint64_t word, uint8_t c)
{
    const uint64_t x = word ^ (Ones * c);
    return (x - Ones) & ~x & Highs;
}

// The high bit of each byte below `n` (at most 0x80), exact up to the lowest in the same way.
constexpr uint64_t BytesBelow(uint64_t word, uint8_t n)
{
    return (word - Ones * n) & ~word & Highs;
}

size_t FirstFlagged(uint64_t flags)
{
    return size_t(std::countr_zero(flags)) / 8;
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
        while (i < src_.size())
            i = commentDepth_ > 0 ? InComment(i) : Outside(i);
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

    // The length of "<!--", "<SCRIPT" or "<STYLE" at `i`, else 0; the second byte tells most
    // tags apart at once.
    size_t OpenerLength(size_t i) const
    {
        if (i + 1 >= src_.size()) return 0;
        const char second = UpperAsciiByte(src_[i + 1]);
        if (second == '!') return Match(i, "<!--");
        if (second != 'S') return 0;
        if (const size_t n = Match(i, "<SCRIPT")) return n;
        return Match(i, "<STYLE");
    }

    // Byte classes: a lead byte, a byte with a meaning outside quotes, inside them, and in a
    // comment or block.
    static constexpr uint8_t Lead = 1, Special = 2, QuotedSpecial = 4, CommentSpecial = 8;
    static constexpr std::array<uint8_t, 256> ByteClasses = [] {
        std::array<uint8_t, 256> classes{};
        for (int b = 0; b < 256; ++b)
            classes[size_t(b)] = IsLeadByte(uint8_t(b)) ? Lead : 0;
        for (char c : std::string_view("<>\"\\\r\t\x14 "))
            classes[uint8_t(c)] |= Special;
        for (char c : std::string_view("\"\\\r\n\t"))
            classes[uint8_t(c)] |= QuotedSpecial;
        for (char c : std::string_view("-<\r"))
            classes[uint8_t(c)] |= CommentSpecial;
        return classes;
    }();

    // Flags, of eight bytes, those that may stop a tag (outside quotes or in them): a superset,
    // with every byte with the high bit and every control byte, so that a scan looks at those
    // one by one and skips the rest.
    static uint64_t MayStop(uint64_t word, bool quote)
    {
        const uint64_t common = BytesEqual(word, '"') | BytesEqual(word, '\\') | (word & Highs);
        if (quote) return common | BytesBelow(word, '\r' + 1);
        return common | BytesEqual(word, '<') | BytesEqual(word, '>') | BytesBelow(word, ' ' + 1);
    }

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

    // Collects a comment or block from `i` until it closes or the source ends.
    size_t InComment(size_t i)
    {
        while (i < src_.size()) {
            const size_t end = RunEnd(i, CommentSpecial, false);
            comment_.AppendSource(i, end - i);
            i = end;
            if (i == src_.size()) break;
            if (src_[i] == '\r') {
                comment_.AppendSource(i, 1);
                comment_.Append(1, '\n');
                ++i;
                continue;
            }
            for (std::string_view closer : Closers) {
                if (const size_t n = Match(i, closer)) {
                    comment_.AppendSource(i, n);
                    if (--commentDepth_ == 0) AddComment();
                    return i + n;
                }
            }
            comment_.AppendSource(i, 1);
            ++i;
        }
        return i;
    }

    // Cuts tokens from `i` until a comment or block opens or the source ends. Runs of characters
    // that go into the token unchanged are taken at once; other bytes one by one.
    size_t Outside(size_t i)
    {
        while (i < src_.size()) {
            const char c = src_[i];
            const uint8_t k = ByteClasses[uint8_t(c)];
            if (quote_) {
                if (!(k & QuotedSpecial)) {
                    const size_t end = RunEnd(i, QuotedSpecial, false);
                    token_.AppendSource(i, end - i);
                    i = end;
                    continue;
                }
                if (c == '"') {
                    quote_ = false;
                    token_.AppendSource(i, 1);
                    ++i;
                    continue;
                }
                if (c == '\\') {
                    // An escaped quote stays in the value and does not end it.
                    const size_t length = i + 1 < src_.size() ? 1 + Length(i + 1) : 1;
                    token_.AppendSource(i, length);
                    i += length;
                    continue;
                }
                // Line ends and tabs count as they do outside quotes.
            } else if (!(k & Special)) {
                const size_t end = RunEnd(i, Special, true);
                if (tagDepth_ == 0 && end < src_.size() && src_[end] == '<' && token_.Empty() &&
                    OpenerLength(end) == 0) {
                    // The usual text before a tag: both go out at once.
                    out_.Tokens.push_back(src_.substr(i, end - i));
                    i = Tag(end);
                    continue;
                }
                token_.AppendSource(i, end - i);
                i = end;
                continue;
            }
            switch (c) {
            case '<':
                if (const size_t n = OpenerLength(i)) {
                    Add();
                    tagDepth_ = 0;
                    commentDepth_ = 1;
                    comment_.Clear();
                    comment_.AppendSource(i, n);
                    return i + n;
                }
                if (tagDepth_ > 0) {
                    ++tagDepth_;
                    token_.AppendSource(i, 1);
                    ++i;
                    break;
                }
                Add();
                i = Tag(i);
                break;
            case '>':
                token_.AppendSource(i, 1);
                ++i;
                if (tagDepth_ > 0 && --tagDepth_ == 0) i = EndTag(i);
                break;
            case '"':
                quote_ = true;
                token_.AppendSource(i, 1);
                ++i;
                break;
            case '\\':
                i = Escape(i);
                break;
            case '\r':
                if (tagDepth_ == 0 && InRegion()) {
                    Add();
                    if (pre_) Push("<BR>", false);
                } else if (!token_.Empty() && !(i > 0 && src_[i - 1] == ' ')) {
                    AppendBlank(std::string_view::npos);
                }
                ++i;
                break;
            case '\x14':
                if (InRegion() || !token_.EndsWithBlank()) token_.Append(1, ' ');
                ++i;
                break;
            case '\t':
                if (InRegion()) token_.Append(8, ' ');
                ++i;
                break;
            case ' ':
                AppendBlank(i);
                ++i;
                break;
            default: // a line feed inside quotes
                token_.AppendSource(i, 1);
                ++i;
                break;
            }
        }
        return i;
    }

    // Starts a tag at the "<" at `i` and takes it whole while nothing in it needs more than
    // copying: the usual tag ends here, anything else goes on one byte at a time.
    size_t Tag(size_t i)
    {
        const size_t size = src_.size();
        const bool region = InRegion();
        size_t end = i + 1;
        bool quote = false;
        while (end < size) {
            if (end + 8 <= size) {
                const uint64_t flags = MayStop(LoadWord(src_.data() + end), quote);
                if (flags == 0) {
                    end += 8;
                    continue;
                }
                end += FirstFlagged(flags);
            }
            const char c = src_[end];
            const uint8_t k = ByteClasses[uint8_t(c)];
            if (quote) {
                if (!(k & QuotedSpecial)) {
                    end += (k & Lead) && end + 1 < size ? 2 : 1;
                    continue;
                }
                if (c == '"') {
                    quote = false;
                    ++end;
                    continue;
                }
                if (c == '\\') {
                    end += end + 1 < size ? 1 + Length(end + 1) : 1;
                    continue;
                }
                break;
            }
            if (!(k & Special)) {
                end += (k & Lead) && end + 1 < size ? 2 : 1;
                continue;
            }
            if (c == ' ' && (region || src_[end - 1] != ' ')) {
                ++end;
                continue;
            }
            if (c == '"') {
                quote = true;
                ++end;
                continue;
            }
            if (c == '>') {
                // Only tags beginning "<P", "<T", "</P" or "</T" can open or close a region.
                const char second = UpperAsciiByte(src_[i + 1]);
                const char key = second == '/' && i + 2 < end ? UpperAsciiByte(src_[i + 2]) : second;
                if (key != 'P' && key != 'T') {
                    out_.Tokens.push_back(src_.substr(i, end + 1 - i)); // opens or closes no region
                    return end + 1;
                }
                token_.AppendSource(i, end + 1 - i);
                return EndTag(end + 1);
            }
            break;
        }
        token_.AppendSource(i, end - i);
        tagDepth_ = 1;
        quote_ = quote;
        return end;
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
            switch (const char next = src_[i + 1]) {
            case '"':
            case '%':
            case '<':
            case '>':
            case '\\':
            case '{':
            case '}':
                token_.AppendSource(i + 1, 1);
                if ((next == '<' || next == '>') && tagDepth_ == 0) Add();
                return i + 2;
            default:
                break;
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
        const char third = tag.size() > 2 ? UpperAsciiByte(tag[2]) : '\0';
        if (second == '/') {
            const bool closesPre = third == 'P' && StartsWithText(tag, "</PRE");
            if (closesPre || (third == 'T' && StartsWithText(tag, "</TEXTAREA"))) {
                (closesPre ? pre_ : textArea_) = false;
                DropLastBreak();
            }
            Add();
            return next;
        }
        const bool opensPre = second == 'P' && !textArea_ && StartsWithText(tag, "<PRE");
        const bool opensTextArea = second == 'T' && !pre_ && StartsWithText(tag, "<TEXTAREA");
        Add();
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

// Names of up to eight bytes as little-endian integers, so that a name is found by one
// comparison per row.
constexpr uint64_t NameKey(std::string_view name)
{
    uint64_t key = 0;
    for (size_t i = 0; i < name.size(); ++i)
        key |= uint64_t(uint8_t(UpperAsciiByte(name[i]))) << (8 * i);
    return key;
}

constexpr std::array<uint64_t, TagNames.size()> TagKeys = [] {
    std::array<uint64_t, TagNames.size()> keys{};
    for (size_t row = 0; row < TagNames.size(); ++row)
        keys[row] = NameKey(TagNames[row]);
    return keys;
}();

// A word of a tag runs to the first blank or "=" before `end`; `text` has eight readable bytes
// past each place before `end`.
size_t WordEnd(std::string_view text, size_t pos, size_t end, bool stopAtEqual)
{
    while (pos < end) {
        const uint64_t word = LoadWord(text.data() + pos);
        const uint64_t flags =
            BytesEqual(word, ' ') | (stopAtEqual ? BytesEqual(word, '=') : 0) | (word & Highs);
        if (flags == 0) {
            pos += 8;
            continue;
        }
        pos += FirstFlagged(flags);
        if (pos >= end) break;
        const char c = text[pos];
        if (c == ' ' || (stopAtEqual && c == '=')) return pos;
        pos += pos + 1 < end && IsLeadByte(uint8_t(c)) ? 2 : 1;
    }
    return std::min(pos, end);
}

// The place of the quote closing a value that opened before `from`, or `end`; a backslash takes
// the next character along. Reads as WordEnd does.
size_t QuoteEnd(std::string_view text, size_t from, size_t end, char quote)
{
    size_t close = from;
    while (close < end) {
        const uint64_t word = LoadWord(text.data() + close);
        const uint64_t flags = BytesEqual(word, uint8_t(quote)) | BytesEqual(word, '\\') | (word & Highs);
        if (flags == 0) {
            close += 8;
            continue;
        }
        close += FirstFlagged(flags);
        if (close >= end) break;
        if (text[close] == quote) return close;
        if (text[close] == '\\' && close + 1 < end) ++close;
        close += close + 1 < end && IsLeadByte(uint8_t(text[close])) ? 2 : 1;
    }
    return std::min(close, end);
}

// Tag names are found by a hash without collisions among them: the top bits of key × multiplier.
constexpr unsigned SlotBits = 7;

constexpr uint64_t TagMultiplier = [] {
    // Candidates from a linear congruential sequence: neighbouring odd numbers hash short keys alike.
    for (uint64_t candidate = 0x9E3779B97F4A7C15;;
         candidate = candidate * 6364136223846793005u + 1442695040888963407u) {
        const uint64_t multiplier = candidate | 1;
        std::array<bool, 1 << SlotBits> taken{};
        bool clash = false;
        for (const uint64_t key : TagKeys) {
            const size_t slot = size_t(key * multiplier >> (64 - SlotBits));
            clash = clash || taken[slot];
            taken[slot] = true;
        }
        if (!clash) return multiplier;
    }
}();

constexpr size_t TagSlot(uint64_t key)
{
    return size_t(key * TagMultiplier >> (64 - SlotBits));
}

constexpr std::array<int8_t, 1 << SlotBits> TagSlots = [] {
    std::array<int8_t, 1 << SlotBits> slots{};
    slots.fill(-1);
    for (size_t row = 0; row < TagKeys.size(); ++row)
        slots[TagSlot(TagKeys[row])] = int8_t(row);
    return slots;
}();

// The code of a name of `size` bytes (up to eight) by its key.
int32_t CodeOfKey(uint64_t key, size_t size)
{
    const int8_t row = TagSlots[TagSlot(key)];
    return row >= 0 && TagKeys[size_t(row)] == key && TagNames[size_t(row)].size() == size ? row + 2
                                                                                           : tcUnknown;
}

// NameKey of the `size` (up to eight) bytes at `at`, reading eight: the bytes after the name are
// masked off, and ASCII letters made upper-case all at once.
uint64_t UpperKey(uint64_t word);

uint64_t WordKey(const char* at, size_t size)
{
    const uint64_t word = LoadWord(at);
    return UpperKey(size < 8 ? word & ((uint64_t(1) << (8 * size)) - 1) : word);
}

// NameKey of the bytes of `word`.
uint64_t UpperKey(uint64_t word)
{
    const uint64_t low = word & ~Highs;
    // High bit of each byte: at least "a", above "z" (no byte carries into the next).
    const uint64_t fromA = low + Ones * (0x80 - 'a');
    const uint64_t pastZ = low + Ones * (0x80 - 'z' - 1);
    const uint64_t lower = fromA & ~pastZ & ~word & Highs;
    return word - (lower >> 2);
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
    return name.size() > 8 ? tcUnknown : CodeOfKey(NameKey(name), name.size());
}

void TTag::Parse(std::string_view token)
{
    size_ = token.size();
    if (text_.size() < size_ + 8) text_.resize(size_ + 8);
    std::copy(token.begin(), token.end(), text_.begin());
    items_.clear();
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
    bool first = true;
    while (pos < end) {
        while (pos < end && text[pos] == ' ')
            ++pos;
        if (pos >= end) break;
        const size_t at = pos;
        pos = WordEnd(text, pos, end, true);
        const size_t size = pos - at;
        size_t valueAt = 0, valueEnd = 0;
        bool hasValue = false;
        if (pos < end && text[pos] == '=') {
            ++pos;
            // "NAME=" closing the tag is a value-less attribute; "=" before a blank gives "".
            if (pos < end) {
                hasValue = true;
                const char quote = text[pos];
                if (quote == '"' || quote == '\'') {
                    // An escaped quote belongs to the value (it is unescaped where used).
                    const size_t close = QuoteEnd(text, pos + 1, end, quote);
                    valueAt = pos + 1;
                    valueEnd = close < end ? close : WordEnd(text, pos + 1, end, false);
                    pos = close < end ? close + 1 : valueEnd;
                } else {
                    valueAt = pos;
                    valueEnd = pos = WordEnd(text, pos, end, false);
                }
            }
        }
        if (first) {
            // The name runs to the first line end of "NAME\rVALUE".
            nameAt_ = at;
            nameSize_ =
                size_t(std::find(text.begin() + at, text.begin() + at + size, '\r') - text.begin()) - at;
            code_ = nameSize_ > 8 ? tcUnknown : CodeOfKey(WordKey(text_.data() + at, nameSize_), nameSize_);
            first = false;
        } else if (size > 0) {
            // Built in place: a copy through the stack stalls on mixed-width moves.
            items_.emplace_back(TItem{at, size, valueAt, valueEnd - valueAt, hasValue});
        }
    }
    shape_ = first ? TShape::Blank : TShape::Tag;
    if (first || text.size() < 3) code_ = tcText;
}

std::string TTag::Name() const
{
    switch (shape_) {
    case TShape::Text:
        return std::string(Text());
    case TShape::Blank:
        return "<>";
    case TShape::Tag:
        break;
    }
    return "<" + std::string(Text().substr(nameAt_, nameSize_)) + ">";
}

std::vector<std::string> TTag::Items() const
{
    std::vector<std::string> items;
    for (const TItem& item : items_) {
        items.emplace_back(Word(item));
        if (item.HasValue) items.back().append(1, '\r').append(Text().substr(item.ValueAt, item.ValueSize));
    }
    return items;
}

const TTag::TItem* TTag::Find(std::string_view attribute) const
{
    for (const TItem& item : items_) {
        const std::string_view word = Word(item);
        if (SameText(word.substr(0, word.find('\r')), attribute)) return &item;
    }
    return nullptr;
}

bool TTag::Has(std::string_view attribute) const
{
    return Find(attribute) != nullptr;
}

std::string TTag::Value(std::string_view attribute, std::string_view fallback) const
{
    const TItem* item = Find(attribute);
    if (!item) return std::string(fallback);
    // What follows the first line end of "NAME\rVALUE": a word holding one keeps its rest.
    const std::string_view word = Word(*item);
    const size_t cut = word.find('\r');
    std::string value = cut == std::string_view::npos ? std::string() : std::string(word.substr(cut + 1));
    if (item->HasValue) {
        if (cut != std::string_view::npos) value += '\r';
        value.append(Text().substr(item->ValueAt, item->ValueSize));
    }
    return value;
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
