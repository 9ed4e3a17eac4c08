/*
 * Implements the glyphs of a text document: shared decorations, the glyph base with its page
 * placement, characters, images, layout operations and variable expressions. Decorations are
 * counted in the document's TDecorateList. Acquire shares one per look, each character or
 * expression holding one releases it when destroyed, and loading counts each decoration number as
 * it is read. A character renders in two stages: Render draws it into the document's glyph mask
 * and colour surface through the canvas and records the area, and Draw later composites that area
 * onto the display with the character's alpha. An expression expands into TWdVarChar and
 * TWdVarReturn glyphs inserted after it, and its value is stored in VarValues as a name=value
 * entry.
 */
#include "words/glyphs.h"

#include "base/error.h"
#include "base/text.h"
#include "graphics/bromcache.h"
#include "io/fields.h"
#include "params/paramcollection.h"
#include "params/rukoparser.h"
#include "words/fontpixels.h"
#include "words/kwword.h"
#include "words/markup.h"

#include <algorithm>
#include <cmath>

namespace ruko {

namespace {

const std::string NoText;

// Clamps each 64-bit edge to half the 32-bit range. Page coordinates far off the surface still
// make a rect whose width and offsets stay computable.
TRect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return TRect(c(left), c(top), c(right), c(bottom));
}

// Compares what outline drawing reads: border and shadow widths and their colours. Both
// decorations must exist, which SameOutline checks first.
bool SameOutlineLook(const TWdChar& a, const TWdChar& b)
{
    return a.DrawnBorder() == b.DrawnBorder() && a.DrawnShadow() == b.DrawnShadow() &&
           a.Decoration->BorderColor == b.Decoration->BorderColor &&
           a.Decoration->ShadowColor == b.Decoration->ShadowColor;
}

// Gives false for a missing neighbour, a neighbour that is not a character, or either side lacking
// a decoration.
inline bool SameOutline(const TWdGlyph* a, const TWdChar& b)
{
    const TWdChar* c = a ? a->AsChar() : nullptr;
    if (!c || !c->Decoration || !b.Decoration) return false;
    // Neighbours in a row belong to one document: one decoration draws one outline.
    return c->Decoration == b.Decoration || SameOutlineLook(*c, b);
}

// A stored number is relative to the document's DecorationBase; a number that names no decoration
// raises as damaged data.
TDecorate* ReadDecorationNumber(TKwBigStream& s, TKwWord& word)
{
    const int64_t number = int64_t(ReadInt(s)) + word.DecorationBase;
    TDecorate* decoration = word.Decorations.At(number);
    if (!decoration) RaiseDamaged();
    // Counted as read, so a glyph that fails later in its record still releases exactly once.
    ++decoration->RefCount;
    return decoration;
}

} // namespace

// Gives the centre of the k-th of `count` equal shares of the run, (2k−1)·runWidth / (2·count),
// rounded half to even. With width 30 and count 2: k=1 gives 7.5, rounded to 8 (7 is odd), and k=2
// gives 22.5, rounded to 22.
int64_t RubyCharOffset(int64_t k, int64_t runWidth, int64_t count)
{
    // 128-bit: the run width is 64-bit and the product may not fit.
    const __int128 num = __int128(2 * k - 1) * runWidth, den = __int128(2) * count;
    __int128 q = num / den;
    const __int128 twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1))) ++q;
    return int64_t(q);
}

// ---- decorations ----------------------------------------------------------------------------

bool TDecorate::SameLook(const TDecorate& o) const
{
    // Compares every saved field except RefCount, so Acquire shares decorations by look alone.
    return Color == o.Color && BorderColor == o.BorderColor && ShadowColor == o.ShadowColor &&
           Size == o.Size && Style == o.Style && NoBreak == o.NoBreak && Border == o.Border &&
           Shadow == o.Shadow && FontName == o.FontName && Ruby == o.Ruby;
}

// The field order is the stream format Load reads back; Shadow and ShadowColor come last and are
// read only from version 100.
void TDecorate::Save(TKwBigStream& s) const
{
    WriteInt(s, RefCount);
    WriteInt(s, Color);
    WriteInt(s, BorderColor);
    WriteInt(s, Size);
    WriteByte(s, Style);
    WriteByte(s, NoBreak);
    WriteInt(s, Border);
    WriteStr(s, FontName);
    WriteStr(s, Ruby);
    WriteInt(s, Shadow);
    WriteInt(s, ShadowColor);
}

void TDecorate::Load(TKwBigStream& s, int32_t version)
{
    RefCount = ReadInt(s);
    Color = ReadInt(s);
    BorderColor = ReadInt(s);
    Size = ReadInt(s);
    Style = ReadByte(s);
    NoBreak = ReadByte(s);
    // Before version 100 the border was stored as a byte flag, read back as a width of 1 or 0.
    Border = version > 99 ? ReadInt(s) : (ReadByte(s) ? 1 : 0);
    FontName = ReadStr(s);
    Ruby = ReadStr(s);
    if (version >= 100) {
        Shadow = ReadInt(s);
        ShadowColor = ReadInt(s);
    }
}

// Searches linearly: a decoration of the same look gains a reference. Otherwise a copy of `wanted`
// is added with a count of 1, whatever count `wanted` carried.
TDecorate* TDecorateList::Acquire(const TDecorate& wanted)
{
    for (const std::unique_ptr<TDecorate>& d : items_)
        if (d->SameLook(wanted)) {
            ++d->RefCount;
            return d.get();
        }
    items_.push_back(std::make_unique<TDecorate>(wanted));
    items_.back()->RefCount = 1;
    return items_.back().get();
}

void TDecorateList::Release(TDecorate* decoration)
{
    // Null is ignored. The decoration is destroyed once its count drops to 0 or below, and the
    // pointer is then dangling.
    if (!decoration || --decoration->RefCount > 0) return;
    std::erase_if(items_, [&](const std::unique_ptr<TDecorate>& d) { return d.get() == decoration; });
}

// Gives −1 for null or for a decoration not in the list.
int32_t TDecorateList::IndexOf(const TDecorate* decoration) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == decoration) return int32_t(i);
    return -1;
}

TDecorate* TDecorateList::At(int64_t index) const
{
    return index >= 0 && index < int64_t(items_.size()) ? items_[size_t(index)].get() : nullptr;
}

// Keeps the count the decoration arrives with, unlike Acquire.
TDecorate* TDecorateList::Append(std::unique_ptr<TDecorate> decoration)
{
    items_.push_back(std::move(decoration));
    return items_.back().get();
}

// ---- the glyph base --------------------------------------------------------------------------

const std::string& TWdGlyph::GetRuby() const
{
    // All glyphs without ruby share one empty string, so the returned reference outlives the call.
    return NoText;
}

const std::string& TWdGlyph::GetLink() const
{
    return NoText;
}

// Gives null: the base kind has nothing to copy.
std::unique_ptr<TWdGlyph> TWdGlyph::Copy(TKwWord&) const
{
    return nullptr;
}

// Walks up to the root; null when the root is not a page.
TWdPage* TWdGlyph::GetPage() const
{
    const TWdGlyph* g = this;
    while (g->Parent)
        g = g->Parent;
    return const_cast<TWdGlyph*>(g)->AsPage();
}

// Sums the X of each glyph below the root, leaving out the root's own, so the result is relative
// to the page.
int64_t TWdGlyph::PageX() const
{
    int64_t x = 0;
    for (const TWdGlyph* g = this; g && g->Parent; g = g->Parent)
        x += g->X;
    return x;
}

int64_t TWdGlyph::PageY() const
{
    int64_t y = 0;
    for (const TWdGlyph* g = this; g && g->Parent; g = g->Parent)
        y += g->Y;
    return y;
}

// Does GetPage, PageX and PageY in one walk. It dereferences `this`, so it must not be called on
// null.
TWdPage* TWdGlyph::GetPagePlace(int64_t& x, int64_t& y) const
{
    x = y = 0;
    const TWdGlyph* g = this;
    for (; g->Parent; g = g->Parent) {
        x += g->X;
        y += g->Y;
    }
    return const_cast<TWdGlyph*>(g)->AsPage();
}

TRect TWdGlyph::PageRect() const
{
    const int64_t x = PageX(), y = PageY();
    return ClampedRect(x, y, x + Width, y + Height);
}

// The dirty area is in view coordinates, so the page's scroll position is taken off Y. A glyph
// outside any page marks nothing.
void TWdGlyph::Invalidate()
{
    const TWdPage* page = GetPage();
    if (!page) return;
    const int64_t x = PageX(), y = PageY() - page->ScrollPos;
    Word->AddDirty(ClampedRect(x, y, x + Width, y + Height));
}

// ---- visible glyphs --------------------------------------------------------------------------

void TWdReal::SetAlpha(int32_t alpha)
{
    // Values outside 0–255 are clamped.
    Alpha = std::clamp(alpha, 0, 255);
}

// A glyph still fading is saved fully visible (255) rather than at its current alpha.
void TWdReal::SaveState(TKwBigStream& s) const
{
    const TWdPage* page = GetPage();
    const bool fading =
        page && std::find(page->Fading.begin(), page->Fading.end(), this) != page->Fading.end();
    WriteInt(s, fading ? 255 : Alpha);
}

void TWdReal::LoadState(TKwBigStream& s)
{
    SetAlpha(ReadInt(s));
}

// A duration of 0 or less hides the glyph at once, and the next FadeStep reports the fade
// finished.
void TWdReal::StartFade(int64_t duration)
{
    FadeFrom = Alpha;
    FadeElapsed = 0;
    FadeTime = std::max<int64_t>(duration, 0);
    if (FadeTime == 0) SetAlpha(0);
}

// Alpha falls linearly from FadeFrom to 0 over FadeTime and is rounded. For example, FadeFrom 200
// and FadeTime 100 after 25 elapsed give 200·75/100 = 150. A negative step counts as 0, and the
// result is true once the whole time has passed.
bool TWdReal::FadeStep(int64_t elapsed)
{
    if (FadeTime <= 0) {
        SetAlpha(0);
        return true;
    }
    FadeElapsed = std::min(FadeTime, FadeElapsed + std::max<int64_t>(elapsed, 0));
    const int64_t left = FadeTime - FadeElapsed;
    SetAlpha(int32_t(std::llround(double(FadeFrom) * double(left) / double(FadeTime))));
    Invalidate();
    return left == 0;
}

// ---- characters ------------------------------------------------------------------------------

TWdChar::~TWdChar()
{
    // Gives back the reference taken when the decoration was acquired or loaded.
    if (Decoration) Word->Decorations.Release(Decoration);
}

const std::string& TWdChar::GetRuby() const
{
    return Decoration ? Decoration->Ruby : NoText;
}

// Codes above 0xFF are two bytes, lead byte first; any other code is one byte.
std::string TWdChar::GetText() const
{
    if (CharCode > 0xFF) return std::string{char(CharCode >> 8), char(CharCode & 0xFF)};
    return std::string(1, char(CharCode));
}

std::string TWdChar::GetPlainText() const
{
    return GetText();
}

// A size of 0 or less, or no decoration, takes the document's default; larger sizes are capped at
// MaxGlyphSize.
int32_t TWdChar::DrawnSize() const
{
    const int32_t size = Decoration ? Decoration->Size : 0;
    return size <= 0 ? Word->DrawnDefaultSize() : std::min(size, MaxGlyphSize);
}

// A negative border, or no decoration, takes the document's default; widths above MaxOutline are
// capped.
int32_t TWdChar::DrawnBorder() const
{
    const int32_t b = Decoration ? Decoration->Border : -1;
    return b < 0 ? Word->DrawnDefaultBorder() : std::min(b, MaxOutline);
}

int32_t TWdChar::DrawnShadow() const
{
    const int32_t s = Decoration ? Decoration->Shadow : -1;
    return s < 0 ? Word->DrawnDefaultShadow() : std::min(s, MaxOutline);
}

// A linked character is underlined whatever its decoration's style says.
int32_t TWdChar::DrawnStyle() const
{
    return (Decoration ? Decoration->Style : 0) | (Link.empty() ? 0 : FsUnderline);
}

const std::string& TWdChar::DrawnFont() const
{
    if (Decoration && !Decoration->FontName.empty()) return Decoration->FontName;
    return Word->DefaultFont;
}

// An active link colour wins over everything. A decoration colour of −1, or no decoration, picks
// the link or text colour depending on whether the character is linked.
int32_t TWdChar::DrawnColor() const
{
    if (Active) return Word->ActiveLinkColor;
    const int32_t colour = Decoration ? Decoration->Color : -1;
    if (colour == -1) return Link.empty() ? Word->TextColor : Word->LinkColor;
    return colour;
}

void TWdChar::Measure()
{
    // A character without a decoration measures as a default-constructed one.
    static const TDecorate plain;
    Word->MeasureChar(CharCode, Decoration ? *Decoration : plain, !Link.empty(), Width, Height);
}

// Clears only the mask; colours under mask 0 are not read, so they are left.
void TWdChar::EraseRendered()
{
    if (!RenderedRect.IsEmpty()) Word->GlyphMask.FillRect(RenderedRect, 0);
    RenderedRect = TRect();
}

// Redraws the character into the glyph mask and colour surface. The old area is erased first. When
// this character starts a ruby run, the ruby glyphs go in a strip of r rows at the top of the
// cell. RenderedRect ends as the union of the cells drawn, clipped to the mask. It stays empty
// without a page, a font manager or a mask, off the surface, or when the face raises.
void TWdChar::Render(bool reset)
{
    // With reset, the character stays hidden until its alpha is raised again.
    if (reset) Alpha = 0;
    EraseRendered();
    int64_t sx, sy;
    const TWdPage* page = GetPagePlace(sx, sy);
    const TDIBSurface& maskStore = Word->GlyphMask.Surface();
    if (!page || !FontPixelMan || maskStore.Width <= 0 || maskStore.Height <= 0) return;
    sy -= page->ScrollPos;
    // Entirely outside the mask: RenderedRect stays empty after the erase.
    if (sy >= maskStore.Height || sy + Height <= 0 || sx >= maskStore.Width || sx + Width <= 0) return;
    // The document caches a single look, valid until the next character with another look asks for
    // it.
    TKwWord::TDrawLook& look = Word->DrawLookOf(*this);
    TDIBX& colour = Word->GlyphSurface;
    TDIBX& mask = Word->GlyphMask;
    const TRect maskBounds(0, 0, maskStore.Width, maskStore.Height);
    const std::string& ruby = GetRuby();

    // Neighbours matter to outlines (joined across characters of one look) and to ruby runs.
    const TWdRow* row = nullptr;
    const TWdGlyph* before = nullptr;
    const TWdGlyph* after = nullptr;
    size_t at = 0;
    // Neighbours are looked up only when an outline or ruby needs them.
    if ((look.Outlined || !ruby.empty()) && Parent && (row = Parent->AsRow())) {
        at = row->IndexOf(this);
        if (at > 0) before = row->Children[at - 1];
        if (at + 1 < row->Children.size()) after = row->Children[at + 1];
    }
    TRect drawn;
    try {
        int64_t r = 0;
        if (!ruby.empty()) {
            // The ruby strip is half the size and at least 1 row. The character's own cell starts
            // r rows lower even when this character draws no ruby.
            r = std::max(1, look.Size / 2);
            // Each run's ruby is drawn once, by its first character: the row's first, one after a
            // line break, or one whose ruby differs from the previous glyph's.
            const bool starts = !before || before->IsLineBreak() || before->GetRuby() != ruby;
            if (starts && !FollowsItsExpression() && row) {
                int64_t runWidth = 0;
                // The run width sums this glyph and each following sibling with the same ruby
                // text.
                for (size_t i = at; i < row->Children.size() && row->Children[i]->GetRuby() == ruby; ++i)
                    runWidth += row->Children[i]->Width;
                const int64_t n = int64_t(CharCount(ruby));
                // Ruby outline and shadow are at most 1 pixel, and 0 when the look has none.
                const int32_t rb = std::min(1, look.Border), rs = std::min(1, look.Shadow);
                size_t pos = 0;
                for (int64_t k = 1; k <= n; ++k) {
                    // A two-byte character packs as lead<<8 | trail, like CharCode.
                    const bool wide = CharLength(ruby, pos) == 2;
                    const uint16_t code = wide ? uint16_t(uint8_t(ruby[pos]) << 8 | uint8_t(ruby[pos + 1]))
                                               : uint8_t(ruby[pos]);
                    pos += wide ? 2 : 1;
                    // Centres each ruby glyph on its share, shifted left by a quarter of r for a
                    // single-byte glyph and by half for a double-byte one. For example, r = 12
                    // gives a shift of 3 or 6.
                    const int64_t rx = sx + RubyCharOffset(k, runWidth, n) - (wide ? r / 2 : r / 4);
                    const TFontPixelRef& glyph = Word->KeptGlyphs.Ref(*FontPixelMan, code, look.Ruby);
                    const int64_t advance =
                        int64_t(glyph->LeftBearing) + glyph->Bitmap.Width() + std::max(0, glyph->RightSpace);
                    // The cell is wide enough for the glyph's advance, the outline on both sides
                    // and the shadow.
                    const TRect cell = ClampedRect(rx, sy, rx + advance + 2 * rb + rs, sy + r);
                    // MaskWritten gathers what the canvas reports it wrote, which is separate from
                    // the cell-based area kept in `drawn`.
                    Word->MaskWritten =
                        UnionRect(Word->MaskWritten,
                                  Word->Canvas.Draw(glyph, colour, mask, cell, look.Text, look.BorderPixel,
                                                    look.ShadowPixel, rb, rs, true, true));
                    // RenderedRect takes the whole cell clipped to the mask, not only the pixels
                    // the canvas reports.
                    drawn = UnionRect(drawn, IntersectRect(cell, maskBounds));
                }
            }
        }
        const TRect cell = ClampedRect(sx, sy + r, sx + Width, sy + Height);
        // Without an outline the drawing reads neither side.
        const bool leftOpen = !look.Outlined || !SameOutline(before, *this);
        const bool rightOpen = !look.Outlined || !SameOutline(after, *this);
        Word->MaskWritten =
            UnionRect(Word->MaskWritten,
                      Word->Canvas.Draw(Word->KeptGlyphs.Ref(*FontPixelMan, CharCode, look.Glyphs), colour,
                                        mask, cell, look.Text, look.BorderPixel, look.ShadowPixel,
                                        look.Border, look.Shadow, leftOpen, rightOpen));
        drawn = UnionRect(drawn, IntersectRect(cell, maskBounds));
    } catch (const ERukoError&) {
        // No usable face: the character shows nothing.
    }
    RenderedRect = drawn;
}

// Caches one look per render pass, decoration, link state and active state; any change rebuilds
// it, including its kept-glyph looks. Outline colours are converted only when the look has an
// outline, and are 0 otherwise.
TKwWord::TDrawLook& TKwWord::DrawLookOf(const TWdChar& c)
{
    const bool linked = !c.Link.empty();
    if (drawLookPass_ == renderPass_ && drawLookDecoration_ == c.Decoration && drawLookLinked_ == linked &&
        drawLookActive_ == c.Active)
        return drawLook_;
    drawLookPass_ = renderPass_;
    drawLookDecoration_ = c.Decoration;
    drawLookLinked_ = linked;
    drawLookActive_ = c.Active;
    TDrawLook& look = drawLook_;
    look.Size = c.DrawnSize();
    look.Border = c.DrawnBorder();
    look.Shadow = c.DrawnShadow();
    look.Style = c.DrawnStyle();
    look.Text = uint32_t(GlyphSurface.ColorToPixel(c.DrawnColor()));
    // Drawing uses the outline colours only with an outline (ruby's is at most the glyph's).
    look.Outlined = look.Border > 0 || look.Shadow > 0;
    const TDecorate* d = c.Decoration;
    const int32_t bc = d && d->BorderColor != -1 ? d->BorderColor : BorderColor;
    const int32_t sc = d && d->ShadowColor != -1 ? d->ShadowColor : ShadowColor;
    look.BorderPixel = look.Outlined ? uint32_t(GlyphSurface.ColorToPixel(bc)) : 0;
    look.ShadowPixel = look.Outlined ? uint32_t(GlyphSurface.ColorToPixel(sc)) : 0;
    // Set before the looks are made, since Ref adds the manager's quality to each key.
    FontPixelMan->SetQuality(FontQuality);
    const std::string& face = c.DrawnFont();
    look.Glyphs = KeptGlyphs.LookFor(*FontPixelMan, face, look.Style, look.Size);
    if (!c.GetRuby().empty())
        look.Ruby = KeptGlyphs.LookFor(*FontPixelMan, face, look.Style, std::max(1, look.Size / 2));
    return look;
}

// Composites the rendered area onto the display at the document's origin. An outlined character
// needs its colours, so owed colours are settled there first and the colour surface is drawn
// through the mask. A plain character fills the mask with its colour at the display's pixel
// format.
void TWdChar::Draw()
{
    TCustomDIBX* display = Word->DisplaySurface;
    if (Alpha <= 0 || RenderedRect.IsEmpty() || !display) return;
    TRect src = IntersectRect(RenderedRect, Word->VisibleArea());
    if (src.IsEmpty()) return;
    if (!Word->ClipRect.IsEmpty()) {
        // ClipRect is in display coordinates; moving it back by the origin puts it in the mask's
        // coordinates.
        const TRect clip(Word->ClipRect.Left - Word->OriginX, Word->ClipRect.Top - Word->OriginY,
                         Word->ClipRect.Right - Word->OriginX, Word->ClipRect.Bottom - Word->OriginY);
        src = IntersectRect(src, clip);
        if (src.IsEmpty()) return;
    }
    const int32_t dx = Word->OriginX + src.Left, dy = Word->OriginY + src.Top;
    if (DrawnBorder() > 0 || DrawnShadow() > 0) {
        Word->Canvas.Settle(Word->GlyphSurface, Word->GlyphMask, src);
        if (Alpha < 255)
            display->DrawAlphaMask(dx, dy, Word->GlyphSurface, src, false, false, Word->GlyphMask, Alpha);
        else
            display->DrawMask(dx, dy, Word->GlyphSurface, src, false, false, Word->GlyphMask);
    } else {
        display->DrawMaskColor(dx, dy, Word->GlyphMask, src, false, false,
                               uint32_t(display->ColorToPixel(DrawnColor())), Alpha);
    }
}

// Wait is clamped to 32 bits for the stream, and the decoration is saved as its index in the list.
void TWdChar::SaveToStream(TKwBigStream& s) const
{
    WriteStr(s, Link);
    WriteInt(s, int32_t(std::clamp<int64_t>(Wait, INT32_MIN, INT32_MAX)));
    WriteU16(s, CharCode);
    WriteInt(s, Word->Decorations.IndexOf(Decoration));
}

// Reading the decoration number takes a reference, which the destructor releases.
void TWdChar::LoadFromStream(TKwBigStream& s, int32_t)
{
    Link = ReadStr(s);
    Wait = ReadInt(s);
    CharCode = ReadU16(s);
    Decoration = ReadDecorationNumber(s, *Word);
}

// The copy takes a decoration of the same look from the target document's list, so the two
// documents never share one.
std::unique_ptr<TWdGlyph> TWdChar::Copy(TKwWord& into) const
{
    auto copy = std::make_unique<TWdChar>(into, CharCode,
                                          Decoration ? into.Decorations.Acquire(*Decoration) : nullptr);
    copy->Link = Link;
    copy->Wait = Wait;
    return copy;
}

// True when the glyph just before this one in its row is the expression that expanded it.
bool TWdVarChar::FollowsItsExpression() const
{
    const TWdRow* row = Parent ? Parent->AsRow() : nullptr;
    if (!row) return false;
    const size_t at = row->IndexOf(this);
    return at > 0 && at <= row->Children.size() && row->Children[at - 1] == Owner;
}

// ---- images ----------------------------------------------------------------------------------

TWdImg::TWdImg(TKwWord& word, std::string source, uint8_t align)
    : TWdReal(word), Source(std::move(source)), ImgAlign(align)
{
}

TWdImg::~TWdImg()
{
    ReleaseImage();
}

void TWdImg::ReleaseImage()
{
    if (Image) Image->Release(this);
    Image = nullptr;
}

// The image is acquired on the first Measure whose source exists. A failed acquire leaves it
// unloaded, and then, as with an image without frames, the size is 0×0.
void TWdImg::Measure()
{
    if (!Image && BromMan && !Source.empty() && BromMan->Exists(Source)) {
        try {
            Image = &BromMan->Acquire(this, Source, false, false);
        } catch (const ERukoError&) {
            Image = nullptr;
        }
    }
    if (Image && !Image->Frames.empty()) {
        Width = Image->Width;
        Height = Image->Height;
    } else {
        Width = Height = 0;
    }
}

bool TWdImg::IsAnimated() const
{
    return Image && Image->Frames.size() > 1;
}

// FrameTime is folded modulo twice the total delay, which bounds the loop, and each frame lasts at
// least 1. For example, delays 10 and 20 with 25 elapsed from frame 0 give frame 1, with 15 spent
// in it.
void TWdImg::Animate(int64_t elapsed)
{
    if (!IsAnimated() || !Animating) return;
    const size_t count = Image->Frames.size();
    FrameTime += std::max<int64_t>(elapsed, 0);
    if (Image->TotalDelay > 0) FrameTime %= Image->TotalDelay * 2;
    const size_t before = Frame;
    // Keeps Frame inside the current frame count before it indexes the frames.
    Frame %= count;
    while (FrameTime >= std::max(1, Image->Frames[Frame].Delay)) {
        FrameTime -= std::max(1, Image->Frames[Frame].Delay);
        Frame = (Frame + 1) % count;
    }
    if (Frame != before) Invalidate();
}

// Draws the current frame clipped to the visible area and the drawing clip, at the document's
// origin. Whether it is drawn additively, opaquely or blended depends on the combined alpha.
void TWdImg::Draw()
{
    TCustomDIBX* display = Word->DisplaySurface;
    const TWdPage* page = GetPage();
    if (Alpha <= 0 || !display || !page || !Image || Image->Frames.empty()) return;
    const TBromItemFrame& frame = Image->Frames[Frame % Image->Frames.size()];
    if (!frame.Surface) return;
    const int64_t x = PageX() + frame.OffsetX, y = PageY() - page->ScrollPos + frame.OffsetY;
    TRect src = frame.Surface->BoundsRect();
    // Clip to the visible area (and the drawing clip) on the image's own coordinates.
    TRect area = Word->VisibleArea();
    if (!Word->ClipRect.IsEmpty())
        area = IntersectRect(
            area, TRect(Word->ClipRect.Left - Word->OriginX, Word->ClipRect.Top - Word->OriginY,
                        Word->ClipRect.Right - Word->OriginX, Word->ClipRect.Bottom - Word->OriginY));
    const TRect placed = ClampedRect(x, y, x + src.Width(), y + src.Height());
    const TRect shown = IntersectRect(placed, area);
    if (shown.IsEmpty()) return;
    src = TRect(shown.Left - placed.Left, shown.Top - placed.Top, shown.Right - placed.Left,
                shown.Bottom - placed.Top);
    // Above 255 selects additive drawing: the part over 256 scales Alpha and 256 is added back.
    // Below 255 it scales Alpha by ia/256. For example, Alpha 200 with ia 128 gives 100, and with
    // ia 384 gives 356, drawn additively at 100.
    const int32_t ia = Word->DrawnImageAlpha();
    int32_t o;
    if (ia == 255)
        o = Alpha;
    else if (ia < 256)
        o = (Alpha * ia) >> 8;
    else
        o = ((Alpha * (ia - 256)) >> 8) + 256;
    const int32_t dx = Word->OriginX + shown.Left, dy = Word->OriginY + shown.Top;
    // A colour key is used only when a frame has no mask.
    const bool key = frame.TransColorValue >= 0;
    const TDIBX* mask = frame.Mask.get();
    if (o > 255) {
        if (mask)
            display->DrawAddMask(dx, dy, *frame.Surface, src, false, false, *mask, o - 256);
        else
            display->DrawAdd(dx, dy, *frame.Surface, src, false, false, o - 256);
    } else if (o == 255) {
        if (mask)
            display->DrawMask(dx, dy, *frame.Surface, src, false, false, *mask);
        else
            display->Draw(dx, dy, *frame.Surface, src, key, false, false);
    } else if (o > 0) {
        if (mask)
            display->DrawAlphaMask(dx, dy, *frame.Surface, src, false, false, *mask, o);
        else
            display->DrawAlpha(dx, dy, *frame.Surface, src, key, false, false, o);
    }
}

void TWdImg::SaveToStream(TKwBigStream& s) const
{
    WriteStr(s, Link);
    WriteInt(s, int32_t(std::clamp<int64_t>(Wait, INT32_MIN, INT32_MAX)));
    WriteStr(s, Source);
    WriteByte(s, ImgAlign);
}

void TWdImg::LoadFromStream(TKwBigStream& s, int32_t)
{
    Link = ReadStr(s);
    Wait = ReadInt(s);
    Source = ReadStr(s);
    ImgAlign = ReadByte(s);
}

std::unique_ptr<TWdGlyph> TWdImg::Copy(TKwWord& into) const
{
    auto copy = std::make_unique<TWdImg>(into, Source, ImgAlign);
    copy->Link = Link;
    copy->Wait = Wait;
    copy->NoBreak = NoBreak;
    copy->Ruby = Ruby;
    return copy;
}

// ---- operations ------------------------------------------------------------------------------

void TWdOpeReturn::SaveToStream(TKwBigStream& s) const
{
    WriteByte(s, Clear);
}

void TWdOpeReturn::LoadFromStream(TKwBigStream& s, int32_t)
{
    Clear = ReadByte(s);
}

std::unique_ptr<TWdGlyph> TWdOpeReturn::Copy(TKwWord& into) const
{
    auto copy = std::make_unique<TWdOpeReturn>(into);
    copy->Clear = Clear;
    return copy;
}

void TWdOpeAlign::SaveToStream(TKwBigStream& s) const
{
    WriteByte(s, Align);
}

void TWdOpeAlign::LoadFromStream(TKwBigStream& s, int32_t)
{
    Align = ReadByte(s);
}

std::unique_ptr<TWdGlyph> TWdOpeAlign::Copy(TKwWord& into) const
{
    return std::make_unique<TWdOpeAlign>(into, Align);
}

std::unique_ptr<TWdGlyph> TWdOpeIndent::Copy(TKwWord& into) const
{
    return std::make_unique<TWdOpeIndent>(into);
}

std::unique_ptr<TWdGlyph> TWdOpeUndent::Copy(TKwWord& into) const
{
    return std::make_unique<TWdOpeUndent>(into);
}

void TWdOpeEvent::SaveToStream(TKwBigStream& s) const
{
    // The end flag travels as a leading \001 byte, which Load strips again.
    WriteStr(s, EndFlag ? "\001" + Value : Value);
}

void TWdOpeEvent::LoadFromStream(TKwBigStream& s, int32_t)
{
    Value = ReadStr(s);
    EndFlag = !Value.empty() && Value[0] == '\001';
    if (EndFlag) Value.erase(0, 1);
}

std::unique_ptr<TWdGlyph> TWdOpeEvent::Copy(TKwWord& into) const
{
    return std::make_unique<TWdOpeEvent>(into, Value, EndFlag);
}

// ---- expressions -----------------------------------------------------------------------------

TWdOpeVar::TWdOpeVar(TKwWord& word, std::string expression, TDecorate* decoration)
    : TWdGlyph(word), Decoration(decoration), Expression(std::move(expression))
{
}

TWdOpeVar::~TWdOpeVar()
{
    if (Decoration) Word->Decorations.Release(Decoration);
}

const std::string& TWdOpeVar::GetRuby() const
{
    return Decoration ? Decoration->Ruby : NoText;
}

// A stored name=value entry in VarValues wins, with \001 turned back into \r. Otherwise the loaded
// program, or the expression compiled now, is run. Any exception, a blank expression or a missing
// result gives false.
bool TWdOpeVar::Value(std::string& shown) const
{
    const std::string prefix = Expression + "=";
    for (const std::string& entry : Word->VarValues)
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            shown = entry.substr(prefix.size());
            std::replace(shown.begin(), shown.end(), '\001', '\r');
            return true;
        }
    if (!ParamMan) return false;
    try {
        TRukoParser local;
        TRukoParser* program = Compiled.get();
        if (!program) {
            if (TrimText(Expression).empty()) return false;
            CompileText(TrimText(Expression), local);
            program = &local;
        }
        program->Execute(*ParamMan);
        if (!program->Result) return false;
        shown = program->Result->GetStr();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Replaces the previous expansion with glyphs for the value. \r becomes a TWdVarReturn, other
// single bytes below 0x20 are dropped, and the rest become characters carrying the expression's
// decoration look, link and wait. Only the first value is stored, so later evaluations show the
// same text.
void TWdOpeVar::Evaluate(bool)
{
    RemoveExpansion();
    std::string shown;
    if (!Value(shown)) return;
    const std::string name = Expression + "=";
    if (std::none_of(Word->VarValues.begin(), Word->VarValues.end(),
                     [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; })) {
        std::string stored = shown;
        // Stored with \001 in place of \r, which Value turns back.
        std::replace(stored.begin(), stored.end(), '\r', '\001');
        Word->VarValues.push_back(name + stored);
    }
    // Glyphs go right after the expression, in the value's order.
    int32_t at = Word->IndexOfGlyph(this) + 1;
    for (size_t pos = 0; pos < shown.size();) {
        const size_t length = CharLength(shown, pos);
        const uint8_t lead = uint8_t(shown[pos]);
        std::unique_ptr<TWdGlyph> glyph;
        if (length == 1 && lead == '\r') {
            glyph = std::make_unique<TWdVarReturn>(*Word);
        } else if (length == 2 || lead >= 0x20) {
            const uint16_t code = length == 2 ? uint16_t(lead << 8 | uint8_t(shown[pos + 1])) : lead;
            static const TDecorate plain;
            auto ch = std::make_unique<TWdVarChar>(
                *Word, code, Word->Decorations.Acquire(Decoration ? *Decoration : plain), this);
            ch->Link = Link;
            ch->Wait = Wait;
            glyph = std::move(ch);
        }
        pos += length;
        if (!glyph) continue;
        Expansion.push_back(glyph.get());
        Word->InsertGlyph(at++, std::move(glyph));
    }
}

// Glyphs no longer found in the document are skipped.
void TWdOpeVar::RemoveExpansion()
{
    for (TWdGlyph* glyph : Expansion) {
        const int32_t at = Word->IndexOfGlyph(glyph);
        if (at >= 0) Word->DeleteGlyph(at);
    }
    Expansion.clear();
}

// The expression is saved trimmed. From version 102 it is read back as text; earlier streams
// carried a compiled program instead.
void TWdOpeVar::SaveToStream(TKwBigStream& s) const
{
    WriteInt(s, Word->Decorations.IndexOf(Decoration));
    WriteInt(s, int32_t(std::clamp<int64_t>(Wait, INT32_MIN, INT32_MAX)));
    WriteStr(s, Link);
    WriteStr(s, std::string(TrimText(Expression)));
}

void TWdOpeVar::LoadFromStream(TKwBigStream& s, int32_t version)
{
    Decoration = ReadDecorationNumber(s, *Word);
    // Wait and Link exist only from version 101.
    if (version > 100) {
        Wait = ReadInt(s);
        Link = ReadStr(s);
    }
    if (version < 102) {
        Compiled = std::make_unique<TRukoParser>();
        Compiled->LoadFromStream(s);
    } else {
        Expression = ReadStr(s);
    }
}

// The expansion's alpha is taken from its first glyph, or 0 when there is none. LoadState gives it
// to every glyph.
void TWdOpeVar::SaveState(TKwBigStream& s) const
{
    WriteInt(s, Expansion.empty() ? 0 : Expansion.front()->GetAlpha());
}

void TWdOpeVar::LoadState(TKwBigStream& s)
{
    const int32_t alpha = ReadInt(s);
    for (TWdGlyph* glyph : Expansion)
        glyph->SetAlpha(alpha);
}

// Adds this expression's stored entry at most once; a name already in `list` is left as it is.
void TWdOpeVar::CollectValues(std::vector<std::string>& list) const
{
    const std::string name = Expression + "=";
    auto named = [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; };
    if (std::any_of(list.begin(), list.end(), named)) return;
    const auto it = std::find_if(Word->VarValues.begin(), Word->VarValues.end(), named);
    if (it != Word->VarValues.end()) list.push_back(*it);
}

// A loaded program is copied with Assign, so an expression from an older stream copies with its
// program.
template <class T> std::unique_ptr<TWdGlyph> CopyExpression(const TWdOpeVar& source, TKwWord& into)
{
    static const TDecorate plain;
    auto copy = std::make_unique<T>(into, source.Expression,
                                    into.Decorations.Acquire(source.Decoration ? *source.Decoration : plain));
    copy->Wait = source.Wait;
    copy->Link = source.Link;
    if (source.Compiled) {
        copy->Compiled = std::make_unique<TRukoParser>();
        copy->Compiled->Assign(*source.Compiled);
    }
    return copy;
}

std::unique_ptr<TWdGlyph> TWdOpeVar::Copy(TKwWord& into) const
{
    return CopyExpression<TWdOpeVar>(*this, into);
}

std::unique_ptr<TWdGlyph> TWdOpeHistChar::Copy(TKwWord& into) const
{
    return CopyExpression<TWdOpeHistChar>(*this, into);
}

// Makes an empty glyph of a stream kind for loading to fill; an unknown kind gives null.
std::unique_ptr<TWdGlyph> MakeGlyphOfKind(TKwWord& word, uint8_t kind)
{
    switch (kind) {
    case gkChar:
        return std::make_unique<TWdChar>(word, 0, nullptr);
    case gkAlign:
        return std::make_unique<TWdOpeAlign>(word, 1);
    case gkReturn:
        return std::make_unique<TWdOpeReturn>(word);
    case gkIndent:
        return std::make_unique<TWdOpeIndent>(word);
    case gkUndent:
        return std::make_unique<TWdOpeUndent>(word);
    case gkEvent:
        return std::make_unique<TWdOpeEvent>(word, std::string(), false);
    case gkVar:
        return std::make_unique<TWdOpeVar>(word, std::string(), nullptr);
    case gkImg:
        return std::make_unique<TWdImg>(word, std::string(), 5);
    case gkHistChar:
        return std::make_unique<TWdOpeHistChar>(word, std::string(), nullptr);
    default:
        return nullptr;
    }
}

} // namespace ruko
