/*
 * Builds a message window's text from history references and keeps small most-recently-used caches
 * of scenario pages and of their texts as documents. CachedText finds or loads a page's text
 * inserts through THistoryPages, and WordAt turns one text into a document, made again when the
 * typing delay has changed. Compose clears the target document and fetches each referenced text
 * through that cache. It copies the referenced source range with expressions evaluated and lays it
 * out: a lone reference or lone entry directly, several lines or entries stacked as rows on one
 * display page. The read and save forms and the page helpers record what a page showed as a source
 * range and marks.
 */
#include "records/mesdata.h"

#include "base/error.h"
#include "base/text.h"
#include "io/fields.h"
#include "io/strictfields.h"
#include "params/paramcollection.h"

#include <algorithm>

namespace ruko {

namespace {

template <class T> void MoveToFront(std::vector<std::unique_ptr<T>>& list, size_t i)
{
    // Rotating [0, i+1) brings item i to the front and shifts the items before it back by one, so
    // the others keep their recency order. For example, A B C D with i = 2 becomes C A B D; i must
    // be below the size.
    std::rotate(list.begin(), list.begin() + ptrdiff_t(i), list.begin() + ptrdiff_t(i) + 1);
}

int32_t CurrentTextDelay()
{
    // Without a parameter manager the delay is taken as 50, and cached texts made then are
    // compared against that value.
    return ParamMan ? ParamMan->TextDelay : 50;
}

// Copies the source range of `text` to the end of `word` with its expressions evaluated
// (the marks give the values first shown); answers the first new glyph.
int32_t AppendRange(TKwWord& word, const TKwWord& text, int32_t rangeStart, int32_t rangeEnd,
                    const std::string& marks, bool historyMode)
{
    // The new glyphs start at the old glyph count. The range start is floored at 0, and a rangeEnd
    // of −1 takes the text to its last glyph through LastGlyphOfRange. VarValues is replaced by
    // the split marks before the new glyphs are evaluated.
    const int32_t from = word.GetGlyphCount();
    word.AppendCopy(text, GlyphAtSource(text, std::max(rangeStart, 0)), LastGlyphOfRange(text, rangeEnd));
    word.VarValues = SplitLines(marks);
    word.EvaluateRange(from, word.GetGlyphCount() - 1, historyMode);
    return from;
}

// Lays glyphs `from` .. the last out without paging and moves their rows below `y` on `into`.
void StackRows(TKwWord& word, int32_t from, TWdPage& into, int64_t& y, int32_t width, int32_t height,
               int32_t pageWanted)
{
    if (from >= word.GetGlyphCount()) return;
    // The document's own width, height and paging are saved and put back after the layout, so the
    // caller's document keeps its settings. Negative sizes are raised to 0 for the layout.
    const int32_t ownWidth = word.Width, ownHeight = word.PageHeight;
    const uint8_t ownPaging = word.Paging;
    word.Width = std::max(width, 0);
    word.PageHeight = std::max(height, 0);
    // Paging is on only when one page is wanted; −1 lays every glyph out without page breaks.
    word.Paging = pageWanted >= 0;
    TWdPageList laid;
    word.LayoutGlyphs(laid, from, word.GetGlyphCount() - 1);
    word.Width = ownWidth;
    word.PageHeight = ownHeight;
    word.Paging = ownPaging;
    // When the wanted page lies beyond the pages laid out, every page is stacked instead. For
    // example, pageWanted 3 with two laid pages stacks both.
    const bool onePage = pageWanted >= 0 && size_t(pageWanted) < laid.size();
    for (size_t p = 0; p < laid.size(); ++p) {
        if (onePage && p != size_t(pageWanted)) continue;
        TWdPage& page = *laid[p];
        for (std::unique_ptr<TWdRow>& row : page.Rows) {
            // Each row is shifted down by y, reparented to the display page and moved there, and
            // the display's height grows to cover its lowest row. Each stacked page then advances
            // y by its height plus the document's line spacing.
            row->Y += y;
            row->Parent = &into;
            into.Height = std::max(into.Height, row->Y + row->Height);
            into.Rows.push_back(std::move(row));
        }
        // The moved-from slots are dropped so the laid pages hold no empty pointers when they are
        // freed.
        page.Rows.clear();
        y += page.Height + word.LineSpacing;
    }
}

} // namespace

// ---- the cache -------------------------------------------------------------------------------

const TKwWord* TMesDataCache::WordAt(int32_t index)
{
    // A hit is moved to the front, unless its typing delay is stale. A stale hit is erased, the
    // loop is left at once because the index no longer holds, and the document is made again below
    // from Texts.
    for (size_t i = 0; i < Words.size(); ++i)
        if (Words[i]->Index == index) {
            // A text keeps the typing delay it was made with: made again once that changed.
            if (Words[i]->TextDelay != CurrentTextDelay()) {
                Words.erase(Words.begin() + ptrdiff_t(i));
                break;
            }
            MoveToFront(Words, i);
            return &Words.front()->Word;
        }
    const auto text =
        std::find_if(Texts.begin(), Texts.end(), [&](const auto& t) { return t.first == index; });
    // No text insert at that position gives null and leaves the cache unchanged.
    if (text == Texts.end()) return nullptr;
    auto made = std::make_unique<TMesDataCacheWord>();
    made->Index = index;
    made->TextDelay = CurrentTextDelay();
    try {
        made->Word.SetText(SplitLines(text->second));
    } catch (const ERukoError&) {
        // A link without its target: the glyphs made before it are kept.
    }
    // The new document goes in front, and any beyond MaxWords (16), the least recently used, are
    // dropped.
    Words.insert(Words.begin(), std::move(made));
    if (Words.size() > MaxWords) Words.resize(MaxWords);
    return &Words.front()->Word;
}

const TKwWord* TMesDataCacheList::CachedText(const std::string& page, int32_t index, THistoryPages& pages)
{
    // Page names are compared with SameText. A found page moves to the front. A page whose texts
    // cannot be loaded gives null and is not added, so the next call tries the load again.
    size_t i = 0;
    while (i < items_.size() && !SameText(items_[i]->Name, page))
        ++i;
    if (i < items_.size()) {
        MoveToFront(items_, i);
    } else {
        auto cache = std::make_unique<TMesDataCache>();
        cache->Name = page;
        try {
            cache->Texts = pages.LoadTexts(page);
        } catch (const ERukoError&) {
            return nullptr;
        }
        items_.insert(items_.begin(), std::move(cache));
        // A new page goes in front and the list is trimmed to MaxPages (4), dropping the least
        // recently used.
        if (items_.size() > MaxPages) items_.resize(MaxPages);
    }
    return items_.front()->WordAt(index);
}

// ---- message data ----------------------------------------------------------------------------

void TRukoNewMesData::ClearEntries()
{
    Refs.Clear();
    OldNames.clear();
    OldIndexes.clear();
    OldValues.clear();
    OldSizes.clear();
}

void TRukoNewMesData::ReferTo(const std::string& page, int32_t index)
{
    // A reference replaces whatever the message showed. With one line and TotalHeight 0, Compose
    // treats it as a single text insert.
    ClearEntries();
    TRukoHistLine line;
    line.PageName = page;
    line.Index = index;
    Refs.Append(std::move(line));
}

void TRukoNewMesData::Compose(TKwWord& word, TWdPageList& out, bool historyMode, THistoryPages* pages)
{
    word.Clear();
    // Without a page source the document stays empty and nothing is added to out.
    if (!pages) return;
    auto textOf = [&](const std::string& page, int32_t index) -> const TKwWord* {
        try {
            // An empty name, a missing page or a failing existence check all yield null. Each
            // caller then stops composing at that entry.
            if (page.empty() || !pages->Exists(page)) return nullptr;
        } catch (const ERukoError&) {
            return nullptr;
        }
        return Cache.CachedText(page, index, *pages);
    };
    if (Refs.Lines.empty()) {
        // Whole entries of a history without layout, each laid out at the size it was shown.
        if (OldNames.size() == 1 && !OldIndexes.empty()) {
            // A lone entry: the page it was, laid out directly at the window's size.
            const TKwWord* text = textOf(OldNames[0], OldIndexes[0]);
            if (!text) return;
            int32_t rangeStart = 0, rangeEnd = -1;
            const int32_t value = OldValues.empty() ? 0 : OldValues[0];
            // When the entry showed a later page (value > 0) and its message size is known, the
            // whole text is first laid out at that size to find the source range that page held.
            // For example, value 2 takes laid page 2's first and last glyph offsets. A value
            // beyond the laid pages keeps the whole text.
            if (!OldSizes.empty() && value > 0) {
                AppendRange(word, *text, 0, -1, std::string(), historyMode);
                TWdPageList laid;
                const int32_t ownWidth = word.Width, ownHeight = word.PageHeight;
                word.Width = std::max(OldSizes[0].Width, 0);
                word.PageHeight = std::max(OldSizes[0].Height, 0);
                word.Layout(laid);
                if (size_t(value) < laid.size())
                    PageSourceRange(word, *laid[size_t(value)], rangeStart, rangeEnd);
                laid.clear();
                word.Width = ownWidth;
                word.PageHeight = ownHeight;
                // The probe layout is discarded and the document's size restored, so the layout
                // below uses the document's own width and height.
                word.Clear();
            }
            AppendRange(word, *text, rangeStart, rangeEnd, std::string(), historyMode);
            word.Layout(out);
            return;
        }
        auto display = std::make_unique<TWdPage>(word);
        int64_t y = 0;
        for (size_t i = 0; i < OldNames.size() && i < OldIndexes.size(); ++i) {
            std::string name;
            // The name is taken from entry i or the nearest earlier non-empty one, since an empty
            // name means the same page as the entry before. If all are empty the name stays empty
            // and composition stops there.
            for (size_t k = i + 1; k-- > 0 && name.empty();)
                name = OldNames[k];
            const TKwWord* text = textOf(name, OldIndexes[i]);
            if (!text) break;
            const int32_t from = AppendRange(word, *text, 0, -1, std::string(), historyMode);
            // An entry without a stored size uses the document's own. Its value, floored at 0,
            // picks the one page of its message whose rows are stacked.
            const THistorySize size =
                i < OldSizes.size() ? OldSizes[i] : THistorySize{word.Width, word.PageHeight};
            StackRows(word, from, *display, y, size.Width, size.Height,
                      i < OldValues.size() ? std::max(OldValues[i], 0) : 0);
        }
        display->Width = word.Width;
        if (!display->Rows.empty()) out.push_back(std::move(display));
        return;
    }
    // A single line with no recorded height is one text insert's reference, as ReferTo makes it.
    // Anything else is lines of a laid-out history.
    if (Refs.Lines.size() == 1 && Refs.TotalHeight == 0) {
        const TRukoHistLine& ref = Refs.Lines.front();
        if (const TKwWord* text = textOf(ref.PageName, ref.Index)) {
            AppendRange(word, *text, ref.RangeStart, ref.RangeEnd, ref.Marks, historyMode);
            word.Layout(out);
        }
        return;
    }
    // Lines of a laid-out history, one below the other on one page.
    auto display = std::make_unique<TWdPage>(word);
    int64_t y = 0;
    for (size_t i = 0; i < Refs.Lines.size(); ++i) {
        const TRukoHistLine& ref = Refs.Lines[i];
        const TKwWord* text = textOf(Refs.ResolvedName(i), ref.Index);
        if (!text) break;
        const int32_t from = AppendRange(word, *text, ref.RangeStart, ref.RangeEnd, ref.Marks, historyMode);
        // Laid-out lines are stacked unpaged at the document's own size, each line's rows below
        // the previous ones.
        StackRows(word, from, *display, y, word.Width, word.PageHeight, -1);
    }
    display->Width = word.Width;
    if (!display->Rows.empty()) out.push_back(std::move(display));
}

void TRukoNewMesData::SaveToStream(TKwBigStream& s) const
{
    // Every column is written with OldNames' length and short columns are padded with zeros, so
    // the reader can take one count for all four.
    WriteU32(s, uint32_t(OldNames.size()));
    for (const std::string& name : OldNames)
        WriteStr(s, name);
    for (size_t i = 0; i < OldNames.size(); ++i)
        WriteInt(s, i < OldIndexes.size() ? OldIndexes[i] : 0);
    for (size_t i = 0; i < OldNames.size(); ++i)
        WriteInt(s, i < OldValues.size() ? OldValues[i] : 0);
    for (size_t i = 0; i < OldNames.size(); ++i) {
        const THistorySize size = i < OldSizes.size() ? OldSizes[i] : THistorySize{};
        WriteInt(s, size.Width);
        WriteInt(s, size.Height);
    }
    Refs.SaveToStream(s);
}

TRukoNewMesData TRukoNewMesData::ReadFromStream(TKwBigStream& s, int32_t version)
{
    TRukoNewMesData data;
    const uint32_t count = ReadU32(s);
    // The count is checked against one entry's least room before the four columns are sized.
    CheckCount(s, count, 4 + 4 + 4 + 8);
    data.OldNames.resize(count);
    data.OldIndexes.resize(count);
    data.OldValues.resize(count);
    data.OldSizes.resize(count);
    for (std::string& name : data.OldNames)
        name = ReadStrStrict(s);
    for (int32_t& index : data.OldIndexes) {
        index = ReadInt(s);
        // Only indexes are checked; values and sizes of any sign are kept.
        if (index < 0) RaiseDamaged();
    }
    for (int32_t& value : data.OldValues)
        value = ReadInt(s);
    for (THistorySize& size : data.OldSizes) {
        size.Width = ReadInt(s);
        size.Height = ReadInt(s);
    }
    // Saves up to 112 carry no references, so Refs stays empty.
    if (version > 112) data.Refs = TRukoHistData::ReadFromStream(s, version);
    return data;
}

void TRukoNewMesData::Assign(TRukoNewMesData&& loaded)
{
    // Only the shown data is taken, so texts of pages already in the cache serve the loaded data
    // too.
    Refs = std::move(loaded.Refs);
    OldNames = std::move(loaded.OldNames);
    OldIndexes = std::move(loaded.OldIndexes);
    OldValues = std::move(loaded.OldValues);
    OldSizes = std::move(loaded.OldSizes);
}

// ---- what a message notes of its pages -------------------------------------------------------

std::string PageMarks(const TWdPage& page)
{
    std::vector<std::string> values;
    page.ForEachGlyph([&](const TWdGlyph* g) { g->CollectValues(values); });
    // Values are joined with CRLF and no trailing separator; a page with no expression values
    // gives an empty string.
    std::string marks;
    for (const std::string& v : values) {
        if (!marks.empty()) marks += "\r\n";
        marks += v;
    }
    return marks;
}

void PageSourceRange(const TKwWord& word, const TWdPage& page, int32_t& rangeStart, int32_t& rangeEnd)
{
    const TWdGlyph* first = nullptr;
    const TWdGlyph* last = nullptr;
    for (const std::unique_ptr<TWdRow>& row : page.Rows)
        for (const TWdGlyph* g : row->Children)
            if (g != row->IndentSpace.get()) {
                if (!first) first = g;
                last = g;
            }
    rangeStart = 0;
    rangeEnd = -1;
    if (!first) return;
    // Source offsets are 64-bit and are capped at INT32_MAX to fit the 32-bit range fields.
    auto clamp32 = [](int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); };
    rangeStart = clamp32(word.SourceOffsetOf(first));
    rangeEnd = clamp32(word.SourceOffsetOf(last) + last->GetSourceLength());
}

} // namespace ruko
