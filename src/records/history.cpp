/*
 * Keeps a message history for each history format. NoteText stores one pending text (page, command
 * index, source range, marks), and Commit for the same message name turns it into history. When
 * LaidOut() is false, each text becomes one THistoryOldData entry in Old. When it is true, the
 * page's scenario text is fetched and laid out, and each row becomes a TRukoHistLine, packed into
 * height-bounded TRukoHistData pages. A page name is stored only where it changes, and Show
 * resolves it again. MaxEntries trims the oldest entries or pages, while the format manager keeps
 * an unnamed format and passes NoteText and Commit to every format.
 */
#include "records/history.h"

#include "base/error.h"
#include "base/text.h"
#include "records/mesdata.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace ruko {

TRukoHistoryFormatManager* TextHistoryFormats = nullptr;

// Index of the first glyph whose source starts at or after `offset`, found by summing source
// lengths. With lengths 2, 0, 3 and offset 2 this gives 1, the zero-length glyph. An offset past
// the text gives the glyph count.
int32_t GlyphAtSource(const TKwWord& word, int64_t offset)
{
    int64_t at = 0;
    for (int32_t i = 0; i < word.GetGlyphCount(); ++i) {
        if (at >= offset) return i;
        at += word.Glyphs[size_t(i)]->GetSourceLength();
    }
    return word.GetGlyphCount();
}

// Last glyph whose source ends at or before `rangeEnd`; -1 when even the first glyph passes it. A
// negative end means the whole word.
int32_t LastGlyphOfRange(const TKwWord& word, int64_t rangeEnd)
{
    if (rangeEnd < 0) return word.GetGlyphCount() - 1;
    // Glyphs that stand for no source (an expression's output) stay with the glyph before them.
    int64_t at = 0;
    int32_t last = -1;
    // With lengths 2, 0, 3 and rangeEnd 2, the sum after glyph 1 is still 2, so this gives 1 and
    // keeps the zero-length glyph.
    for (int32_t i = 0; i < word.GetGlyphCount(); ++i) {
        at += word.Glyphs[size_t(i)]->GetSourceLength();
        if (at > rangeEnd) break;
        last = i;
    }
    return last;
}

// ---- history pages ---------------------------------------------------------------------------

void TRukoHistData::Clear()
{
    Lines.clear();
    TotalHeight = 0;
}

// The name is dropped when it matches (ignoring case) the latest named line, so names mark only
// changes of page; TotalHeight grows by the line's height.
void TRukoHistData::Append(TRukoHistLine line)
{
    for (auto it = Lines.rbegin(); it != Lines.rend(); ++it)
        if (!it->PageName.empty()) {
            if (SameText(it->PageName, line.PageName)) line.PageName.clear();
            break;
        }
    TotalHeight += line.LineHeight;
    Lines.push_back(std::move(line));
}

// Searches back from `line`, clamped to the last line, for the nearest named line; Lines.size()
// asks for the name in force at the end.
std::string TRukoHistData::ResolvedName(size_t line) const
{
    for (size_t i = std::min(line + 1, Lines.size()); i-- > 0;)
        if (!Lines[i].PageName.empty()) return Lines[i].PageName;
    return std::string();
}

// ---- histories -------------------------------------------------------------------------------

int32_t TRukoNewHistory::EntryCount() const
{
    return int32_t(LaidOut() ? Pages.size() : Old.size());
}

int64_t TRukoNewHistory::LineTotal() const
{
    if (!LaidOut()) return int64_t(Old.size());
    int64_t total = 0;
    for (const std::unique_ptr<TRukoHistData>& page : Pages)
        total += page->Count();
    return total;
}

void TRukoNewHistory::ClearPending()
{
    PendingPage.clear();
}

void TRukoNewHistory::Clear()
{
    Old.clear();
    Pages.clear();
    ClearPending();
}

// Each call overwrites the pending text. Size and Value are taken only without a format or with a
// zero font height. Layout copies the format's metrics only while no page exists, so pages already
// built keep the metrics they were laid out with.
void TRukoNewHistory::NoteText(const std::string& mesName, THistorySize mesSize, const std::string& page,
                               const std::string& marks, int32_t value, int32_t rangeEnd, int32_t rangeStart,
                               int32_t index)
{
    PendingPage = page;
    PendingIndex = index;
    RangeStart = rangeStart;
    RangeEnd = rangeEnd;
    MesName = mesName;
    Marks = marks;
    if (!Format || Format->Metrics.FontHeight == 0) {
        Size = mesSize;
        Value = value;
    }
    if (Pages.empty() && Format) Layout = Format->Metrics;
}

void TRukoNewHistory::Commit(const std::string& messageName, THistoryPages* pages)
{
    // Only a pending text noted for this same message is committed; any other call leaves it
    // pending.
    if (PendingPage.empty() || MesName != messageName) return;
    if (LaidOut())
        CommitLaidOut(pages);
    else
        CommitWhole();
}

void TRukoNewHistory::CommitWhole()
{
    // A text that names no command is nothing to show again.
    if (PendingIndex >= 0) {
        THistoryOldData entry{PendingPage, PendingIndex, Value, Size};
        for (auto it = Old.rbegin(); it != Old.rend(); ++it)
            if (!it->PageName.empty()) {
                if (SameText(it->PageName, entry.PageName)) entry.PageName.clear();
                break;
            }
        Old.push_back(std::move(entry));
        // With MaxEntries 3 and 5 entries, 2 are removed; the last name among them passes to
        // Old[2] if it has none, so later entries still resolve.
        if (MaxEntries > 0 && Old.size() > size_t(MaxEntries)) {
            const size_t removed = Old.size() - size_t(MaxEntries);
            // The first kept entry takes the name it stood for.
            std::string name;
            for (size_t i = 0; i < removed; ++i)
                if (!Old[i].PageName.empty()) name = Old[i].PageName;
            if (Old[removed].PageName.empty()) Old[removed].PageName = name;
            Old.erase(Old.begin(), Old.begin() + ptrdiff_t(removed));
        }
    }
    ClearPending();
}

void TRukoNewHistory::LoadCachedText(const std::string& text)
{
    try {
        Word.SetText(SplitLines(text));
    } catch (const ERukoError&) {
        // A link without its target: the glyphs made before it are kept.
    }
}

void TRukoNewHistory::CommitLaidOut(THistoryPages* pages)
{
    // `loaded` reports that ScenarioText read the page again, which makes the cached parse stale.
    std::optional<std::string> text;
    bool loaded = false;
    try {
        if (!pages || !pages->Exists(PendingPage)) {
            ClearPending();
            return;
        }
        if (PendingIndex < 0) return;
        text = pages->ScenarioText(PendingPage, PendingIndex, loaded);
    } catch (const ERukoError&) {
        ClearPending(); // a page that cannot be read is as good as gone
        return;
    }
    if (loaded) CachedIndex = -1;
    if (!text) return;
    // Parsing happens only when page or index changes (page compared ignoring case), so committing
    // several ranges of one text reuses Word.
    if (CachedIndex != PendingIndex || !SameText(CachedPage, PendingPage)) {
        LoadCachedText(*text);
        CachedPage = PendingPage;
        CachedIndex = PendingIndex;
    }

    // Width and height are clamped to 0 here, but `room` below still reads the raw Layout.Height.
    Word.DefaultSize = Layout.FontHeight;
    Word.DefaultBorder = Layout.FontBorder;
    Word.DefaultShadow = Layout.FontShadow;
    Word.Width = std::max(Layout.Width, 0);
    Word.PageHeight = std::max(Layout.Height, 0);
    Word.LineSpacing = Layout.LineSpace;
    Word.Paging = 0;
    Word.VarValues = SplitLines(Marks);
    const int32_t first = GlyphAtSource(Word, std::max(RangeStart, 0));
    Word.EvaluateRange(first, LastGlyphOfRange(Word, RangeEnd), false);
    // The range end is measured again on the glyphs as they stand after EvaluateRange, not reused
    // from the call above.
    const int32_t last = LastGlyphOfRange(Word, RangeEnd);
    TWdPageList laid;
    if (first <= last) Word.LayoutGlyphs(laid, first, last);

    // Source offset at which each glyph starts, used to turn each laid-out row back into a source
    // range.
    std::unordered_map<const TWdGlyph*, int64_t> offsets;
    int64_t at = 0;
    for (const std::unique_ptr<TWdGlyph>& g : Word.Glyphs) {
        offsets.emplace(g.get(), at);
        at += g->GetSourceLength();
    }
    // Offsets and heights are 64-bit sums; the stored line keeps them as int32 values, saturated.
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The page name is kept once for the lines of one page, across history pages.
    std::string lastName;
    // The name in force at the end of the history, from the newest page that yields one; the new
    // text repeats it only if its page differs.
    for (auto page = Pages.rbegin(); page != Pages.rend() && lastName.empty(); ++page)
        lastName = (*page)->ResolvedName((*page)->Lines.size());
    std::string name = SameText(lastName, PendingPage) ? std::string() : PendingPage;
    // A height of 0 or less sets no limit: the lines fill one page.
    const int64_t room = Layout.Height > 0 ? Layout.Height : INT64_MAX;
    // A row whose only child is its indent space gives no line. Each line spans from its first
    // glyph's start to its last glyph's end.
    for (const std::unique_ptr<TWdPage>& page : laid)
        for (const std::unique_ptr<TWdRow>& row : page->Rows) {
            const TWdGlyph* firstGlyph = nullptr;
            const TWdGlyph* lastGlyph = nullptr;
            for (const TWdGlyph* g : row->Children)
                if (g != row->IndentSpace.get()) {
                    if (!firstGlyph) firstGlyph = g;
                    lastGlyph = g;
                }
            if (!firstGlyph) continue;
            TRukoHistLine line;
            line.PageName = name;
            line.Index = PendingIndex;
            line.RangeStart = clamp32(offsets[firstGlyph]);
            line.RangeEnd = clamp32(offsets[lastGlyph] + lastGlyph->GetSourceLength());
            line.LineHeight = clamp32(std::max<int64_t>(0, row->Height + Layout.LineSpace));
            line.Marks = Marks;
            // A line goes on a new page when it would overflow: with room 100, a page at 90 and a
            // line of 20 starts a new page. A line taller than room still goes onto a page of its
            // own.
            if (Pages.empty() || Pages.back()->TotalHeight + line.LineHeight > room)
                Pages.push_back(std::make_unique<TRukoHistData>());
            Pages.back()->TotalHeight += line.LineHeight;
            Pages.back()->Lines.push_back(std::move(line));
            // Only the first line of this text carries the name.
            name.clear();
        }
    laid.clear();

    // Whole pages are trimmed. The last name resolved in the removed pages passes to the first
    // kept line if it has none.
    if (MaxEntries > 0 && Pages.size() > size_t(MaxEntries)) {
        const size_t removed = Pages.size() - size_t(MaxEntries);
        // The first kept line takes the name it stood for.
        std::string name;
        for (size_t p = 0; p < removed; ++p) {
            const std::string last = Pages[p]->ResolvedName(Pages[p]->Lines.size());
            if (!last.empty()) name = last;
        }
        TRukoHistData& kept = *Pages[removed];
        if (!kept.Lines.empty() && kept.Lines.front().PageName.empty()) kept.Lines.front().PageName = name;
        Pages.erase(Pages.begin(), Pages.begin() + ptrdiff_t(removed));
    }
    ClearPending();
}

// Fills `data` with entries start to start+count-1, counted across pages, with each page name
// resolved. Returns the index within its page of the line at `start`, or 0 for whole entries.
int32_t TRukoNewHistory::Show(int64_t start, int64_t count, TRukoNewMesData& data) const
{
    data.ClearEntries();
    const int64_t end = start + count; // both are limited by the caller
    if (!LaidOut()) {
        std::string name;
        for (int64_t i = 0; i < int64_t(Old.size()) && i < end; ++i) {
            const THistoryOldData& entry = Old[size_t(i)];
            if (!entry.PageName.empty()) name = entry.PageName;
            if (i < start) continue;
            data.OldNames.push_back(name);
            data.OldIndexes.push_back(entry.Index);
            data.OldValues.push_back(entry.Value);
            data.OldSizes.push_back(entry.Size);
        }
        return 0;
    }
    int32_t firstLineIndex = 0;
    std::string name;
    int64_t position = 0;
    for (const std::unique_ptr<TRukoHistData>& page : Pages) {
        // Lines before `start` are walked only to carry the page name forward.
        for (size_t i = 0; i < page->Lines.size() && position < end; ++i, ++position) {
            const TRukoHistLine& line = page->Lines[i];
            if (!line.PageName.empty()) name = line.PageName;
            if (position < start) continue;
            if (position == start) firstLineIndex = int32_t(i);
            TRukoHistLine shown = line;
            shown.PageName = name; // resolved: the message's first line must name its page
            data.Refs.Lines.push_back(std::move(shown));
            data.Refs.TotalHeight += line.LineHeight;
        }
        if (position >= end) break;
    }
    return firstLineIndex;
}

// ---- formats ---------------------------------------------------------------------------------

TRukoHistoryFormat::TRukoHistoryFormat() : History(std::make_unique<TRukoNewHistory>(this)) {}

// Clear leaves the manager holding the unnamed format, so there is always one.
TRukoHistoryFormatManager::TRukoHistoryFormatManager()
{
    Clear();
}

TRukoHistoryFormat* TRukoHistoryFormatManager::Find(const std::string& name) const
{
    for (const std::unique_ptr<TRukoHistoryFormat>& f : formats_)
        if (f->Name == name) return f.get();
    return nullptr;
}

TRukoHistoryFormat* TRukoHistoryFormatManager::FindOrCreate(const std::string& name)
{
    // Names compare case-sensitively; a new format gets its own history bound to it.
    if (TRukoHistoryFormat* found = Find(name)) return found;
    formats_.push_back(std::make_unique<TRukoHistoryFormat>());
    formats_.back()->Name = name;
    return formats_.back().get();
}

void TRukoHistoryFormatManager::Clear()
{
    formats_.clear();
    // An empty name marks the default format that Clear and Commit(THistoryFormatList) keep
    // present.
    FindOrCreate(std::string());
}

void TRukoHistoryFormatManager::ClearAll()
{
    // Formats stay; only their histories are emptied.
    for (const std::unique_ptr<TRukoHistoryFormat>& f : formats_)
        f->History->Clear();
}

void TRukoHistoryFormatManager::NoteText(const std::string& mesName, THistorySize mesSize,
                                         const std::string& page, const std::string& marks, int32_t value,
                                         int32_t rangeEnd, int32_t rangeStart, int32_t index)
{
    for (const std::unique_ptr<TRukoHistoryFormat>& f : formats_)
        f->History->NoteText(mesName, mesSize, page, marks, value, rangeEnd, rangeStart, index);
}

void TRukoHistoryFormatManager::Commit(const std::string& messageName)
{
    // Each format's history gets the manager's Pages source; a history whose pending text is for
    // another message ignores the call.
    for (const std::unique_ptr<TRukoHistoryFormat>& f : formats_)
        f->History->Commit(messageName, Pages);
}

void TRukoHistoryFormatManager::Commit(THistoryFormatList formats)
{
    // Replaces the whole format list, then adds the unnamed format again if the new list lacks it.
    formats_ = std::move(formats);
    if (!Find(std::string())) FindOrCreate(std::string());
}

} // namespace ruko
