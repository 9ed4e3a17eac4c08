// Layout: glyphs into rows of the document's width and rows into pages of its height.
#include "base/text.h"
#include "words/kwword.h"

#include <algorithm>
#include <bitset>

namespace ruko {

namespace {

// A set of character codes as one bit per code: asked of every glyph the layout places.
using TCodeSet = std::bitset<65536>;

TCodeSet CodesOf(const char* utf8)
{
    TCodeSet codes;
    const std::string text = Utf8ToCp932(utf8);
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = CharLength(text, pos);
        codes.set(length == 2 ? uint16_t(uint8_t(text[pos]) << 8 | uint8_t(text[pos + 1]))
                              : uint8_t(text[pos]));
        pos += length;
    }
    return codes;
}

bool IsFloating(const TWdGlyph& g)
{
    return g.GetKind() == gkImg && (g.GetAlign() == 1 || g.GetAlign() == 2);
}

bool InWord(uint16_t code)
{
    return code >= 33 && code <= 255;
}

} // namespace

bool MayNotStart(uint16_t code)
{
    static const TCodeSet codes = CodesOf("。、｣」』)）､｡!?！？】");
    return codes[code];
}

bool MayNotEnd(uint16_t code)
{
    static const TCodeSet codes = CodesOf("｢「『（([<【");
    return codes[code];
}

bool BreakAllowed(const TWdGlyph& p, const TWdGlyph& n)
{
    if (p.GetNoBreak() && n.GetNoBreak()) return false;
    // Only a ruby joins glyphs: two glyphs without one may break.
    if (!n.GetRuby().empty() && n.GetRuby() == p.GetRuby()) return false;
    return CharBreakAllowed(p.GetCharCode(), n.GetCharCode());
}

bool CharBreakAllowed(uint16_t p, uint16_t n)
{
    if (InWord(p) && InWord(n)) return false;
    if (p != ' ' && n == ' ') return false;
    return !MayNotStart(n);
}

class TKwWordLayout
{
  public:
    TKwWordLayout(TKwWord& word, TWdPageList& pages) : w_(word), pages_(pages) {}

    void Run(size_t first, size_t last);

  private:
    struct TClip
    {
        int64_t Left, Top, Right, Bottom;
        bool RightSide;
    };

    TKwWord& w_;
    TWdPageList& pages_;
    size_t last_ = 0;
    std::vector<TClip> clips_;

    TWdGlyph& G(size_t i) const { return *w_.Glyphs[i]; }
    void BaseUnit(size_t k, int64_t& width, size_t& count) const;
    void Unit(size_t i, int64_t& width, size_t& count) const;
    int64_t LeftAt(int64_t y) const;
    int64_t RightAt(int64_t y) const;
};

void TKwWordLayout::BaseUnit(size_t k, int64_t& width, size_t& count) const
{
    size_t j = k;
    width = G(k).Width;
    while (j < last_ && !G(j).IsLineBreak() && !IsFloating(G(j + 1)) && !BreakAllowed(G(j), G(j + 1)))
        width += G(++j).Width;
    // A line break stays with the unit before it.
    if (!G(j).IsLineBreak() && j < last_ && G(j + 1).IsLineBreak()) ++j;
    count = j - k + 1;
}

// Iterative: a long run of characters that may not end a line joins without recursion.
void TKwWordLayout::Unit(size_t i, int64_t& width, size_t& count) const
{
    width = 0;
    count = 0;
    for (size_t k = i;;) {
        int64_t w;
        size_t n;
        BaseUnit(k, w, n);
        width += w;
        count += n;
        if (n == 1 && MayNotEnd(G(k).GetCharCode()) && k < last_ && !G(k + 1).IsLineBreak() &&
            !IsFloating(G(k + 1))) {
            ++k;
            continue;
        }
        return;
    }
}

int64_t TKwWordLayout::LeftAt(int64_t y) const
{
    int64_t left = 0;
    bool found = false;
    for (const TClip& c : clips_)
        if (!c.RightSide && y >= c.Top && y < c.Bottom) {
            left = found ? std::max(left, c.Right) : c.Right;
            found = true;
        }
    return left;
}

int64_t TKwWordLayout::RightAt(int64_t y) const
{
    int64_t right = w_.Width;
    bool found = false;
    for (const TClip& c : clips_)
        if (c.RightSide && y >= c.Top && y < c.Bottom) {
            right = found ? std::min(right, c.Left) : c.Left;
            found = true;
        }
    return right;
}

void TKwWordLayout::Run(size_t first, size_t last)
{
    last_ = last;
    for (size_t i = first; i <= last; ++i)
        G(i).Measure();
    int64_t y = 0, indent = 0;
    uint8_t align = 1;
    TWdPage* page = nullptr;
    TWdRow* row = nullptr;
    const size_t firstNewPage = pages_.size();
    struct TRowStart
    {
        size_t Glyph = 0;
        int64_t Indent = 0;
        uint8_t Align = 1;
    } rowStart;

    auto closeRow = [&](int64_t advance) {
        y += advance;
        row = nullptr;
    };
    auto dropRow = [&] {
        for (TWdGlyph* g : row->Children)
            g->Parent = nullptr;
        page->Rows.pop_back();
        row = nullptr;
        page = nullptr;
    };

    for (size_t i = first; i <= last;) {
        TWdGlyph& g = G(i);
        const uint8_t kind = g.GetKind();
        if (kind == gkAlign) {
            align = g.GetAlign();
            if (row && !row->HasContent) row->Align = align;
            ++i;
            continue;
        }
        if (kind == gkIndent) {
            if (row) indent = row->Width;
            ++i;
            continue;
        }
        if (kind == gkUndent) {
            indent = 0;
            ++i;
            continue;
        }
        if (!row) {
            if (!page) {
                pages_.push_back(std::make_unique<TWdPage>(w_));
                page = pages_.back().get();
                y = 0;
                clips_.clear();
            }
            row = &page->OpenRow(y);
            row->Align = align;
            row->Left = LeftAt(y);
            row->Right = RightAt(y);
            row->Width = indent;
            if (indent > 0) {
                row->IndentSpace = std::make_unique<TWdSpace>(w_, indent);
                row->Add(row->IndentSpace.get());
            }
            rowStart = {i, indent, align};
        }
        if (IsFloating(g)) {
            if (row->HasContent) {
                closeRow(row->CurrentHeight());
                continue;
            }
            if (w_.Paging && page->Rows.size() > 1 && w_.PageHeight < y + g.Height) {
                dropRow();
                continue;
            }
            TClip clip;
            clip.RightSide = g.GetAlign() == 2;
            clip.Left = clip.RightSide ? row->Right - g.Width : row->Left;
            clip.Right = clip.Left + g.Width;
            clip.Top = y;
            clip.Bottom = y + g.Height;
            clips_.push_back(clip);
            g.X = clip.Left;
            g.Y = 0;
            row->Add(&g);
            row->Left = LeftAt(y);
            row->Right = RightAt(y);
            ++i;
            continue;
        }
        int64_t width;
        size_t count;
        Unit(i, width, count);
        // A row holding only its indent is empty: a unit too wide for any row stays on it.
        if (row->HasContent && w_.Width != 0 && row->Right - row->Left < row->Width + width) {
            closeRow(row->CurrentHeight() + w_.LineSpacing);
            continue;
        }
        for (size_t k = 0; k < count; ++k)
            row->Add(&G(i + k));
        if (w_.Paging && page->Rows.size() > 1 && w_.PageHeight < y + row->CurrentHeight()) {
            i = rowStart.Glyph;
            indent = rowStart.Indent;
            align = rowStart.Align;
            dropRow();
            continue;
        }
        row->Width += width;
        i += count;
        TWdGlyph& end = G(i - 1);
        if (end.IsLineBreak()) {
            int64_t height = row->CurrentHeight();
            if (height == 0) {
                static const TDecorate plain;
                int64_t blankWidth;
                w_.MeasureChar(' ', plain, false, blankWidth, height);
            }
            closeRow(height + w_.LineSpacing);
            if (end.GetKind() == gkReturn && static_cast<const TWdOpeReturn&>(end).Clear) page = nullptr;
        }
    }
    int64_t widest = 0;
    for (size_t p = firstNewPage; p < pages_.size(); ++p) {
        pages_[p]->Arrange();
        for (const std::unique_ptr<TWdRow>& r : pages_[p]->Rows)
            widest = std::max(widest, r->Width);
    }
    if (w_.Width == 0) w_.Width = int32_t(std::min<int64_t>(widest, INT32_MAX));
}

void TKwWord::Layout(TWdPageList& pages, int32_t first, int64_t lastSource)
{
    if (Glyphs.empty()) return;
    first = std::max(first, 0);
    int64_t last = int64_t(Glyphs.size()) - 1;
    if (lastSource >= 0) {
        const int32_t at = GlyphIndexOfSource(lastSource);
        if (at >= 0) last = at;
    }
    if (first > last) return;
    TKwWordLayout(*this, pages).Run(size_t(first), size_t(last));
}

void TKwWord::LayoutGlyphs(TWdPageList& pages, int32_t first, int32_t last)
{
    first = std::max(first, 0);
    last = std::min(last, GetGlyphCount() - 1);
    if (first > last) return;
    TKwWordLayout(*this, pages).Run(size_t(first), size_t(last));
}

} // namespace ruko
