/*
 * Turns markup lines into a flat list of glyphs, each character pointing at a reference-counted
 * decoration shared through Decorations, and keeps that list: insertion, deletion, source offsets
 * and ranges of evaluation or animation. It also measures characters for layout, sizes the glyph
 * surfaces and mask to the visible area, and writes and reads the glyphs and settings as records.
 * Pages in LivePages hold raw pointers into Glyphs, so DetachPages runs before any glyph is freed.
 * SetText starts with Clear, which moves the old character glyphs into spareChars_ so AddChar can
 * reuse their storage.
 */
#include "words/kwword.h"

#include "base/error.h"
#include "base/numtext.h"
#include "base/text.h"
#include "io/fields.h"
#include "params/paramcollection.h"
#include "words/fontpixels.h"
#include "words/markup.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

namespace ruko {

// The colour surface starts empty at 32 bits and the mask at 8 bits; EnsureGlyphSurfaces gives
// them their real size later.
TKwWord::TKwWord() : DefaultFont(Utf8ToCp932("ＭＳ ゴシック"))
{
    GlyphSurface.SetSize(0, 0, 32);
    GlyphMask.SetSize(0, 0, 8);
}

TKwWord::~TKwWord()
{
    // Pages keep raw glyph pointers in their rows, Fading, Animated and Hovered, so they are
    // detached before Glyphs frees the glyphs.
    DetachPages();
    Glyphs.clear(); // they release their decorations
}

void TKwWord::DetachPages()
{
    // The loop walks a copy, so it works whether or not Detach erases the page from LivePages.
    const std::set<TWdPage*> pages = LivePages;
    for (TWdPage* page : pages)
        page->Detach();
}

int32_t TKwWord::DrawnImageAlpha() const
{
    // Keeps image opacity in 0..511: for example, 600 draws as 511 and -5 as 0.
    return std::clamp(ImageAlpha, 0, 511);
}

int32_t TKwWord::DrawnFadeTime() const
{
    return std::max(FadeTime, 0);
}

// ---- conversion ------------------------------------------------------------------------------

void TKwWord::SetText(const std::vector<std::string>& lines)
{
    // Clear leaves the old character glyphs in spareChars_, where AddChar below takes them back.
    Clear();
    // One line is the source as it is; more are joined with line ends.
    std::string joined;
    // The loop runs only for two or more lines: {"ab","c"} becomes "ab\rc". No lines at all leave
    // an empty source.
    for (size_t i = 0; lines.size() > 1 && i < lines.size(); ++i) {
        if (i) joined += '\r';
        joined += lines[i];
    }
    // A single line is viewed in place rather than copied.
    const std::string_view source = lines.size() == 1 ? std::string_view(lines[0]) : joined;
    TTagValList state;
    // Without ParamMan, text waits 50 by default.
    state.WaitStack.SetDefault(ParamMan ? ParamMan->TextDelay : 50);
    // Builds a decoration from the top of each state stack and hands it to Decorations.Acquire.
    auto decoration = [&] {
        TDecorate d;
        d.Color = state.ColorStack.Top();
        d.BorderColor = state.BorderColorStack.Top();
        d.ShadowColor = state.ShadowColorStack.Top();
        d.Size = state.SizeStack.Top();
        d.Style = state.Style;
        d.FontName = state.FontStack.Top();
        d.NoBreak = state.NoBreak;
        d.Ruby = state.Ruby;
        d.Border = state.BorderStack.Top();
        d.Shadow = state.ShadowStack.Top();
        return Decorations.Acquire(d);
    };
    // The look of the last glyph made, shared again until a tag changes the state it comes from.
    TDecorate* lastLook = nullptr;
    // Each call stands for one more reference. Until a decorating tag resets lastLook, consecutive
    // glyphs share one decoration and only its RefCount grows.
    auto look = [&] {
        if (lastLook)
            ++lastLook->RefCount;
        else
            lastLook = decoration();
        return lastLook;
    };
    auto add = [&](std::unique_ptr<TWdGlyph> glyph) { Glyphs.push_back(std::move(glyph)); };
    // Variable glyphs take the wait and link in force where their tag stands.
    auto addVar = [&](std::unique_ptr<TWdOpeVar> glyph) {
        glyph->Wait = state.WaitStack.Top();
        glyph->Link = state.Link;
        add(std::move(glyph));
    };
    TTag tag;
    std::string scratch; // attribute values read through the tag
    const TMarkupTokens tokens = SplitMarkup(source);
    for (size_t k = 0; k < tokens.Tokens.size(); ++k) {
        const std::string_view token = tokens.Tokens[k];
        // A token whose code the tokenizer knows is no comment.
        if (tokens.Facts[k].Code < 0 && IsCommentToken(token)) continue;
        tag.Parse(tokens, k);
        const int32_t code = tag.Code();
        // Tags that change what a decoration is made of.
        if (code >= tcB && code <= tcEndRuby) lastLook = nullptr;
        switch (code) {
        case tcText: {
            const int32_t wait = state.WaitStack.Top();
            const bool linked = !state.Link.empty();
            // Reads the text as two-byte codes where a lead byte has a byte after it: lead 0x82
            // followed by 0xA0 gives 0x82A0. A lead byte in the last place stands alone.
            for (size_t pos = 0; pos < token.size();) {
                const uint8_t lead = uint8_t(token[pos]);
                const bool wide = pos + 1 < token.size() && IsLeadByte(lead);
                const uint16_t charCode = wide ? uint16_t(lead << 8 | uint8_t(token[pos + 1])) : lead;
                TWdChar& glyph = AddChar(charCode, look());
                // Only set when linked: ReuseChar has already emptied the link of a reused glyph.
                if (linked) glyph.Link = state.Link;
                glyph.Wait = wait;
                pos += wide ? 2 : 1;
            }
            break;
        }
        case tcA: {
            const std::optional<std::string_view> href = tag.Lookup("HREF", scratch);
            // RaiseError ends the conversion here; the glyphs made so far stay in Glyphs.
            if (!href) RaiseError(Utf8ToCp932("<A>タグにHREF値がありません"));
            state.Link = UnescapeMarkupValue(*href);
            break;
        }
        case tcEndA:
            state.Link.clear();
            break;
        case tcB:
        case tcEndB:
        case tcI:
        case tcEndI:
        case tcU:
        case tcEndU:
        case tcS:
        case tcEndS: {
            const uint8_t bit = code <= tcEndB ? 1 : code <= tcEndI ? 2 : code <= tcEndS ? 8 : 4;
            // Opening tags have the even codes.
            if (code % 2 == 0)
                state.Style |= bit;
            else
                state.Style &= uint8_t(~bit);
            break;
        }
        case tcFont:
            state.PushFont(tag);
            break;
        case tcEndFont:
            state.PopFont();
            break;
        case tcNoBr:
            state.NoBreak = 1;
            break;
        case tcEndNoBr:
            state.NoBreak = 0;
            break;
        case tcRuby:
            state.Ruby.assign(tag.Lookup("VALUE", scratch).value_or(std::string_view()));
            break;
        case tcEndRuby:
            state.Ruby.clear();
            break;
        case tcDiv:
            // Each DIV pushes an alignment and emits an align glyph, so layout sees the change at
            // exactly this point in the text.
            state.AlignStack.Push(ParseAlignName(tag.Value("ALIGN"), 1, 3, 1));
            add(std::make_unique<TWdOpeAlign>(*this, state.AlignStack.Top()));
            break;
        case tcEndDiv:
            state.AlignStack.Pop();
            // The closing tag emits an align glyph for the alignment it restores.
            add(std::make_unique<TWdOpeAlign>(*this, state.AlignStack.Top()));
            break;
        case tcIndent:
            add(std::make_unique<TWdOpeIndent>(*this));
            break;
        case tcUndent:
            add(std::make_unique<TWdOpeUndent>(*this));
            break;
        case tcBr:
        case tcClear: {
            auto glyph = std::make_unique<TWdOpeReturn>(*this);
            // A BR that has a CLEAR attribute behaves like a CLEAR tag.
            glyph->Clear = code == tcClear || tag.Has("CLEAR");
            add(std::move(glyph));
            break;
        }
        case tcEvent:
            add(std::make_unique<TWdOpeEvent>(*this, UnescapeMarkupValue(tag.Value("VALUE")),
                                              tag.Has("END")));
            break;
        case tcWait: {
            int32_t wait = state.WaitStack.Top();
            // A value that is no number keeps the enclosing wait.
            (void)TryStrToInt(tag.Value("VALUE"), wait);
            // Pushed even when the value is unchanged, so the matching end tag pops the right
            // level.
            state.WaitStack.Push(wait);
            break;
        }
        case tcEndWait:
            state.WaitStack.Pop();
            break;
        case tcVar: {
            const std::string name = tag.Value("NAME");
            // An empty NAME makes no glyph and takes no decoration reference.
            if (!name.empty()) addVar(std::make_unique<TWdOpeVar>(*this, name, look()));
            break;
        }
        case tcHistChar: {
            const std::string value = tag.Value("VALUE");
            if (!value.empty()) addVar(std::make_unique<TWdOpeHistChar>(*this, value, look()));
            break;
        }
        case tcImg: {
            const std::string source = tag.Value("SRC");
            // An image without SRC is dropped. Images carry no decoration, so they copy NoBreak,
            // Ruby, Link and Wait straight from the state.
            if (source.empty()) break;
            auto glyph = std::make_unique<TWdImg>(*this, source, ParseAlignName(tag.Value("ALIGN"), 3, 5, 5));
            glyph->NoBreak = state.NoBreak;
            glyph->Ruby = state.Ruby;
            glyph->Link = state.Link;
            glyph->Wait = state.WaitStack.Top();
            add(std::move(glyph));
            break;
        }
        default:
            break;
        }
    }
}

// The reference stays valid after push_back: the glyph lives on the heap and the vector only moves
// its owning pointer.
TWdChar& TKwWord::AddNewChar(uint16_t code, TDecorate* decoration)
{
    auto glyph = std::make_unique<TWdChar>(*this, code, decoration);
    TWdChar& c = *glyph;
    Glyphs.push_back(std::move(glyph));
    return c;
}

// Every member a glyph's life may change is set again here: keep in step with the classes.
void TKwWord::ReuseChar(TWdChar& c, uint16_t code, TDecorate* decoration)
{
    // A member added to TWdGlyph, TWdReal or TWdChar mostly changes the size, which stops the
    // build here: set the member below too, then the size.
    static_assert(sizeof(void*) != 8 || sizeof(TWdChar) == 160, "every member is set again below");
    // Each assignment mirrors a member TWdChar's constructor would set; the static_assert above
    // catches a size change on 64-bit builds.
    c.Word = this;
    c.X = c.Y = c.Width = c.Height = 0;
    c.Parent = nullptr;
    // clear() empties the link but keeps its storage for the new glyph.
    c.Link.clear();
    c.Active = false;
    c.Alpha = 0;
    c.Wait = 0;
    c.FadeTime = c.FadeElapsed = 0;
    c.FadeFrom = 0;
    // The caller's look() has already counted this reference.
    c.Decoration = decoration;
    c.CharCode = code;
    c.RenderedRect = TRect();
}

void TKwWord::Clear()
{
    DetachPages();
    // Spares that the previous text left unused are freed here.
    spareChars_.clear();
    // The character glyphs stay where they are, as spares; the rest go now.
    for (std::unique_ptr<TWdGlyph>& g : Glyphs)
        if (const TWdGlyph& glyph = *g; typeid(glyph) == typeid(TWdChar))
            static_cast<TWdChar&>(*g).Decoration = nullptr; // all go below
        else
            g.reset();
    // Glyphs takes the empty spare list, and spareChars_ takes the old list: character glyphs in
    // their places, empty slots elsewhere.
    std::swap(Glyphs, spareChars_);
    Decorations.Clear();
    DecorationBase = 0;
    VarValues.clear();
    // Kept font glyphs age once per text.
    KeptGlyphs.Age();
}

// ---- the glyph list --------------------------------------------------------------------------

TWdGlyph* TKwWord::GetGlyph(int64_t i) const
{
    // An index out of range gives null rather than failing.
    return i >= 0 && i < int64_t(Glyphs.size()) ? Glyphs[size_t(i)].get() : nullptr;
}

int32_t TKwWord::IndexOfGlyph(const TWdGlyph* glyph) const
{
    for (size_t i = 0; i < Glyphs.size(); ++i)
        if (Glyphs[i].get() == glyph) return int32_t(i);
    return -1;
}

void TKwWord::InsertGlyph(int64_t i, std::unique_ptr<TWdGlyph> glyph)
{
    // The index is clamped, so -3 inserts at the front and any index past the end appends.
    i = std::clamp<int64_t>(i, 0, int64_t(Glyphs.size()));
    Glyphs.insert(Glyphs.begin() + i, std::move(glyph));
}

void TKwWord::DeleteGlyph(int64_t i)
{
    if (i < 0 || i >= int64_t(Glyphs.size())) return;
    // A laid-out glyph leaves its row first.
    TWdGlyph* glyph = Glyphs[size_t(i)].get();
    // Raw pointers to the glyph are removed from its row and from every live page before the glyph
    // is destroyed.
    if (auto* row = dynamic_cast<TWdRow*>(glyph->Parent)) std::erase(row->Children, glyph);
    for (TWdPage* page : LivePages) {
        std::erase(page->Fading, glyph);
        std::erase(page->Animated, glyph);
        if (page->Hovered == glyph) page->Hovered = nullptr;
    }
    Glyphs.erase(Glyphs.begin() + i);
}

int32_t TKwWord::GlyphIndexOfSource(int64_t n) const
{
    // Finds the glyph whose source covers offset n. With source lengths 3, 1 and 4, n = 4 runs 4-3
    // = 1, then 1-1 = 0, giving index 1. Any n ≤ 0 gives 0 on a non-empty list, and an n past the
    // total gives -1.
    for (size_t i = 0; i < Glyphs.size(); ++i) {
        n -= Glyphs[i]->GetSourceLength();
        if (n <= 0) return int32_t(i);
    }
    return -1;
}

int64_t TKwWord::SourceOffsetOf(const TWdGlyph* glyph) const
{
    // Sums the source lengths of the glyphs before `glyph`; a glyph not in the list gives the
    // total length.
    int64_t offset = 0;
    for (const std::unique_ptr<TWdGlyph>& g : Glyphs) {
        if (g.get() == glyph) break;
        offset += g->GetSourceLength();
    }
    return offset;
}

void TKwWord::EvaluateRange(int32_t first, int32_t last, bool force)
{
    first = std::max(first, 0);
    // last is clamped to the final index and the walk goes from last down to first; an empty list
    // evaluates nothing.
    for (int64_t i = std::min<int64_t>(last, int64_t(Glyphs.size()) - 1); i >= first; --i)
        Glyphs[size_t(i)]->Evaluate(force);
}

void TKwWord::RemoveExpansionRange(int32_t first, int32_t last)
{
    first = std::max(first, 0);
    for (int64_t i = std::min<int64_t>(last, int64_t(Glyphs.size()) - 1); i >= first; --i)
        if (i < int64_t(Glyphs.size())) Glyphs[size_t(i)]->RemoveExpansion();
}

void TKwWord::StartAnimations()
{
    for (const std::unique_ptr<TWdGlyph>& g : Glyphs)
        g->StartAnimation();
}

void TKwWord::StopAnimations()
{
    for (const std::unique_ptr<TWdGlyph>& g : Glyphs)
        g->StopAnimation();
}

void TKwWord::AppendCopy(const TKwWord& source, int32_t first, int32_t last)
{
    first = std::max(first, 0);
    // The range is clamped to the source's list. A copy returned as null is skipped.
    last = std::min(last, source.GetGlyphCount() - 1);
    for (int32_t i = first; i <= last; ++i)
        if (std::unique_ptr<TWdGlyph> copy = source.Glyphs[size_t(i)]->Copy(*this))
            Glyphs.push_back(std::move(copy));
}

void TKwWord::FireEvent(const std::string& value)
{
    // Without a handler, the event is dropped.
    if (OnEvent) OnEvent(*this, value);
}

// ---- measuring and surfaces ------------------------------------------------------------------

TKwWord::TCharLook TKwWord::LookOf(const TDecorate& d, bool linked) const
{
    TCharLook look;
    // A size of 0 or less means the document's default; larger sizes are capped at MaxGlyphSize.
    look.Size = d.Size <= 0 ? DrawnDefaultSize() : std::min(d.Size, MaxGlyphSize);
    look.Style = d.Style | (linked ? FsUnderline : 0);
    // A face is used only when fonts can't change and a font pixel manager exists. Otherwise Face
    // stays null and every character is measured as a square cell.
    if (!FontChangeable && FontPixelMan) look.Face = d.FontName.empty() ? &DefaultFont : &d.FontName;
    const int64_t border = d.Border < 0 ? DrawnDefaultBorder() : std::min(d.Border, MaxOutline);
    const int64_t shadow = d.Shadow < 0 ? DrawnDefaultShadow() : std::min(d.Shadow, MaxOutline);
    // For size 20, italic, border 2, shadow 1: ExtraWidth = 4 + 4 + 1 = 9. With ruby, Height = 20
    // + 10 + 4 + 1 = 35.
    look.ExtraWidth = (d.Style & FsItalic ? look.Size / 5 : 0) + 2 * border + shadow;
    look.Height = look.Size + (d.Ruby.empty() ? 0 : std::max(1, look.Size / 2)) + 2 * border + shadow;
    return look;
}

int64_t TKwWord::AdvanceOf(uint16_t code, const TCharLook& look) const
{
    if (!look.Face) return look.Size;
    try {
        const TFontPixel& glyph = FindGlyph(code, *look.Face, look.Style, look.Size);
        // The advance is the left bearing plus the bitmap width plus the right space, with a
        // negative right space counted as 0.
        return int64_t(glyph.LeftBearing) + glyph.Bitmap.Width() + std::max(0, glyph.RightSpace);
    } catch (const ERukoError&) {
        return look.Size; // no usable face: a square cell
    }
}

void TKwWord::MeasureChar(uint16_t code, const TDecorate& d, bool linked, int64_t& width,
                          int64_t& height) const
{
    const TCharLook look = LookOf(d, linked);
    width = AdvanceOf(code, look) + look.ExtraWidth;
    height = look.Height;
}

TRect TKwWord::VisibleArea() const
{
    // Width and PageHeight are clamped to 0..MaxGlyphSurfaceSide, so a negative setting gives an
    // empty area.
    return TRect(0, 0, std::clamp(Width, 0, MaxGlyphSurfaceSide),
                 std::clamp(PageHeight, 0, MaxGlyphSurfaceSide));
}

void TKwWord::EnsureGlyphSurfaces()
{
    const TRect area = VisibleArea();
    // Without a display surface, the glyph surface uses 32 bits.
    const int32_t format = DisplaySurface ? DisplaySurface->PixelFormat() : 32;
    if (GlyphSurface.Width() != area.Right || GlyphSurface.Height() != area.Bottom ||
        GlyphSurface.PixelFormat() != format) {
        // A new size or pixel format reallocates both surfaces and clears the whole mask.
        // Otherwise only the part the last render marked in MaskWritten is cleared.
        GlyphSurface.SetSize(area.Right, area.Bottom, format);
        GlyphMask.SetSize(area.Right, area.Bottom, 8);
        GlyphMask.Fill(0);
    } else {
        GlyphMask.FillRect(MaskWritten, 0);
    }
    // Renders must grow MaskWritten again for whatever they write to the mask.
    MaskWritten = TRect();
}

void TKwWord::AddDirty(const TRect& rect)
{
    const TRect shown = IntersectRect(rect, VisibleArea());
    if (shown.IsEmpty()) return;
    // Dirty rectangles are clipped to the visible area, then moved by the origin into
    // display-surface coordinates.
    DirtyRects.push_back(
        TRect(shown.Left + OriginX, shown.Top + OriginY, shown.Right + OriginX, shown.Bottom + OriginY));
}

// ---- records ---------------------------------------------------------------------------------

void TKwWord::SaveGlyphs(TKwBigStream& s) const
{
    // With version 102 the head is "KwWord102": nine bytes, as LoadGlyphs expects.
    const std::string head = "KwWord" + std::to_string(GlyphStreamVersion);
    WriteExact(s, head.data(), int64_t(head.size()));
    // Reference counts as the glyphs hold them.
    std::vector<int32_t> counts(Decorations.Count(), 0);
    for (const std::unique_ptr<TWdGlyph>& g : Glyphs) {
        const TDecorate* d = nullptr;
        if (auto* c = dynamic_cast<const TWdChar*>(g.get()))
            d = c->Decoration;
        else if (auto* v = dynamic_cast<const TWdOpeVar*>(g.get()))
            d = v->Decoration;
        const int32_t at = Decorations.IndexOf(d);
        // Only character and variable glyphs hold a decoration reference. Glyphs of kind gkOther
        // are not stored, so they add nothing to the counts written.
        if (at >= 0 && (g->GetKind() != gkOther)) ++counts[size_t(at)];
    }
    WriteInt(s, int32_t(Decorations.Count()));
    for (size_t i = 0; i < Decorations.Count(); ++i) {
        // Writes a copy of each decoration, so the live reference count stays untouched.
        TDecorate d = *Decorations.At(int64_t(i));
        d.RefCount = counts[i];
        d.Save(s);
    }
    int32_t stored = 0;
    for (const std::unique_ptr<TWdGlyph>& g : Glyphs)
        if (g->GetKind() != gkOther) ++stored;
    WriteInt(s, stored);
    for (const std::unique_ptr<TWdGlyph>& g : Glyphs) {
        if (g->GetKind() == gkOther) continue; // expression output is made again
        // The kind byte goes first; LoadGlyphs uses it to choose which glyph to make.
        WriteByte(s, g->GetKind());
        g->SaveToStream(s);
    }
}

void TKwWord::LoadGlyphs(TKwBigStream& s)
{
    int32_t version = 0;
    const int64_t start = s.GetPosition();
    char head[9];
    // A stream without the head, or with a malformed one, is rewound and read as version 0.
    if (s.GetSize() - start >= 9) {
        ReadExact(s, head, 9);
        if (std::string_view(head, 6) == "KwWord" &&
            std::all_of(head + 6, head + 9, [](char c) { return c >= '0' && c <= '9'; }))
            version = (head[6] - '0') * 100 + (head[7] - '0') * 10 + (head[8] - '0');
        else
            s.SetPosition(start);
    }
    // Loading appends to the existing lists; these sizes mark where a failed load rolls back to.
    const size_t oldDecorations = Decorations.Count();
    const size_t oldGlyphs = Glyphs.size();
    try {
        const int32_t decorationCount = ReadInt(s);
        CheckCount(s, decorationCount, 4 * 4 + 2 + 1 + 8);
        for (int32_t i = 0; i < decorationCount; ++i) {
            auto d = std::make_unique<TDecorate>();
            d->Load(s, version);
            d->RefCount = 0; // counted from the glyphs: a stored count could free one in use
            Decorations.Append(std::move(d));
        }
        const int32_t glyphCount = ReadInt(s);
        CheckCount(s, glyphCount, 1);
        for (int32_t i = 0; i < glyphCount; ++i) {
            const uint8_t kind = ReadByte(s);
            std::unique_ptr<TWdGlyph> glyph = MakeGlyphOfKind(*this, kind);
            if (!glyph) continue;
            Glyphs.push_back(std::move(glyph));
            Glyphs.back()->LoadFromStream(s, version);
        }
    } catch (...) {
        // On failure, the new glyphs are freed first. Then every new decoration still at zero
        // references is removed, and the error is rethrown.
        Glyphs.resize(oldGlyphs);
        auto& items = Decorations.Items();
        for (size_t i = items.size(); i-- > oldDecorations;)
            if (items[i]->RefCount <= 0) items.erase(items.begin() + int64_t(i));
        throw;
    }
    auto& items = Decorations.Items();
    // After a good load, new decorations that no loaded glyph took a reference to are removed.
    for (size_t i = items.size(); i-- > oldDecorations;)
        if (items[i]->RefCount <= 0) items.erase(items.begin() + int64_t(i));
}

void TKwWord::SaveSettings(TKwBigStream& s) const
{
    // LoadSettings reads the fields in exactly this order. CaretHeight is not stored.
    WriteInt(s, OriginX);
    WriteInt(s, OriginY);
    WriteInt(s, DefaultSize);
    WriteStr(s, DefaultFont);
    WriteInt(s, TextColor);
    WriteInt(s, PageHeight);
    WriteInt(s, Width);
    WriteInt(s, FontQuality);
    WriteInt(s, LineSpacing);
    WriteByte(s, Paging);
    WriteInt(s, LinkColor);
    WriteInt(s, ActiveLinkColor);
    WriteInt(s, FadeTime);
    WriteInt(s, BorderColor);
    WriteInt(s, ImageAlpha);
    WriteByte(s, Paused);
    WriteInt(s, CaretX);
    WriteInt(s, CaretY);
    WriteInt(s, SpeedFactor);
    WriteByte(s, EventsWhileTyping);
    WriteInt(s, ShadowColor);
    WriteInt(s, DefaultBorder);
    WriteInt(s, DefaultShadow);
    WriteByte(s, FontChangeable);
}

void TKwWord::LoadSettings(TKwBigStream& s, int32_t version)
{
    // Every field goes into a scratch document first, so a read that throws leaves this one
    // unchanged.
    TKwWord w; // read whole before anything changes
    w.OriginX = ReadInt(s);
    w.OriginY = ReadInt(s);
    w.DefaultSize = ReadInt(s);
    w.DefaultFont = ReadStr(s);
    w.TextColor = ReadInt(s);
    w.PageHeight = ReadInt(s);
    w.Width = ReadInt(s);
    w.FontQuality = ReadInt(s);
    w.LineSpacing = ReadInt(s);
    w.Paging = ReadByte(s);
    w.LinkColor = ReadInt(s);
    w.ActiveLinkColor = ReadInt(s);
    w.FadeTime = ReadInt(s);
    w.BorderColor = ReadInt(s);
    w.ImageAlpha = ReadInt(s);
    w.Paused = ReadByte(s);
    w.CaretX = ReadInt(s);
    w.CaretY = ReadInt(s);
    w.SpeedFactor = ReadInt(s);
    w.EventsWhileTyping = ReadByte(s);
    // Records before version 110 have no shadow colour, and records up to 110 have no default
    // border or shadow. Those fields keep their current values.
    w.ShadowColor = version >= 110 ? ReadInt(s) : ShadowColor;
    w.DefaultBorder = DefaultBorder;
    w.DefaultShadow = DefaultShadow;
    if (version > 110) {
        w.DefaultBorder = ReadInt(s);
        w.DefaultShadow = ReadInt(s);
    }
    // Only records after version 140 store FontChangeable.
    w.FontChangeable = version > 140 ? ReadByte(s) : FontChangeable;

    OriginX = w.OriginX;
    OriginY = w.OriginY;
    DefaultSize = w.DefaultSize;
    DefaultFont = std::move(w.DefaultFont);
    TextColor = w.TextColor;
    PageHeight = w.PageHeight;
    Width = w.Width;
    FontQuality = w.FontQuality;
    LineSpacing = w.LineSpacing;
    Paging = w.Paging;
    LinkColor = w.LinkColor;
    ActiveLinkColor = w.ActiveLinkColor;
    // A negative fade time from the record becomes 0.
    FadeTime = std::max(w.FadeTime, 0);
    BorderColor = w.BorderColor;
    ImageAlpha = w.ImageAlpha;
    Paused = w.Paused;
    CaretX = w.CaretX;
    CaretY = w.CaretY;
    SpeedFactor = w.SpeedFactor;
    EventsWhileTyping = w.EventsWhileTyping;
    ShadowColor = w.ShadowColor;
    DefaultBorder = w.DefaultBorder;
    DefaultShadow = w.DefaultShadow;
    FontChangeable = w.FontChangeable;
}

} // namespace ruko
