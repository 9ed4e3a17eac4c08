#pragma once
// The glyphs of a text document: shared decorations, the leaf glyphs markup makes (characters,
// images and inline operations) and the rows and pages layout groups them into. A document owns
// its leaf glyphs; a page owns its rows, a row its indent space, and rows hold the leaves only by
// pointer (the page detaches itself from its document before either goes away).
#include "base/rect.h"
#include "io/bigstream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruko {

class TKwWord;
class TWdPage;
class TWdRow;
class TWdChar;
class TBromItem;
class TRukoParser;

// One shared decoration. −1 colours, size 0, negative widths and "" stand for the document's.
struct TDecorate
{
    int32_t RefCount = 0;
    int32_t Color = -1;
    int32_t BorderColor = -1;
    int32_t ShadowColor = -1;
    int32_t Size = 0;
    uint8_t Style = 0;
    std::string FontName;
    uint8_t NoBreak = 0;
    std::string Ruby;
    int32_t Border = -1;
    int32_t Shadow = -1;

    bool SameLook(const TDecorate& other) const;
    void Save(TKwBigStream& s) const;
    // `version` is the glyph stream's.
    void Load(TKwBigStream& s, int32_t version);
};

// Interned decorations: asking for an existing combination shares it.
class TDecorateList
{
  public:
    TDecorate* Acquire(const TDecorate& wanted);
    void Release(TDecorate* decoration);
    // `decoration` with one field changed: in place when the caller holds its only reference.
    template <class Edit> TDecorate* Change(TDecorate* decoration, Edit edit)
    {
        if (decoration->RefCount == 1) {
            TDecorate changed = *decoration;
            edit(changed);
            // In place unless the new look exists already.
            for (const std::unique_ptr<TDecorate>& d : items_)
                if (d.get() != decoration && d->SameLook(changed)) {
                    Release(decoration);
                    return Acquire(changed);
                }
            edit(*decoration);
            return decoration;
        }
        TDecorate changed = *decoration;
        edit(changed);
        Release(decoration);
        return Acquire(changed);
    }
    int32_t IndexOf(const TDecorate* decoration) const;
    TDecorate* At(int64_t index) const;
    size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }
    // Appends a loaded decoration as it is (its count is recomputed by the loader).
    TDecorate* Append(std::unique_ptr<TDecorate> decoration);
    std::vector<std::unique_ptr<TDecorate>>& Items() { return items_; }

  private:
    std::vector<std::unique_ptr<TDecorate>> items_;
};

// Kind codes stored before every glyph.
enum TGlyphKind : uint8_t
{
    gkOther = 0,
    gkChar = 1,
    gkAlign = 2,
    gkReturn = 3,
    gkIndent = 4,
    gkUndent = 5,
    gkEvent = 6,
    gkVar = 7,
    gkImg = 9,
    gkHistChar = 10,
};

class TWdGlyph
{
  public:
    explicit TWdGlyph(TKwWord& word) : Word(&word) {}
    virtual ~TWdGlyph() = default;
    TWdGlyph(const TWdGlyph&) = delete;
    TWdGlyph& operator=(const TWdGlyph&) = delete;

    TKwWord* Word;
    int64_t X = 0, Y = 0; // relative to the parent
    int64_t Width = 0, Height = 0;
    TWdGlyph* Parent = nullptr;

    virtual uint8_t GetKind() const { return gkOther; }
    virtual bool IsReal() const { return false; }
    // This glyph as a character glyph, or null: cheaper than a dynamic_cast for each neighbour.
    virtual const TWdChar* AsChar() const { return nullptr; }
    virtual const TWdRow* AsRow() const { return nullptr; }
    virtual TWdPage* AsPage() { return nullptr; }
    virtual uint16_t GetCharCode() const { return 0; }
    virtual bool GetNoBreak() const { return false; }
    virtual const std::string& GetRuby() const;
    virtual const std::string& GetLink() const;
    // Alignment of an image (1..5) or of an alignment change; 0 for the rest.
    virtual uint8_t GetAlign() const { return 0; }
    virtual bool IsLineBreak() const { return false; }
    virtual int64_t GetWait() const { return 0; }
    virtual int32_t GetAlpha() const { return 255; }
    virtual void SetAlpha(int32_t) {}
    virtual std::string GetText() const { return {}; }
    virtual std::string GetPlainText() const { return {}; }
    virtual int32_t GetSourceLength() const { return 1; }
    virtual void Measure() {}
    virtual void Render(bool) {}
    virtual void EraseRendered() {}
    virtual void Draw() {}
    virtual void Invalidate();
    virtual void SaveToStream(TKwBigStream&) const {}
    virtual void LoadFromStream(TKwBigStream&, int32_t) {}
    virtual void SaveState(TKwBigStream&) const {}
    virtual void LoadState(TKwBigStream&) {}
    virtual void Evaluate(bool) {}
    virtual void RemoveExpansion() {}
    virtual bool IsAnimated() const { return false; }
    virtual void Animate(int64_t) {}
    virtual void StartAnimation() {}
    virtual void StopAnimation() {}
    virtual void CollectValues(std::vector<std::string>&) const {}
    // A copy in `into` (for AppendCopy), or none for glyphs no document stores.
    virtual std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const;

    // Fading out.
    virtual void StartFade(int64_t) {}
    virtual bool FadeStep(int64_t) { return true; }

    TWdPage* GetPage() const;
    // Position on the page.
    int64_t PageX() const;
    int64_t PageY() const;
    // GetPage, PageX and PageY in one walk up.
    TWdPage* GetPagePlace(int64_t& x, int64_t& y) const;
    TRect PageRect() const;
};

// Glyphs shown with an opacity.
class TWdReal : public TWdGlyph
{
  public:
    using TWdGlyph::TWdGlyph;
    std::string Link;
    bool Active = false;
    int32_t Alpha = 0;
    int64_t Wait = 0;
    int64_t FadeTime = 0, FadeElapsed = 0;
    int32_t FadeFrom = 0;

    bool IsReal() const override { return true; }
    const std::string& GetLink() const override { return Link; }
    int64_t GetWait() const override { return Wait; }
    int32_t GetAlpha() const override { return Alpha; }
    void SetAlpha(int32_t alpha) override;
    void SaveState(TKwBigStream& s) const override;
    void LoadState(TKwBigStream& s) override;
    void StartFade(int64_t duration) override;
    bool FadeStep(int64_t elapsed) override;
};

class TWdChar : public TWdReal
{
  public:
    TWdChar(TKwWord& word, uint16_t code, TDecorate* decoration)
        : TWdReal(word), Decoration(decoration), CharCode(code)
    {
    }
    ~TWdChar() override;

    TDecorate* Decoration = nullptr;
    uint16_t CharCode = 0;
    TRect RenderedRect; // on the glyph surface

    uint8_t GetKind() const override { return gkChar; }
    const TWdChar* AsChar() const override { return this; }
    uint16_t GetCharCode() const override { return CharCode; }
    bool GetNoBreak() const override { return Decoration && Decoration->NoBreak; }
    const std::string& GetRuby() const override;
    std::string GetText() const override;
    std::string GetPlainText() const override;
    void Measure() override;
    void Render(bool reset) override;
    void EraseRendered() override;
    void Draw() override;
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;

    // The drawn size, colours and widths after the document's defaults and the caps.
    int32_t DrawnSize() const;
    int32_t DrawnBorder() const;
    int32_t DrawnShadow() const;
    int32_t DrawnStyle() const;
    const std::string& DrawnFont() const;
    int32_t DrawnColor() const;

  protected:
    // Does the glyph start a ruby run? Expression output directly after its expression does not.
    virtual bool FollowsItsExpression() const { return false; }
};

// A character an expression glyph inserted: stands for no source character.
class TWdVarChar : public TWdChar
{
  public:
    TWdVarChar(TKwWord& word, uint16_t code, TDecorate* decoration, const TWdGlyph* owner)
        : TWdChar(word, code, decoration), Owner(owner)
    {
    }
    const TWdGlyph* Owner;
    uint8_t GetKind() const override { return gkOther; }
    int32_t GetSourceLength() const override { return 0; }
    std::unique_ptr<TWdGlyph> Copy(TKwWord&) const override { return nullptr; }

  protected:
    bool FollowsItsExpression() const override;
};

class TWdSpace : public TWdGlyph
{
  public:
    TWdSpace(TKwWord& word, int64_t width) : TWdGlyph(word) { Width = width; }
    int32_t GetSourceLength() const override { return 0; }
};

class TWdImg : public TWdReal
{
  public:
    TWdImg(TKwWord& word, std::string source, uint8_t align);
    ~TWdImg() override;

    std::string Source;
    uint8_t ImgAlign = 5;
    uint8_t NoBreak = 0;
    std::string Ruby;
    TBromItem* Image = nullptr; // from the image cache, or none
    size_t Frame = 0;
    int64_t FrameTime = 0;
    bool Animating = false;

    uint8_t GetKind() const override { return gkImg; }
    uint8_t GetAlign() const override { return ImgAlign; }
    bool GetNoBreak() const override { return NoBreak; }
    const std::string& GetRuby() const override { return Ruby; }
    std::string GetPlainText() const override { return "*"; }
    void Measure() override;
    void Draw() override;
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    bool IsAnimated() const override;
    void Animate(int64_t elapsed) override;
    void StartAnimation() override { Animating = true; }
    void StopAnimation() override { Animating = false; }
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;

  private:
    void ReleaseImage();
};

class TWdOpeReturn : public TWdGlyph
{
  public:
    using TWdGlyph::TWdGlyph;
    uint8_t Clear = 0;
    uint8_t GetKind() const override { return gkReturn; }
    bool IsLineBreak() const override { return true; }
    std::string GetPlainText() const override { return "\r\n"; }
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;
};

class TWdVarReturn : public TWdOpeReturn
{
  public:
    using TWdOpeReturn::TWdOpeReturn;
    uint8_t GetKind() const override { return gkOther; }
    int32_t GetSourceLength() const override { return 0; }
    std::unique_ptr<TWdGlyph> Copy(TKwWord&) const override { return nullptr; }
};

class TWdOpeAlign : public TWdGlyph
{
  public:
    TWdOpeAlign(TKwWord& word, uint8_t align) : TWdGlyph(word), Align(align) {}
    uint8_t Align;
    uint8_t GetKind() const override { return gkAlign; }
    uint8_t GetAlign() const override { return Align; }
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;
};

class TWdOpeIndent : public TWdGlyph
{
  public:
    using TWdGlyph::TWdGlyph;
    uint8_t GetKind() const override { return gkIndent; }
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;
};

class TWdOpeUndent : public TWdGlyph
{
  public:
    using TWdGlyph::TWdGlyph;
    uint8_t GetKind() const override { return gkUndent; }
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;
};

class TWdOpeEvent : public TWdGlyph
{
  public:
    TWdOpeEvent(TKwWord& word, std::string value, bool endFlag)
        : TWdGlyph(word), Value(std::move(value)), EndFlag(endFlag)
    {
    }
    std::string Value; // bare; the stored record marks the end flag with a leading "\001"
    bool EndFlag = false;
    uint8_t GetKind() const override { return gkEvent; }
    int64_t GetWait() const override { return EndFlag ? 1 : 0; }
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;
};

// An expression shown as text: its value's characters are inserted after it.
class TWdOpeVar : public TWdGlyph
{
  public:
    TWdOpeVar(TKwWord& word, std::string expression, TDecorate* decoration);
    ~TWdOpeVar() override;

    TDecorate* Decoration = nullptr;
    std::string Expression;
    int64_t Wait = 0;
    std::string Link;
    std::unique_ptr<TRukoParser> Compiled; // documents stored by old versions
    std::vector<TWdGlyph*> Expansion;      // owned by the document's glyph list

    uint8_t GetKind() const override { return gkVar; }
    bool GetNoBreak() const override { return Decoration && Decoration->NoBreak; }
    const std::string& GetRuby() const override;
    const std::string& GetLink() const override { return Link; }
    int64_t GetWait() const override { return Wait; }
    void Evaluate(bool force) override;
    void RemoveExpansion() override;
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    void SaveState(TKwBigStream& s) const override;
    void LoadState(TKwBigStream& s) override;
    void CollectValues(std::vector<std::string>& list) const override;
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;

  protected:
    // The value shown, or nothing.
    bool Value(std::string& shown) const;
};

class TWdOpeHistChar : public TWdOpeVar
{
  public:
    using TWdOpeVar::TWdOpeVar;
    uint8_t GetKind() const override { return gkHistChar; }
    void Evaluate(bool force) override
    {
        if (force) TWdOpeVar::Evaluate(force);
    }
    std::unique_ptr<TWdGlyph> Copy(TKwWord& into) const override;
};

// Where ruby character k (from 1) of n starts over a run `runWidth` wide, before its own
// centring: (2k − 1) · runWidth / 2n, rounded half to even.
int64_t RubyCharOffset(int64_t k, int64_t runWidth, int64_t count);

// A glyph of a kind code, empty; none for codes without a class.
std::unique_ptr<TWdGlyph> MakeGlyphOfKind(TKwWord& word, uint8_t kind);

} // namespace ruko
