#pragma once
// What a message window composes its text from: references to text-insert commands (a text
// insert, or lines of a laid-out history) or whole history entries, with a small cache of the
// pages those commands stand in and of their texts as documents.
#include "records/history.h"
#include "words/kwword.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruko {

// The text of one command, as a document.
struct TMesDataCacheWord
{
    int32_t Index = 0;
    int32_t TextDelay = 0; // "@TextDelay" when the text was made: its waits depend on it
    TKwWord Word;
};

// One page's text inserts and, most recently used first, at most 16 of their documents.
class TMesDataCache
{
  public:
    static constexpr size_t MaxWords = 16;
    std::string Name;
    std::vector<std::pair<int32_t, std::string>> Texts; // by command position
    std::vector<std::unique_ptr<TMesDataCacheWord>> Words;

    // None when the position holds no text insert.
    const TKwWord* WordAt(int32_t index);
};

// At most 4 pages, most recently used first.
class TMesDataCacheList
{
  public:
    static constexpr size_t MaxPages = 4;
    // The text of (page, index); none when the page cannot be read or the position holds no
    // text insert.
    const TKwWord* CachedText(const std::string& page, int32_t index, THistoryPages& pages);
    void Clear() { items_.clear(); }

  private:
    std::vector<std::unique_ptr<TMesDataCache>> items_;
};

class TRukoNewMesData
{
  public:
    TMesDataCacheList Cache;
    TRukoHistData Refs;
    std::vector<std::string> OldNames;
    std::vector<int32_t> OldIndexes;
    std::vector<int32_t> OldValues;
    std::vector<THistorySize> OldSizes;

    // Forgets what the message shows (references and entries); the cache stays.
    void ClearEntries();
    // Refers to the whole text of one text insert.
    void ReferTo(const std::string& page, int32_t index);
    // Whether this holds what a history showed (entries, or lines of a laid-out history) rather
    // than one text insert's reference.
    bool ShowsHistory() const { return !OldNames.empty() || Refs.Lines.size() > 1 || Refs.TotalHeight != 0; }
    // Composes into `word` (cleared first) and lays it out into `out`, at the document's own
    // width and height. With `historyMode` history characters are shown. A page that cannot be
    // found ends the composition there.
    void Compose(TKwWord& word, TWdPageList& out, bool historyMode, THistoryPages* pages);

    void SaveToStream(TKwBigStream& s) const;
    // Fresh data of a game save's `version`; raises on damage.
    static TRukoNewMesData ReadFromStream(TKwBigStream& s, int32_t version);
    // Takes the entries and references of loaded data (the cache stays).
    void Assign(TRukoNewMesData&& loaded);
};

// The marks of a laid-out page: the values its expression glyphs showed, one "name=value" a line.
std::string PageMarks(const TWdPage& page);
// The source range of a laid-out page: the offset of its first glyph and the end of its last.
void PageSourceRange(const TKwWord& word, const TWdPage& page, int32_t& rangeStart, int32_t& rangeEnd);

} // namespace ruko
