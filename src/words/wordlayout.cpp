// Layout: glyphs into rows of the document's width and rows into pages of its height.
#include "base/text.h"
#include "words/kwword.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <utility>

namespace ruko {

namespace {

// Event and expression glyphs take no room and draw nothing themselves: an alignment tag after
// them still sets their row's alignment.
bool DrawsSomething(uint8_t kind)
{
    return kind != gkEvent && kind != gkVar && kind != gkHistChar;
}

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

// (look, code) → advance by open addressing, grown as distinct pairs come (most pages use few);
// once full at its largest size it keeps no more.
class TAdvanceTable
{
  public:
    TAdvanceTable() : slots_(MinSize) {}

    const int64_t* Find(uint64_t key) const
    {
        const TSlot& slot = slots_[SlotOf(key + 1)];
        return slot.Key ? &slot.Advance : nullptr;
    }
    // Out of line: the measuring loop then keeps its values at hand.
    [[gnu::noinline]] void Keep(uint64_t key, int64_t advance)
    {
        if (2 * (used_ + 1) > slots_.size()) {
            if (slots_.size() >= MaxSize) return;
            std::vector<TSlot> old = std::exchange(slots_, std::vector<TSlot>(2 * slots_.size()));
            for (const TSlot& kept : old)
                if (kept.Key) slots_[SlotOf(kept.Key)] = kept;
        }
        slots_[SlotOf(key + 1)] = {key + 1, advance};
        ++used_;
    }

  private:
    static constexpr size_t MinSize = 256, MaxSize = size_t(1) << 14;
    struct TSlot
    {
        uint64_t Key = 0; // key + 1, 0 for a free slot
        int64_t Advance = 0;
    };
    std::vector<TSlot> slots_;
    size_t used_ = 0;

    // The slot holding `stored` (a key + 1), or the free one it would take.
    size_t SlotOf(uint64_t stored) const
    {
        const size_t mask = slots_.size() - 1;
        size_t at = size_t((stored * 0x9E3779B97F4A7C15ull) >> 40) & mask;
        while (slots_[at].Key && slots_[at].Key != stored)
            at = (at + 1) & mask;
        return at;
    }
};

bool InWord(uint16_t code)
{
    return code >= 33 && code <= 255;
}

const TCodeSet& NotStarting()
{
    static const TCodeSet codes = CodesOf("。、｣」』)）､｡!?！？】");
    return codes;
}

const TCodeSet& NotEnding()
{
    static const TCodeSet codes = CodesOf("｢「『（([<【");
    return codes;
}

inline bool CharBreakAllowedIn(const TCodeSet& notStarting, uint16_t p, uint16_t n)
{
    if (InWord(p) && InWord(n)) return false;
    if (p != ' ' && n == ' ') return false;
    return !notStarting[n];
}

// The break rule over what it asks of the two glyphs.
inline bool BreakAllowedBy(const TCodeSet& notStarting, bool pNoBreak, const std::string& pRuby,
                           uint16_t pCode, bool nNoBreak, const std::string& nRuby, uint16_t nCode)
{
    if (pNoBreak && nNoBreak) return false;
    // Only a ruby joins glyphs: two glyphs without one may break.
    if (!nRuby.empty() && (&nRuby == &pRuby || nRuby == pRuby)) return false;
    return CharBreakAllowedIn(notStarting, pCode, nCode);
}

} // namespace

bool MayNotStart(uint16_t code)
{
    return NotStarting()[code];
}

bool MayNotEnd(uint16_t code)
{
    return NotEnding()[code];
}

bool BreakAllowed(const TWdGlyph& p, const TWdGlyph& n)
{
    return BreakAllowedBy(NotStarting(), p.GetNoBreak(), p.GetRuby(), p.GetCharCode(), n.GetNoBreak(),
                          n.GetRuby(), n.GetCharCode());
}

bool CharBreakAllowed(uint16_t p, uint16_t n)
{
    return CharBreakAllowedIn(NotStarting(), p, n);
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
    // What the layout asks of a glyph, read once: the unit and break rules ask of each glyph
    // several times.
    struct TFacts
    {
        int64_t Width = 0;
        const std::string* Ruby = nullptr;
        uint16_t Code = 0;
        uint8_t Kind = gkOther;
        bool NoBreak = false;
        bool LineBreak = false, Floating = false;
        bool NotEnding = false;  // a character that may not end a row
        bool BreakBefore = true; // may a row end between the glyph before and this one
        bool Joins = false;      // the glyph belongs to the unit of the one before
        bool Alone = true;       // the unit starting here is this glyph alone
    };

    TKwWord& w_;
    TWdPageList& pages_;
    size_t first_ = 0, last_ = 0;
    std::vector<TClip> clips_;
    std::vector<TFacts> facts_;

    TWdGlyph& G(size_t i) const { return *w_.Glyphs[i]; }
    const TFacts& F(size_t i) const { return facts_[i - first_]; }
    void MeasureAll();
    void BaseUnit(size_t k, int64_t& width, size_t& count) const;
    void Unit(size_t i, int64_t& width, size_t& count) const;
    int64_t LeftAt(int64_t y) const;
    int64_t RightAt(int64_t y) const;
};

// Measures every glyph of the range and reads its facts. Characters of one decoration share
// its look, and each (look, code) is measured once.
void TKwWordLayout::MeasureAll()
{
    static const TDecorate plain;
    struct TLookAt
    {
        const TDecorate* Decoration;
        bool Linked;
        uint64_t Index; // in `looks`, the high bits of its advances' keys
        TKwWord::TCharLook Look;
    };
    std::vector<TLookAt> looks;
    TAdvanceTable advances;
    auto advance = [&](const TLookAt& look, uint16_t code) {
        const uint64_t key = look.Index << 16 | code;
        if (const int64_t* kept = advances.Find(key)) return *kept;
        const int64_t measured = w_.AdvanceOf(code, look.Look);
        advances.Keep(key, measured);
        return measured;
    };
    auto lookOf = [&](const TDecorate& d, bool linked) -> const TLookAt& {
        for (const TLookAt& look : looks)
            if (look.Decoration == &d && look.Linked == linked) return look;
        return looks.emplace_back(TLookAt{&d, linked, looks.size(), w_.LookOf(d, linked)});
    };

    const TCodeSet& notStarting = NotStarting();
    const TCodeSet& notEnding = NotEnding();
    const size_t count = last_ - first_ + 1;
    facts_.resize(count);
    TFacts* const facts = facts_.data();
    const std::unique_ptr<TWdGlyph>* const glyphs = w_.Glyphs.data() + first_;
    const TLookAt* current = nullptr; // the look of the character before: most share it
    for (size_t k = 0; k < count; ++k) {
        TWdGlyph& g = *glyphs[k];
        const uint8_t kind = g.GetKind();
        // Every glyph of the character kind is a plain character; of the others only expression
        // output may be one.
        const TWdChar* c = kind == gkChar    ? static_cast<const TWdChar*>(&g)
                           : kind == gkOther ? g.AsChar()
                                             : nullptr;
        TFacts& f = facts[k];
        if (c) {
            const TDecorate& d = c->Decoration ? *c->Decoration : plain; // its ruby is "" too
            const bool linked = !c->Link.empty();
            if (!current || current->Decoration != &d || current->Linked != linked)
                current = &lookOf(d, linked);
            g.Width = advance(*current, c->CharCode) + current->Look.ExtraWidth;
            g.Height = current->Look.Height;
            f.Width = g.Width;
            f.Ruby = &d.Ruby;
            f.Code = c->CharCode;
            f.NoBreak = d.NoBreak != 0;
        } else {
            g.Measure();
            f.Width = g.Width;
            f.Ruby = &g.GetRuby();
            f.Code = g.GetCharCode();
            f.NoBreak = g.GetNoBreak();
            f.LineBreak = g.IsLineBreak();
            f.Floating = kind == gkImg && (g.GetAlign() == 1 || g.GetAlign() == 2);
        }
        f.Kind = kind;
        f.NotEnding = notEnding[f.Code];
        if (k > 0) {
            TFacts& p = facts[k - 1];
            f.BreakBefore =
                BreakAllowedBy(notStarting, p.NoBreak, *p.Ruby, p.Code, f.NoBreak, *f.Ruby, f.Code);
            f.Joins = !p.LineBreak && !f.Floating && !f.BreakBefore;
            // Most units are one glyph: nothing joins it, no line break follows, and it may end a row.
            p.Alone = !f.Joins && !f.LineBreak && !p.NotEnding;
        }
    }
}

inline void TKwWordLayout::BaseUnit(size_t k, int64_t& width, size_t& count) const
{
    size_t j = k;
    width = F(k).Width;
    while (j < last_ && F(j + 1).Joins)
        width += F(++j).Width;
    // A line break stays with the unit before it.
    if (!F(j).LineBreak && j < last_ && F(j + 1).LineBreak) ++j;
    count = j - k + 1;
}

// Iterative: a long run of characters that may not end a line joins without recursion.
inline void TKwWordLayout::Unit(size_t i, int64_t& width, size_t& count) const
{
    if (F(i).Alone) {
        width = F(i).Width;
        count = 1;
        return;
    }
    width = 0;
    count = 0;
    for (size_t k = i;;) {
        int64_t w;
        size_t n;
        BaseUnit(k, w, n);
        width += w;
        count += n;
        if (n == 1 && F(k).NotEnding && k < last_ && !F(k + 1).LineBreak && !F(k + 1).Floating) {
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
    first_ = first;
    last_ = last;
    MeasureAll();
    int64_t y = 0, indent = 0;
    uint8_t align = 1;
    TWdPage* page = nullptr;
    TWdRow* row = nullptr;
    bool rowDraws = false; // the open row holds a glyph that draws
    const size_t firstNewPage = pages_.size();
    struct TRowStart
    {
        size_t Glyph = 0;
        int64_t Indent = 0;
        uint8_t Align = 1;
    } rowStart;

    // Rows are given the room the fullest row before them took, so most grow once.
    size_t rowRoom = 0;
    auto closeRow = [&](int64_t advance) {
        y += advance;
        rowRoom = std::max(rowRoom, row->Children.size());
        row = nullptr;
    };
    auto dropRow = [&] {
        for (TWdGlyph* g : row->Children)
            g->Parent = nullptr;
        page->Rows.pop_back();
        row = nullptr;
        page = nullptr;
    };

    // The settings, read once: nothing here changes them.
    const int64_t width = w_.Width, pageHeight = w_.PageHeight, lineSpacing = w_.LineSpacing;
    const bool paging = w_.Paging != 0;
    for (size_t i = first; i <= last;) {
        TWdGlyph& g = G(i);
        const uint8_t kind = F(i).Kind;
        if (kind == gkAlign) {
            align = g.GetAlign();
            if (row && !rowDraws) row->Align = align;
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
            row->Children.reserve(rowRoom);
            row->Align = align;
            rowDraws = false;
            row->Left = LeftAt(y);
            row->Right = RightAt(y);
            row->Width = indent;
            if (indent > 0) {
                row->IndentSpace = std::make_unique<TWdSpace>(w_, indent);
                row->Add(row->IndentSpace.get());
            }
            rowStart = {i, indent, align};
        }
        if (F(i).Floating) {
            if (row->HasContent) {
                closeRow(row->CurrentHeight());
                continue;
            }
            if (paging && page->Rows.size() > 1 && pageHeight < y + g.Height) {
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
        int64_t unitWidth;
        size_t count;
        Unit(i, unitWidth, count);
        // A row holding only its indent is empty: a unit too wide for any row stays on it.
        if (row->HasContent && width != 0 && row->Right - row->Left < row->Width + unitWidth) {
            closeRow(row->CurrentHeight() + lineSpacing);
            continue;
        }
        if (count == 1 && kind != gkImg) {
            row->AddText(&g);
            rowDraws = rowDraws || DrawsSomething(kind);
        } else
            for (size_t k = i; k < i + count; ++k) {
                if (F(k).Kind == gkImg)
                    row->Add(&G(k));
                else
                    row->AddText(&G(k));
                rowDraws = rowDraws || DrawsSomething(F(k).Kind);
            }
        if (paging && page->Rows.size() > 1 && pageHeight < y + row->CurrentHeight()) {
            i = rowStart.Glyph;
            indent = rowStart.Indent;
            align = rowStart.Align;
            dropRow();
            continue;
        }
        row->Width += unitWidth;
        i += count;
        if (F(i - 1).LineBreak) {
            int64_t height = row->CurrentHeight();
            if (height == 0) {
                static const TDecorate plain;
                int64_t blankWidth;
                w_.MeasureChar(' ', plain, false, blankWidth, height);
            }
            closeRow(height + lineSpacing);
            if (F(i - 1).Kind == gkReturn && static_cast<const TWdOpeReturn&>(G(i - 1)).Clear) page = nullptr;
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
