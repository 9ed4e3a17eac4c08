#include "words/markup.h"
#include "words/markupscan.h"

#include "base/text.h"

#include <algorithm>
#include <array>

namespace ruko {

using namespace markupscan;

namespace {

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
        out_.Facts.reserve(source.size() / 8 + 16);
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

    void Emit(std::string_view text, TTokenFacts facts = {})
    {
        out_.Tokens.push_back(text);
        out_.Facts.push_back(facts);
    }

    void Push(std::string_view text, bool fromSource)
    {
        // A token not beginning with "<" is text.
        const TTokenFacts facts = text[0] != '<' ? TTokenFacts{tcText, 0} : TTokenFacts{};
        if (fromSource) {
            Emit(text, facts);
            return;
        }
        if (text == " ") {
            // A line end between tags, the usual token of its own: no bytes needed.
            Emit(" ", {tcText, 0});
            return;
        }
        std::vector<char>& bytes = out_.own_;
        owned_.push_back({out_.Tokens.size(), bytes.size()});
        Emit({}, facts);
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
        out_.Facts.pop_back();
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
    [[gnu::always_inline]] size_t OpenerLength(size_t i) const
    {
        if (i + 1 >= src_.size()) return 0;
        const char second = src_[i + 1];
        return second != '!' && second != 'S' && second != 's' ? 0 : OpenerMatch(i);
    }

    [[gnu::noinline]] size_t OpenerMatch(size_t i) const
    {
        if (src_[i + 1] == '!') return Match(i, "<!--");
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

    // Flags the bytes of the block at `at` that may end a run of class `Stop`: a superset, with every byte
    // with the high bit and every control byte, so that a scan looks at those one by one and skips the rest.
    // With `Blanks`, a blank only after a blank or at `from` (a trail byte is never a blank).
    template <uint8_t Stop, bool Blanks> TMask Stops(size_t at, size_t from) const
    {
        const TBlock block = LoadBlock(src_.data() + at);
        TMask stops;
        if constexpr (Stop == Special)
            stops = Equal(block, '<') | Equal(block, '>') | Equal(block, '"') | Equal(block, '\\') |
                    BelowOrHigh(block, ' ');
        else if constexpr (Stop == QuotedSpecial)
            stops = Equal(block, '"') | Equal(block, '\\') | BelowOrHigh(block, '\r' + 1);
        else
            stops = Equal(block, '-') | Equal(block, '<') | BelowOrHigh(block, '\r' + 1);
        if constexpr (Blanks) stops |= BlanksAfterBlanks(block, at == from || src_[at - 1] == ' ');
        return stops;
    }

    // The end of the run of characters from `from` without a byte of class `Stop`; a lead byte
    // takes its trail byte along, whatever it is. With `Blanks`, a blank after a character of the
    // run joins it too: it is never collapsed there (a trail byte is never a blank).
    template <uint8_t Stop, bool Blanks> size_t RunEnd(size_t from) const
    {
        size_t end = from;
        const size_t size = src_.size();
        size_t base = size; // the block whose flags `stops` holds
        TMask stops = 0;
        while (end < size) {
            if (end + BlockSize <= size) {
                if (end - base >= BlockSize) {
                    base = end;
                    stops = Stops<Stop, Blanks>(base, from);
                }
                const TMask rest = MaskFrom(stops, end - base);
                if (rest == 0) {
                    end = base + BlockSize;
                    continue;
                }
                end = base + MaskPlace(rest);
            }
            const char c = src_[end];
            const uint8_t k = ByteClasses[uint8_t(c)];
            if (k & Stop) {
                if (!(Blanks && c == ' ' && end > from && src_[end - 1] != ' ')) break;
                ++end;
                continue;
            }
            if ((k & Lead) && end + 1 < size) {
                // Double-byte text comes in runs: step over them pair by pair without the masks.
                do
                    end += 2;
                while (end + 1 < size && (ByteClasses[uint8_t(src_[end])] & Lead));
                continue;
            }
            ++end;
        }
        return end;
    }

    // Collects a comment or block from `i` until it closes or the source ends.
    size_t InComment(size_t i)
    {
        while (i < src_.size()) {
            const size_t end = RunEnd<CommentSpecial, false>(i);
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
                    const size_t end = RunEnd<QuotedSpecial, false>(i);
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
                const size_t end = RunEnd<Special, true>(i);
                if (tagDepth_ == 0 && end < src_.size() && src_[end] == '<' && token_.Empty() &&
                    OpenerLength(end) == 0) {
                    // The usual text before a tag: both go out at once.
                    Emit(src_.substr(i, end - i), {tcText, 0}); // it begins with no "<"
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
        // Flags of the block at `base`: bytes that may stop the scan outside quotes and in them.
        size_t base = size;
        TMask outside = 0, inside = 0;
        size_t nameSize = 0; // up to the first blank, "=", ">" or control byte, in the first block
        while (end < size) {
            if (end + BlockSize <= size) {
                if (end - base >= BlockSize) {
                    base = end;
                    const TBlock block = LoadBlock(src_.data() + base);
                    const TMask common = Equal(block, '"') | Equal(block, '\\');
                    const TMask closing = Equal(block, '>');
                    inside = common | BelowOrHigh(block, '\r' + 1);
                    outside = common | Equal(block, '<') | closing | BelowOrHigh(block, ' ');
                    // A blank stops only after a blank outside a region; a tag begins with "<",
                    // so a byte precedes `base`.
                    const TMask blanks = Equal(block, ' ');
                    if (!region)
                        outside |=
                            blanks & (blanks << MaskStep | (src_[base - 1] == ' ' ? FirstByteFlag : 0));
                    if (base == i + 1) {
                        const TMask nameStops = outside | blanks | Equal(block, '=');
                        nameSize = nameStops == 0 ? BlockSize + 1 : MaskPlace(nameStops);
                    }
                }
                const TMask rest = MaskFrom(quote ? inside : outside, end - base);
                if (rest == 0) {
                    end = base + BlockSize;
                    continue;
                }
                end = base + MaskPlace(rest);
            }
            // The bytes a tag usually stops at are tested before the class lookup, which would
            // lengthen the chain from each load to the next.
            const char c = src_[end];
            if (c == '"') {
                quote = !quote;
                ++end;
                continue;
            }
            if (quote) {
                if (c == '\\') {
                    end += end + 1 < size ? 1 + Length(end + 1) : 1;
                    continue;
                }
                const uint8_t k = ByteClasses[uint8_t(c)];
                if (!(k & QuotedSpecial)) {
                    end += (k & Lead) && end + 1 < size ? 2 : 1;
                    continue;
                }
                break;
            }
            if (c == ' ') {
                if (!region && src_[end - 1] == ' ') break;
                ++end;
                continue;
            }
            if (c != '>') {
                const uint8_t k = ByteClasses[uint8_t(c)];
                if (k & Special) break;
                end += (k & Lead) && end + 1 < size ? 2 : 1;
                continue;
            }
            // Only tags beginning "<P", "<T", "</P" or "</T" can open or close a region.
            const char second = UpperAsciiByte(src_[i + 1]);
            const char key = second == '/' && i + 2 < end ? UpperAsciiByte(src_[i + 2]) : second;
            if (key != 'P' && key != 'T') {
                Emit(src_.substr(i, end + 1 - i), TagFacts(i, end, nameSize)); // opens or closes no region
                return end + 1;
            }
            token_.AppendSource(i, end + 1 - i);
            return EndTag(end + 1);
        }
        token_.AppendSource(i, end - i);
        tagDepth_ = 1;
        quote_ = quote;
        return end;
    }

    // The facts of the tag from the "<" at `at` to the ">" at `close`, when its name follows the
    // "<" directly, is up to eight single-byte characters and ends at a blank, "=" or the ">": what
    // a parse would find there. `nameSize`: up to the first byte that may end the name, 0 when
    // not looked at. Else the facts are left to the parse.
    TTokenFacts TagFacts(size_t at, size_t close, size_t nameSize) const
    {
        if (nameSize == 0 || nameSize > 8) return {};
        const size_t stopAt = at + 1 + nameSize;
        const char stop = src_[stopAt];
        // A ">" before the closing one is quoted and belongs to the name's word.
        const bool ends = stop == '>' ? stopAt == close : (stop == ' ' || stop == '=') && stopAt < close;
        if (!ends) return {};
        // Eight bytes are there: the block the name was found in held sixteen.
        const uint64_t word = LoadWord(src_.data() + at + 1);
        const uint64_t name = nameSize < 8 ? word & ((uint64_t(1) << (8 * nameSize)) - 1) : word;
        return {int8_t(TagCodeOfBytes(name, nameSize)), uint8_t(nameSize), stop != '>'};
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

} // namespace ruko
