#pragma once
// A laid-out text document. Markup becomes a flat list of glyphs (SetText), layout cuts them into
// rows and pages of the document's width and height, and a page is rendered into the document's
// glyph surfaces and typed onto a display surface frame by frame with a per-glyph opacity.
#include "base/rect.h"
#include "graphics/dibsfc.h"
#include "io/bigstream.h"
#include "words/glyphcanvas.h"
#include "words/glyphkeep.h"
#include "words/glyphs.h"
#include "words/markup.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ruko {

class TWdRow : public TWdGlyph
{
  public:
    using TWdGlyph::TWdGlyph;

    const TWdRow* AsRow() const override { return this; }

    std::vector<TWdGlyph*> Children;
    std::unique_ptr<TWdSpace> IndentSpace;
    int64_t Left = 0, Right = 0;
    uint8_t Align = 1;
    int64_t StartX = 0; // where arranging put the first glyph
    // The running maxima the row height comes from.
    int64_t CharHeight = 0, TopImage = 0, CentreImage = 0, BottomImage = 0;
    bool HasContent = false; // a glyph beside the indent space
    bool HasImage = false;   // arranging asks each child for its alignment only then

    void Add(TWdGlyph* glyph);
    // Add for a glyph known not to be an image.
    void AddText(TWdGlyph* glyph)
    {
        glyph->Parent = this;
        Children.push_back(glyph);
        HasContent = true;
        CharHeight = std::max(CharHeight, glyph->Height);
    }
    // The position of `glyph` among the children, or their count. Glyphs asking in row order
    // find theirs at once.
    size_t IndexOf(const TWdGlyph* glyph) const;
    int64_t CurrentHeight() const;
    // Space above and below the characters that centre-, top- and bottom-aligned images need.
    void Extents(int64_t& above, int64_t& below) const;
    void Arrange();
    std::string GetText() const override;
    std::string GetPlainText() const override;

  private:
    mutable size_t lastIndex_ = 0; // where IndexOf found the last glyph
};

class TWdPage : public TWdGlyph
{
  public:
    explicit TWdPage(TKwWord& word);
    ~TWdPage() override;

    std::vector<std::unique_ptr<TWdRow>> Rows;

    TWdPage* AsPage() override { return this; }

    // Typing state.
    int64_t ScrollPos = 0;
    TWdGlyph* Hovered = nullptr;
    std::vector<TWdGlyph*> Fading;
    std::vector<TWdGlyph*> Animated;
    int64_t Budget = 0;
    int32_t CurrentRow = 0, CurrentGlyph = 0;
    int32_t DelayCounter = 0; // never set; kept for the typing loop's first rule
    std::string PendingEvents;
    int64_t FadeAccumulator = 0;
    bool Finished = false;
    bool EventCollected = false;

    TWdRow& OpenRow(int64_t y);
    void Arrange();
    int64_t LayoutHeight() const;

    // One frame of typing: `finished` is set once, when every glyph has been reached and none
    // is fading any more; `typedText` receives the characters reached ("*" for an image).
    void Type(bool& finished, std::string& typedText);
    bool HasMoreToType() const;
    // Renders every glyph (with `restart`, from opacity 0) into the document's glyph surfaces.
    void Prepare(bool restart);
    void ResetPlayback();
    void ShowAll();
    void Draw() override;
    // (−1, −1) for none.
    void UpdateHover(int64_t x, int64_t y);
    // The glyph under a point of the display surface, or none.
    TWdGlyph* HitTest(int64_t x, int64_t y) const;
    // The link string of the glyph under a point ("" for none).
    std::string LinkAt(int64_t x, int64_t y) const;
    void SetScroll(int64_t scroll);
    std::string GetText() const override;
    std::string GetPlainText() const override;
    void SaveState(TKwBigStream& s) const override;
    void LoadState(TKwBigStream& s) override;
    // What the stored page state lacks for typing to go on exactly where it was: the time budget,
    // the fade accumulator and the glyphs still fading. Written after the states of all pages,
    // where older readers stop.
    void SaveTiming(TKwBigStream& s) const;
    void LoadTiming(TKwBigStream& s);
    void ClearChildren();
    // Glyphs in row order.
    template <class F> void ForEachGlyph(F f) const
    {
        for (const std::unique_ptr<TWdRow>& row : Rows)
            for (TWdGlyph* glyph : row->Children)
                f(glyph);
    }
    void Detach();

  private:
    void MoveCaret();
    void SetLinkActive(TWdGlyph* first, bool active);
};

using TWdPageList = std::vector<std::unique_ptr<TWdPage>>;

class TKwWord
{
  public:
    TKwWord();
    ~TKwWord();
    TKwWord(const TKwWord&) = delete;
    TKwWord& operator=(const TKwWord&) = delete;

    // --- settings, in the order of their record ---
    int32_t OriginX = 0, OriginY = 0;
    int32_t DefaultSize = 12;
    std::string DefaultFont; // "ＭＳ ゴシック"
    int32_t TextColor = 0;
    int32_t PageHeight = 0;
    int32_t Width = 0;
    int32_t FontQuality = 3;
    int32_t LineSpacing = 0;
    uint8_t Paging = 1;
    int32_t LinkColor = 0xFF0000;
    int32_t ActiveLinkColor = 0x008000;
    int32_t FadeTime = 1;
    int32_t BorderColor = 0x808080;
    int32_t ImageAlpha = 255;
    uint8_t Paused = 0;
    int32_t CaretX = 0, CaretY = 0;
    int32_t CaretHeight = 0;
    int32_t SpeedFactor = 256;
    uint8_t EventsWhileTyping = 0;
    int32_t ShadowColor = 0;
    int32_t DefaultBorder = 0, DefaultShadow = 0;
    uint8_t FontChangeable = 1;

    // --- not stored ---
    std::vector<std::unique_ptr<TWdGlyph>> Glyphs;
    TDecorateList Decorations;
    TCustomDIBX* DisplaySurface = nullptr;
    TDIBX GlyphSurface;
    TDIBX GlyphMask;
    TRect ClipRect;
    std::vector<TRect> DirtyRects;
    std::vector<std::string> VarValues; // "name=value", line breaks as "\001"
    std::function<void(TKwWord&, const std::string&)> OnEvent;
    int32_t DecorationBase = 0;
    mutable TGlyphKeep KeptGlyphs; // aged by each new text
    TRect MaskWritten;             // where GlyphMask may hold coverage: what a new render clears
    TGlyphCanvas Canvas;           // draws into GlyphSurface and GlyphMask

    // Caps: sizes 1..512 (≤ 0 the default), outlines 0..32, image opacity 0..511, fade ≥ 0.
    int32_t DrawnDefaultSize() const { return DefaultSize <= 0 ? 12 : std::min(DefaultSize, MaxGlyphSize); }
    int32_t DrawnDefaultBorder() const { return std::clamp(DefaultBorder, 0, MaxOutline); }
    int32_t DrawnDefaultShadow() const { return std::clamp(DefaultShadow, 0, MaxOutline); }
    int32_t DrawnImageAlpha() const;
    int32_t DrawnFadeTime() const;

    // Markup lines into glyphs. Raises "<A>タグにHREF値がありません" (the glyphs made so far stay).
    void SetText(const std::vector<std::string>& lines);
    void Clear();
    int32_t GetGlyphCount() const { return int32_t(Glyphs.size()); }
    TWdGlyph* GetGlyph(int64_t i) const;
    int32_t IndexOfGlyph(const TWdGlyph* glyph) const;
    void InsertGlyph(int64_t i, std::unique_ptr<TWdGlyph> glyph);
    void DeleteGlyph(int64_t i);
    int32_t GlyphIndexOfSource(int64_t n) const;
    int64_t SourceOffsetOf(const TWdGlyph* glyph) const;

    // Lays glyphs first .. GlyphIndexOfSource(lastSource) (to the end for a negative or too large
    // lastSource) out into new pages appended to `pages`.
    void Layout(TWdPageList& pages, int32_t first = 0, int64_t lastSource = -1);
    // Lays glyphs first .. last (indexes, clamped to the list) out into new pages.
    void LayoutGlyphs(TWdPageList& pages, int32_t first, int32_t last);
    void EvaluateRange(int32_t first, int32_t last, bool force);
    void RemoveExpansionRange(int32_t first, int32_t last);
    void StartAnimations();
    void StopAnimations();
    void AppendCopy(const TKwWord& source, int32_t first, int32_t last);
    void FireEvent(const std::string& value);

    // Records. A damaged record raises and leaves the document unchanged.
    void SaveGlyphs(TKwBigStream& s) const;
    void LoadGlyphs(TKwBigStream& s);
    void SaveSettings(TKwBigStream& s) const;
    void LoadSettings(TKwBigStream& s, int32_t version);

    // What measuring a character takes from its decoration, the same for every code: a
    // character's width is its advance plus `ExtraWidth`.
    struct TCharLook
    {
        int32_t Size = 0;
        int32_t Style = 0;
        const std::string* Face = nullptr; // null: every character is a square cell
        int64_t ExtraWidth = 0;            // italic slant, outline and shadow
        int64_t Height = 0;
    };
    // `decoration` must outlive the look.
    TCharLook LookOf(const TDecorate& decoration, bool linked) const;
    int64_t AdvanceOf(uint16_t code, const TCharLook& look) const;
    // The measured size of a character in a decoration.
    void MeasureChar(uint16_t code, const TDecorate& decoration, bool linked, int64_t& width,
                     int64_t& height) const;
    // A glyph of `FontPixelMan` (set) through the glyphs this document keeps; valid until the next.
    const TFontPixel& FindGlyph(uint16_t code, const std::string& face, int32_t style, int32_t size) const
    {
        return KeptGlyphs.Get(*FontPixelMan, code, face, style, size);
    }
    // How the characters of one decoration draw (as TWdChar's Drawn* give it), with colours as
    // pixels of the glyph surface and their glyphs' keys. Worked out once per render: settings,
    // decorations and surfaces may change between renders, never during one.
    struct TDrawLook
    {
        int32_t Size = 0, Border = 0, Shadow = 0, Style = 0;
        uint32_t Text = 0, BorderPixel = 0, ShadowPixel = 0; // outline colours only when outlined
        bool Outlined = false;
        TGlyphKeep::TLook Glyphs, Ruby; // Ruby: at the ruby's size, for a decoration with ruby
    };
    // Starts a render: every look is worked out again.
    void BeginRender() { ++renderPass_; }
    // The look of `c`, whose page is being rendered with FontPixelMan set.
    TDrawLook& DrawLookOf(const TWdChar& c)
    {
        if (drawLookPass_ == renderPass_ && drawLookDecoration_ == c.Decoration &&
            drawLookLinked_ == !c.Link.empty() && drawLookActive_ == c.Active)
            return drawLook_;
        return FindDrawLook(c);
    }
    // Sizes the glyph surfaces to the visible area (each side at most 16384).
    void EnsureGlyphSurfaces();
    void AddDirty(const TRect& rect);
    // A glyph rectangle of the page on the glyph surface and on the display surface.
    TRect VisibleArea() const;

    // Pages this document's glyphs are laid out in; a page leaves when it is freed.
    std::set<TWdPage*> LivePages;

  private:
    friend class TKwWordLayout;
    void DetachPages();
    // Appends a character glyph, in the storage of one of the last text's when there is one left.
    TWdChar& AddChar(uint16_t code, TDecorate* decoration)
    {
        while (!spareChars_.empty() && !spareChars_.back())
            spareChars_.pop_back();
        if (spareChars_.empty()) return AddNewChar(code, decoration);
        auto& c = static_cast<TWdChar&>(*spareChars_.back());
        Glyphs.push_back(std::move(spareChars_.back()));
        spareChars_.pop_back();
        ReuseChar(c, code, decoration);
        return c;
    }
    TWdChar& AddNewChar(uint16_t code, TDecorate* decoration);
    // Makes `c` what a new TWdChar(*this, code, decoration) is, with the storage its link has.
    void ReuseChar(TWdChar& c, uint16_t code, TDecorate* decoration);

    // The last text's glyph list where only its character glyphs (without decorations) are
    // left, in their places, the others empty: a new text reuses their storage from the end.
    std::vector<std::unique_ptr<TWdGlyph>> spareChars_;
    TDrawLook& FindDrawLook(const TWdChar& c);
    // The last look asked for, and what it was asked for: neighbours mostly share one.
    TDrawLook drawLook_;
    const TDecorate* drawLookDecoration_ = nullptr;
    bool drawLookLinked_ = false, drawLookActive_ = false;
    uint64_t drawLookPass_ = 0, renderPass_ = 1;
};

// May a row end between p and n?
bool BreakAllowed(const TWdGlyph& p, const TWdGlyph& n);
// Characters (codes as glyphs carry them) that may not start a row, and those that may not end one.
bool MayNotStart(uint16_t code);
bool MayNotEnd(uint16_t code);
// The rules of BreakAllowed that plain characters decide: not inside a single-byte word, a blank
// stays with the word before it, and n may start a row.
bool CharBreakAllowed(uint16_t p, uint16_t n);

constexpr int32_t MaxGlyphSurfaceSide = 16384;
constexpr int32_t GlyphStreamVersion = 102;

} // namespace ruko
