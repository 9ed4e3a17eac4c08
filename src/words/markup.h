#pragma once
// The markup of message, label and history text: the tokenizer that cuts a source into text,
// tag and comment tokens, the parsed form of one tag, and the state nested tags change while a
// text becomes glyphs. Text stays CP932; every scan steps over double-byte characters whole, so a
// trail byte such as '\\' or '<' is never read as markup.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruko {

// Tag codes: 0 text, 1 a tag not in the table, 2.. the table's rows.
enum TTagCode : int32_t
{
    tcText = 0,
    tcUnknown = 1,
    tcA = 2,
    tcEndA,
    tcB,
    tcEndB,
    tcFont,
    tcEndFont,
    tcI,
    tcEndI,
    tcS,
    tcEndS,
    tcU,
    tcEndU,
    tcNoBr,
    tcEndNoBr,
    tcRuby,
    tcEndRuby,
    tcDiv,
    tcEndDiv,
    tcIndent,
    tcUndent,
    tcBr,
    tcClear,
    tcEvent,
    tcWait,
    tcEndWait,
    tcVar,
    tcImg,
    tcHistChar, // 29
};

// What the tokenizer saw of a token while cutting it, so that a parse need not look again: its
// code, and for a tag whose name follows its "<" directly, the name's size and whether anything
// but the ">" follows the name. Code -1: not known.
struct alignas(4) TTokenFacts // read as one word
{
    int8_t Code = -1;
    uint8_t NameSize = 0;
    bool Words = false;
};

// The tokens of one source: views into the source where a token is a slice of it, else into
// bytes of their own. Valid while the source lives.
class TMarkupTokens
{
  public:
    std::vector<std::string_view> Tokens;
    std::vector<TTokenFacts> Facts; // one for each token

    auto begin() const { return Tokens.begin(); }
    auto end() const { return Tokens.end(); }

  private:
    friend class TMarkupTokenizer;
    std::vector<char> own_; // moving keeps its bytes where the views point
};

// Cuts a joined source ("\r" between lines) into tokens. Comments, script and style blocks come
// back whole as one token each.
TMarkupTokens SplitMarkup(std::string_view source);
// The same tokens as strings of their own.
std::vector<std::string> TokenizeMarkup(std::string_view source);

// A comment, script or style token: no glyph, no tag.
bool IsCommentToken(std::string_view token);

// An attribute name written in the code: ASCII, up to eight bytes, its key (the bytes, letters
// upper-case, the first lowest) worked out while compiling.
struct TAttributeName
{
    uint64_t Key = 0;
    size_t Size = 0;

    consteval TAttributeName(const char* name)
    {
        for (; name[Size]; ++Size) {
            const char c = name[Size];
            if (Size == 8 || uint8_t(c) >= 0x80) throw "not a short ASCII name";
            Key |= uint64_t(uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)) << (8 * Size);
        }
    }
};

class TTag
{
  public:
    // Keeps a copy of the token and finds its name and code; the attributes are read from the
    // copy when first asked for, so tags whose attributes nobody reads cost no more than their name.
    void Parse(std::string_view token);
    // Token `index` of `tokens`, with what the tokenizer already found; the tag reads the token
    // where it is when asked for its name or attributes, so `tokens` must outlive those questions.
    void Parse(const TMarkupTokens& tokens, size_t index);
    // The code of the token last parsed (see TTagCode).
    int32_t Code() const { return code_; }
    // "<" + name + ">" for a tag, else the token itself.
    std::string Name() const;
    // "NAME" + "\r" + value, or "NAME" alone for an attribute without value, in written order.
    std::vector<std::string> Items() const;

    bool Has(std::string_view attribute) const;
    // The value of the first attribute of that name (case-insensitive); `fallback` when absent.
    // An attribute written without a value reads as "".
    std::string Value(std::string_view attribute, std::string_view fallback = {}) const;
    // The same value without a copy, or none when absent: a view into the tag, or into `scratch`
    // for a word that holds a line end. Valid while both stay unchanged.
    // Inline, as it runs several times for each tag SetText reads.
    std::optional<std::string_view> Lookup(TAttributeName attribute, std::string& scratch) const
    {
        if (!itemsRead_) ReadItems();
        for (const TItem& item : items_)
            if (item.Key == attribute.Key && item.KeySize == attribute.Size)
                return item.KeySize == item.Size ? ValueText(item) : ValueOf(&item, scratch);
        return std::nullopt;
    }

  private:
    // A word after the name, and its value when "=" gave one: places in `text_`.
    struct TItem
    {
        size_t At, Size, ValueAt, ValueSize;
        size_t KeySize; // up to a line end inside the word, which only a value may hold
        uint64_t Key;   // the key's bytes, ASCII letters upper-case, when it is up to eight
        bool HasValue;
    };

    enum class TShape : uint8_t
    {
        Text,  // not a tag: the name is the token
        Tag,   // a tag with a name
        Blank, // brackets around blanks only: "<>"
    };

    // A copy of the token and eight bytes more, so that a name is read as one 64-bit word; or
    // the token where the tokenizer left it, with what the tokenizer found there, from which the
    // places of its parts are worked out when asked for. Held as a flag, so that a copied tag
    // reads its own copy.
    std::vector<char> copy_;
    std::string_view token_;
    bool copied_ = false;
    TTokenFacts handed_;
    // The places in a copied token.
    TShape shape_ = TShape::Text;
    size_t nameAt_ = 0, nameSize_ = 0;
    size_t itemsAt_ = 0, itemsEnd_ = 0; // the words after the name
    int32_t code_ = tcText;
    mutable std::vector<TItem> items_; // reused from parse to parse
    mutable bool itemsRead_ = false;

    std::string_view Text() const { return copied_ ? std::string_view(copy_.data(), token_.size()) : token_; }
    std::string_view Word(const TItem& item) const { return Text().substr(item.At, item.Size); }
    // The value as written after "=", "" without one.
    std::string_view ValueText(const TItem& item) const
    {
        return item.HasValue ? Text().substr(item.ValueAt, item.ValueSize) : std::string_view();
    }
    const TItem* Find(std::string_view attribute) const;
    // An ASCII name of up to eight bytes, as every name the markup knows, is found by its key.
    const TItem* FindKey(uint64_t key, size_t size) const;
    std::optional<std::string_view> ValueOf(const TItem* item, std::string& scratch) const;
    const std::vector<TItem>& ReadItems() const;
};

// Inline: called once for every token, and with known facts it only keeps them.
inline void TTag::Parse(const TMarkupTokens& tokens, size_t index)
{
    const TTokenFacts facts = tokens.Facts[index];
    if (facts.Code < 0) return Parse(tokens.Tokens[index]);
    token_ = tokens.Tokens[index];
    copied_ = false;
    handed_ = facts;
    code_ = facts.Code;
    itemsRead_ = false;
}

// The code of a tag name without brackets (case-insensitive): 2.. or 1.
int32_t TagCodeOfName(std::string_view name);

// "#RRGGBB" as a 0x00BBGGRR colour; `fallback` without "#" or with a non-hexadecimal digit.
int32_t ParseMarkupColor(std::string_view value, int32_t fallback);

// Event and link values: "\\\"" and "\\\\" lose their backslash, "\\n" becomes "\r\n".
std::string UnescapeMarkupValue(std::string_view value);

// 1 "LEFT", 2 "RIGHT", 3 "CENTER", 4 "TOP", 5 "BOTTOM"; `fallback` for a name outside low..high.
uint8_t ParseAlignName(std::string_view name, uint8_t low, uint8_t high, uint8_t fallback);

// An integer stack that answers its default while empty; popping an empty stack does nothing.
template <class T> class TTagStack
{
  public:
    explicit TTagStack(T fallback = T()) : fallback_(std::move(fallback)) {}
    const T& Top() const { return items_.empty() ? fallback_ : items_.back(); }
    void Push(T value) { items_.push_back(std::move(value)); }
    void Pop()
    {
        if (!items_.empty()) items_.pop_back();
    }
    void SetDefault(T value) { fallback_ = std::move(value); }

  private:
    T fallback_;
    std::vector<T> items_;
};

// The state while one text is converted.
struct TTagValList
{
    uint8_t Style = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    uint8_t NoBreak = 0;
    std::string Ruby;
    std::string Link;
    TTagStack<int32_t> SizeStack{0};
    TTagStack<int32_t> ColorStack{-1};
    TTagStack<int32_t> BorderColorStack{-1};
    TTagStack<int32_t> ShadowColorStack{-1};
    TTagStack<int32_t> BorderStack{-1};
    TTagStack<int32_t> ShadowStack{-1};
    TTagStack<int32_t> WaitStack{0};
    TTagStack<std::string> FontStack{std::string()};
    TTagStack<uint8_t> AlignStack{1};

    // "FONT": pushes onto every stack of the tag.
    void PushFont(const TTag& tag);
    void PopFont();
};

// Caps of sizes and outline widths wherever they are used.
constexpr int32_t MaxGlyphSize = 512;
constexpr int32_t MaxOutline = 32;

} // namespace ruko
