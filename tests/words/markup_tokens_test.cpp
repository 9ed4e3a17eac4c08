// The tokenizer and the tag parser against the ones first written, which copied every token into a
// string of its own: over random sources built from the pieces markup reacts to, the same tokens,
// the same parsed tags and the same attribute lookups.
#include "base/text.h"
#include "words/markup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace ruko;

namespace {

char UpperAsciiByte(char c)
{
    // Only ASCII lower-case letters change, and every other byte passes through unchanged.
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    // Only the text side is upper-cased, so every prefix passed in must already be upper case,
    // e.g. "<pre x>" matches "<PRE".
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperAsciiByte(text[i]) != prefix[i]) return false;
    return true;
}

bool EndsWithBlank(const std::string& token)
{
    // Used to collapse blanks: a blank is appended only when the token does not already end in
    // one.
    return !token.empty() && token.back() == ' ';
}

// The last byte of `token` is a whole single-byte character only when no lead byte owns it; a
// blank is never a trail byte, so EndsWithBlank needs no walk.

class TReferenceTokenizer
{
  public:
    // Holds only a view, so the source must outlive Run.
    explicit TReferenceTokenizer(std::string_view source) : src_(source) {}

    std::vector<std::string> Run()
    {
        // CharLength steps over whole characters (one or two bytes), and InComment or Outside
        // returns the next index.
        size_t i = 0;
        while (i < src_.size()) {
            const size_t length = CharLength(src_, i);
            if (commentDepth_ > 0)
                i = InComment(i, length);
            else
                i = Outside(i, length);
        }
        // Whatever is still buffered is flushed at the end, so an unclosed "<!-- open" still comes
        // out as one token.
        if (commentDepth_ > 0)
            AddComment();
        else
            Add();
        // The tokens are moved out, so Run gives its result only on its first call.
        return std::move(tokens_);
    }

  private:
    std::string_view src_;
    std::vector<std::string> tokens_;
    std::string token_;
    std::string comment_;
    // Counts nested '<' so that "<a<b>>" stays one token until its outermost '>'.
    int32_t tagDepth_ = 0;
    // Set to 1 by an opener and dropped back to 0 by the first closer.
    int32_t commentDepth_ = 0;
    // Set by a '"' outside a quote and cleared by the next one.
    bool quote_ = false;
    bool pre_ = false;
    bool textArea_ = false;

    bool InRegion() const { return pre_ || textArea_; }

    void Add()
    {
        // Empty tokens are never added, so consecutive flushes give no blank entries.
        if (!token_.empty()) tokens_.push_back(std::move(token_));
        // Clearing after the move leaves token_ empty and ready for the next token.
        token_.clear();
    }

    void AddComment()
    {
        if (!comment_.empty()) tokens_.push_back(std::move(comment_));
        comment_.clear();
    }

    size_t Match(size_t i, std::string_view what) const
    {
        // Returns how many bytes matched, or 0, so callers can test it and advance by it in one
        // step.
        return StartsWithText(src_.substr(i), what) ? what.size() : 0;
    }

    size_t InComment(size_t i, size_t length)
    {
        // Any of the three closers ends the block whichever opener started it, so "<!-- x
        // </STYLE>" closes too.
        for (std::string_view closer : {"-->", "</SCRIPT>", "</STYLE>"}) {
            if (const size_t n = Match(i, closer)) {
                comment_.append(src_.substr(i, n));
                if (--commentDepth_ == 0) AddComment();
                return i + n;
            }
        }
        comment_.append(src_.substr(i, length));
        // A carriage return inside a comment gains a line feed after it, which is why "<!-- x\r y
        // -->" comes out with "\r\n".
        if (src_[i] == '\r') comment_ += '\n';
        return i + length;
    }

    static bool IsOrdinary(char c)
    {
        // These are the bytes Outside has to look at one by one; all other bytes can be appended
        // in bulk.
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

    size_t Outside(size_t i, size_t length)
    {
        const char c = src_[i];
        // Outside a quote, a run of ordinary bytes and double-byte characters is appended in one
        // step. A lead byte at the very end of the source is judged by IsOrdinary like any other
        // byte.
        if (!quote_ && (length == 2 || IsOrdinary(c))) {
            // A run of plain characters goes in at once.
            size_t end = i;
            while (end < src_.size()) {
                if (IsLeadByte(uint8_t(src_[end])) && end + 1 < src_.size())
                    end += 2;
                else if (IsOrdinary(src_[end]))
                    ++end;
                else
                    break;
            }
            token_.append(src_.substr(i, end - i));
            return end;
        }
        // Inside a quote every byte but a line end or tab is copied, so the blanks and '<' '>' in
        // "\"<B>\"" stay in one token. Line ends and tabs fall through to the handling further
        // down.
        if (quote_ && c != '\r' && c != '\n' && c != '\t') {
            // Copying a two-byte character whole keeps a trail byte equal to '"' or '\\' from
            // ending or escaping the quote.
            if (length == 2) {
                token_.append(src_.substr(i, 2));
                return i + 2;
            }
            token_ += c;
            if (c == '"') {
                quote_ = false;
            } else if (c == '\\' && i + 1 < src_.size()) {
                // An escaped quote stays in the value and does not end it.
                const size_t next = CharLength(src_, i + 1);
                token_.append(src_.substr(i + 1, next));
                return i + 1 + next;
            }
            return i + 1;
        }
        // Openers are checked only at '<' and without regard to case. Whatever token is open is
        // flushed first, so "a<script>" gives "a" followed by the whole script block.
        if (c == '<') {
            for (std::string_view opener : {"<!--", "<SCRIPT", "<STYLE"}) {
                if (const size_t n = Match(i, opener)) {
                    Add();
                    tagDepth_ = 0;
                    commentDepth_ = 1;
                    comment_.assign(src_.substr(i, n));
                    return i + n;
                }
            }
        }
        switch (c) {
        case '"':
            quote_ = true;
            token_ += c;
            return i + 1;
        case '<':
            // Only the outermost '<' starts a new token; a nested one stays inside the current
            // token.
            if (tagDepth_ == 0) Add();
            ++tagDepth_;
            token_ += c;
            return i + 1;
        case '>':
            // A '>' outside any tag is ordinary text, so "a-->b" stays one token.
            if (tagDepth_ == 0) break;
            token_ += c;
            // Closing the outermost '<' hands over to EndTag, which flushes the tag and updates
            // the PRE and TEXTAREA state.
            if (--tagDepth_ == 0) return EndTag(i + 1);
            return i + 1;
        case '\\':
            return Escape(i);
        case '\r':
            // Inside PRE or TEXTAREA, and outside a tag, a line end ends the token, and PRE also
            // adds "<BR>". Anywhere else it becomes one blank, unless the token is empty or the
            // byte before it is a blank. So "\ra" gives "a", "a \rb" gives "a b", and
            // "<FONT\rSIZE=3>" gives "<FONT SIZE=3>".
            if (tagDepth_ == 0 && InRegion()) {
                Add();
                if (pre_) tokens_.emplace_back("<BR>");
            } else if (!token_.empty() && !(i > 0 && src_[i - 1] == ' ')) {
                AppendBlank();
            }
            return i + 1;
        case '\x14':
            if (InRegion() || !EndsWithBlank(token_)) token_ += ' ';
            return i + 1;
        case '\t':
            // A tab becomes eight blanks inside a region and is dropped elsewhere, so "a\tb" gives
            // "ab".
            if (InRegion()) token_.append(8, ' ');
            return i + 1;
        case ' ':
            AppendBlank();
            return i + 1;
        default:
            break;
        }
        token_ += c;
        return i + 1;
    }

    void AppendBlank()
    {
        // Blanks collapse outside regions but are all kept inside them, so "a  b" survives in PRE.
        if (InRegion() || !EndsWithBlank(token_)) token_ += ' ';
    }

    size_t Escape(size_t i)
    {
        // A backslash at the end, or before a double-byte character, is itself.
        if (i + 1 < src_.size()) {
            const char next = src_[i + 1];
            // Only these characters can be escaped; before any other character, or at the end, the
            // backslash is kept.
            if (std::string_view("\"%<>\\{}").find(next) != std::string_view::npos && next != '\0') {
                token_ += next;
                // After an escaped '<' or '>' outside a tag the token is flushed, so "a\\<b>"
                // gives "a<" and "b>", and "b>" stays text.
                if ((next == '<' || next == '>') && tagDepth_ == 0) Add();
                return i + 2;
            }
        }
        token_ += '\\';
        return i + 1;
    }

    size_t EndTag(size_t next)
    {
        // Copied first, because Add moves token_ away.
        const std::string tag = token_;
        if (StartsWithText(tag, "</PRE") || StartsWithText(tag, "</TEXTAREA")) {
            (StartsWithText(tag, "</PRE") ? pre_ : textArea_) = false;
            // Drops the "<BR>" made by a line end just before the closing tag, as in the PRE case
            // "b\r</PRE>".
            if (!tokens_.empty() && tokens_.back() == "<BR>") tokens_.pop_back();
            Add();
            return next;
        }
        Add();
        // A region opens only while the other one is closed.
        const bool opensPre = !textArea_ && StartsWithText(tag, "<PRE");
        const bool opensTextArea = !pre_ && StartsWithText(tag, "<TEXTAREA");
        if (opensPre || opensTextArea) {
            (opensPre ? pre_ : textArea_) = true;
            // A line end straight after the opening tag is skipped, so "<PRE>\ra" gives no leading
            // "<BR>".
            if (next < src_.size() && src_[next] == '\r') ++next;
        }
        return next;
    }
};

// A word of a tag runs to the first blank or "=".
size_t WordEnd(std::string_view text, size_t pos, bool stopAtEqual)
{
    // Steps over whole characters. Values pass stopAtEqual false, so an '=' inside a value does
    // not end it.
    while (pos < text.size() && text[pos] != ' ' && !(stopAtEqual && text[pos] == '='))
        pos += CharLength(text, pos);
    return pos;
}

struct TParsed
{
    // Starts as tcText, which is also what a token with no words keeps.
    int32_t Code = tcText;
    std::string Name;
    std::vector<std::string> Items;
};

TParsed ReferenceParse(std::string_view token)
{
    TParsed out;
    std::string& Name = out.Name;
    std::vector<std::string>& Items = out.Items;
    int32_t& code_ = out.Code;
    // A token shorter than two bytes, one not wrapped in brackets, or a comment token is not
    // parsed. Its name is the token itself, and its code is tcUnknown only when it is bracketed
    // and at least three bytes long, as with "<!-- c -->".
    const bool isTag =
        token.size() > 1 && token.front() == '<' && token.back() == '>' && !IsCommentToken(token);
    if (!isTag) {
        Name.assign(token);
        code_ = token.size() >= 3 && token.front() == '<' && token.back() == '>' ? tcUnknown : tcText;
        return out;
    }
    // The brackets are cut off and the inner text trimmed, then the loop reads one word per pass,
    // each with any "=value" attached.
    const std::string_view inner = TrimText(token.substr(1, token.size() - 2));
    size_t pos = 0;
    bool first = true;
    while (pos < inner.size()) {
        while (pos < inner.size() && inner[pos] == ' ')
            ++pos;
        if (pos >= inner.size()) break;
        const size_t start = pos;
        pos = WordEnd(inner, pos, true);
        std::string item(inner.substr(start, pos - start));
        if (pos < inner.size() && inner[pos] == '=') {
            ++pos;
            // "NAME=" closing the tag is a value-less attribute; "=" before a blank gives "".
            if (pos < inner.size()) {
                std::string value;
                const char quote = inner[pos];
                // Both double and single quotes delimit values.
                if (quote == '"' || quote == '\'') {
                    size_t close = pos + 1;
                    // An escaped quote belongs to the value (it is unescaped where used).
                    while (close < inner.size() && inner[close] != quote)
                        close += inner[close] == '\\' && close + 1 < inner.size()
                                     ? 1 + CharLength(inner, close + 1)
                                     : CharLength(inner, close);
                    // For a closed quote the value lies between the quotes. For an unclosed one it
                    // runs to the next blank, so "<X A=\"open b>" gives "A\ropen" and a separate
                    // item "b".
                    if (close < inner.size()) {
                        value.assign(inner.substr(pos + 1, close - pos - 1));
                        pos = close + 1;
                    } else {
                        const size_t end = WordEnd(inner, pos + 1, false);
                        value.assign(inner.substr(pos + 1, end - pos - 1));
                        pos = end;
                    }
                } else {
                    const size_t end = WordEnd(inner, pos, false);
                    value.assign(inner.substr(pos, end - pos));
                    pos = end;
                }
                // A word that is empty before its '=' gets no value, and if it is not the first
                // word it is dropped below.
                if (!item.empty()) item += '\r' + value;
            }
        }
        // The first word names the tag even when it carries a value: "<FONT=3 SIZE=2>" names
        // "<FONT>", and its "=3" is lost.
        if (first) {
            const size_t cut = item.find('\r');
            Name = "<" + item.substr(0, cut) + ">";
            code_ = TagCodeOfName(item.substr(0, cut));
            first = false;
        } else if (!item.empty()) {
            Items.push_back(std::move(item));
        }
    }
    // With no words at all, e.g. "<  >", the name is "<>" and the code is tcText. "<>" is also
    // tcText because it is shorter than three bytes.
    if (first) Name = "<>";
    if (first || token.size() < 3) code_ = tcText;
    return out;
}

TEST(MarkupTokens, SplitAndParseEqualTheFirstTokenizerOverRandomSources)
{
    const std::vector<std::string> pieces = {"<",          ">",
                                             "\"",         "'",
                                             "\\",         "\r",
                                             "\n",         "\t",
                                             "\x14",       " ",
                                             "  ",         "=",
                                             "a",          "Bc",
                                             "\x81\x5C",   "\x81",
                                             "\x88\x9F",   "\x81<",
                                             "<PRE>",      "</PRE>",
                                             "<TEXTAREA>", "</textarea>",
                                             "<BR>",       "<!--",
                                             "-->",        "<SCRIPT",
                                             "</SCRIPT>",  "<style>",
                                             "</STYLE>",   "<FONT SIZE=\"3\">",
                                             "</FONT>",    "<A HREF='x y'>",
                                             "\\\"",       "\\<",
                                             "\\n",        "{",
                                             "}",          "%",
                                             "\x81>",      "\x81\"",
                                             "<B C=\"",    "<b>",
                                             "</",         "-",
                                             "<s",         "\x14\x14",
                                             "<pre x>",    "\xE0\\",
                                             "<A\"x",      "<HISTCHAR",
                                             "<B=1",       "<histcharx"};
    // A fixed seed makes every round's source the same on each run, so the round number in a
    // failure message points to a case that can be replayed.
    std::mt19937 random(20261213);
    for (int round = 0; round < 20000; ++round) {
        std::string source;
        // From 0 to 23 pieces; an empty source must give no tokens in both tokenizers.
        const int count = int(random() % 24);
        for (int k = 0; k < count; ++k)
            source += pieces[random() % pieces.size()];
        const std::vector<std::string> expected = TReferenceTokenizer(source).Run();
        const TMarkupTokens tokens = SplitMarkup(source);
        // ASSERT stops at the first mismatch, so the failure output stays short.
        ASSERT_EQ(std::vector<std::string>(tokens.begin(), tokens.end()), expected) << "round " << round;
        TTag tag;
        // What the tokenizer hands the parse gives the answers of the token parsed alone.
        ASSERT_EQ(tokens.Facts.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            tag.Parse(tokens, k);
            const TParsed want = ReferenceParse(expected[k]);
            ASSERT_EQ(tag.Code(), want.Code) << expected[k];
            ASSERT_EQ(tag.Name(), want.Name) << expected[k];
            ASSERT_EQ(tag.Items(), want.Items) << expected[k];
        }
        // Besides the tokens, raw text as a tag: words holding line ends and unclosed quotes.
        std::vector<std::string> parsed = expected;
        // The whole source wrapped in brackets gives the parser line ends, tabs and unclosed
        // quotes that tokenizing would have split or turned into blanks.
        parsed.push_back("<" + source + ">");
        for (const std::string& token : parsed) {
            tag.Parse(token);
            const TParsed want = ReferenceParse(token);
            ASSERT_EQ(tag.Code(), want.Code) << token;
            ASSERT_EQ(tag.Name(), want.Name) << token;
            ASSERT_EQ(tag.Items(), want.Items) << token;
            // Lookups answer what the items say: the first whose name (up to its line end) matches.
            std::vector<std::string> names = {"HREF", "size", "x", ""};
            for (const std::string& item : want.Items)
                names.push_back(item.substr(0, item.find('\r')));
            for (const std::string& name : names) {
                auto found = std::find_if(want.Items.begin(), want.Items.end(), [&](const std::string& item) {
                    return SameText(std::string_view(item).substr(0, item.find('\r')), name);
                });
                // Expected answer: the default "d" when no item matches, "" for a valueless item,
                // otherwise the text after the item's first carriage return.
                const std::string value = found == want.Items.end() ? "d"
                                          : found->find('\r') == std::string::npos
                                              ? ""
                                              : found->substr(found->find('\r') + 1);
                ASSERT_EQ(tag.Has(name), found != want.Items.end()) << token << " " << name;
                ASSERT_EQ(tag.Value(name, "d"), value) << token << " " << name;
            }
        }
    }
}

// Tags whose names end in every way the tokenizer's look at a name can meet, each followed by
// enough text that the look happens: the handed facts give the answers of the token alone.
TEST(MarkupTokens, HandedFactsAnswerAsTheTokenAlone)
{
    // Begins with a blank, so after each tag the tokenizer meets a separate text token that goes
    // on past the tag.
    const std::string tail = " and some text after it";
    const std::vector<std::string> tags = {
        "<b>",
        "</FONT>",
        "<A HREF=\"x y\">",
        "<A\"x>y\" HREF=1>",
        "<BR\tX>",
        "<B\rR>",
        "<HISTCHAR V=1>",
        "<HISTCHARS>",
        "<FONT=3 SIZE=2>",
        "<B=>",
        "<=x>",
        "<  B>",
        "<B  >",
        "<\x81\x40 B>",
        "<B\x81\x40>",
        "<I/>",
        "<>",
        "<VAR NAME='a b'>",
        "<DIV ALIGN=>",
        "<WAIT\x14>",
    };
    // The same two TTag objects are reused for every token, so each Parse must fully replace what
    // the previous one left.
    TTag handed, alone;
    for (const std::string& tag : tags) {
        // The leading "x" makes the tag the second token, so the handed facts are indexed past a
        // text token.
        const std::string source = "x" + tag + tail;
        const TMarkupTokens tokens = SplitMarkup(source);
        for (size_t k = 0; k < tokens.Tokens.size(); ++k) {
            handed.Parse(tokens, k);
            alone.Parse(tokens.Tokens[k]);
            EXPECT_EQ(handed.Code(), alone.Code()) << tag;
            EXPECT_EQ(handed.Name(), alone.Name()) << tag;
            EXPECT_EQ(handed.Items(), alone.Items()) << tag;
        }
    }
}

} // namespace
