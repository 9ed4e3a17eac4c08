#pragma once
// The message history. It keeps no text: each entry names the scenario page, the position of the
// text-insert command in it and the character range shown, and the text is fetched again from
// the page when the history is shown. Each named format keeps its own history; a format with a
// layout width lays every text out into lines and pages of its own, one without keeps whole texts.
#include "io/bigstream.h"
#include "words/kwword.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ruko {

class TRukoNewMesData;

// What the history needs of the scenario; the engine fills it from its page cache and loader.
class THistoryPages
{
  public:
    virtual ~THistoryPages() = default;
    // Whether the title has the page file.
    virtual bool Exists(const std::string& page) = 0;
    // The text block of the text insert at `index` of `page` as the running scenario holds it
    // (from its page cache, else loaded into it: `loaded` is then set); none when that position
    // holds no text insert. Raises when the page cannot be read.
    virtual std::optional<std::string> ScenarioText(const std::string& page, int32_t index, bool& loaded) = 0;
    // The text blocks of every text insert of a page by command position, read on their own for
    // a message's cache. Raises when the page cannot be read.
    virtual std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string& page) = 0;
};

struct TRukoHistLine
{
    std::string PageName; // empty: the same as the line before
    int32_t Index = 0;
    int32_t RangeStart = 0;
    int32_t RangeEnd = -1; // −1: to the end of the text
    int32_t LineHeight = 0;
    std::string Marks;
};

// One history page, and what a message shows when its text comes from references.
class TRukoHistData
{
  public:
    std::vector<TRukoHistLine> Lines;
    int64_t TotalHeight = 0; // the sum of the line heights

    int32_t Count() const { return int32_t(Lines.size()); }
    void Clear();
    // Keeps the page name only when it differs (ignoring case) from the last one kept before.
    void Append(TRukoHistLine line);
    // The page name of a line, looked up backwards through empty names.
    std::string ResolvedName(size_t line) const;
    void SaveToStream(TKwBigStream& s) const;
    // `version` is the game save's. Indexes, ranges and heights are checked; TotalHeight is
    // recomputed from the heights.
    static TRukoHistData ReadFromStream(TKwBigStream& s, int32_t version);
};

using TRukoHistDataList = std::vector<std::unique_ptr<TRukoHistData>>;

struct THistorySize
{
    int32_t Width = 0, Height = 0;
};

struct THistoryOldData
{
    std::string PageName; // empty: the same as the entry before
    int32_t Index = 0;
    int32_t Value = 0; // the page of the message that showed it
    THistorySize Size; // the size of that message
};

using THistoryOldDataList = std::vector<THistoryOldData>;

// The six settings of a format, and the layout settings of a history (0 = not set).
struct THistoryMetrics
{
    int32_t FontHeight = 0, FontBorder = 0, FontShadow = 0, Width = 0, Height = 0, LineSpace = 0;
    void SaveToStream(TKwBigStream& s) const;
    static THistoryMetrics ReadFromStream(TKwBigStream& s);
};

class TRukoHistoryFormat;

class TRukoNewHistory
{
  public:
    explicit TRukoNewHistory(TRukoHistoryFormat* format) : Format(format) {}

    TRukoHistoryFormat* Format;
    TKwWord Word; // the text of the cached command
    THistoryMetrics Layout;
    TRukoHistDataList Pages;
    THistorySize Size;
    int32_t Value = 0;
    std::string MesName;
    std::string PendingPage; // empty: nothing pending
    int32_t PendingIndex = 0;
    int32_t RangeStart = 0, RangeEnd = -1;
    std::string Marks;
    int32_t MaxEntries = 0; // 0 = unlimited
    // The command whose text Word holds, by page name and position (never a pointer into a page
    // the scenario may free).
    std::string CachedPage;
    int32_t CachedIndex = -1;
    THistoryOldDataList Old;

    // Laid out (lines in pages) or whole texts.
    bool LaidOut() const { return Layout.Width > 0; }
    // Old entries, or pages when laid out.
    int32_t EntryCount() const;
    // Old entries, or the lines of all pages when laid out.
    int64_t LineTotal() const;
    // Forgets the entries, the pages and the pending text.
    void Clear();
    void NoteText(const std::string& mesName, THistorySize mesSize, const std::string& page,
                  const std::string& marks, int32_t value, int32_t rangeEnd, int32_t rangeStart,
                  int32_t index);
    void Commit(const std::string& messageName, THistoryPages* pages);
    // Fills a message's data with lines (laid out) or entries `start` .. `start + count − 1`;
    // answers the start line's index in its page (0 for whole texts).
    int32_t Show(int64_t start, int64_t count, TRukoNewMesData& data) const;

    void SaveToStream(TKwBigStream& s) const;
    // A fresh history of a game save's `version`; raises on damage.
    static std::unique_ptr<TRukoNewHistory> ReadFromStream(TKwBigStream& s, int32_t version,
                                                           TRukoHistoryFormat* format);

  private:
    void ClearPending();
    void CommitWhole();
    void CommitLaidOut(THistoryPages* pages);
    void LoadCachedText(const std::string& text);
};

class TRukoHistoryFormat
{
  public:
    TRukoHistoryFormat();
    TRukoHistoryFormat(const TRukoHistoryFormat&) = delete;
    TRukoHistoryFormat& operator=(const TRukoHistoryFormat&) = delete;

    std::unique_ptr<TRukoNewHistory> History;
    std::string Name;
    THistoryMetrics Metrics;
};

using THistoryFormatList = std::vector<std::unique_ptr<TRukoHistoryFormat>>;

class TRukoHistoryFormatManager
{
  public:
    TRukoHistoryFormatManager();

    // Not owned; the engine sets it while a scenario runs.
    THistoryPages* Pages = nullptr;

    // Exact (case-sensitive) name; none when absent.
    TRukoHistoryFormat* Find(const std::string& name) const;
    TRukoHistoryFormat* FindOrCreate(const std::string& name);
    int32_t Count() const { return int32_t(formats_.size()); }
    TRukoHistoryFormat& Items(int32_t i) const { return *formats_[size_t(i)]; }
    TRukoHistoryFormat& Default() const { return *Find(std::string()); }
    // Frees every format and makes a fresh default one.
    void Clear();
    // Every history forgets its entries and pending text.
    void ClearAll();
    void NoteText(const std::string& mesName, THistorySize mesSize, const std::string& page,
                  const std::string& marks, int32_t value, int32_t rangeEnd, int32_t rangeStart,
                  int32_t index);
    void Commit(const std::string& messageName);

    void SaveToStream(TKwBigStream& s) const;
    // Formats read whole from a game save of `version` (below 135: the single history of the
    // default format); raises on damage, and always holds the default format.
    static THistoryFormatList ReadFromStream(TKwBigStream& s, int32_t version);
    void Commit(THistoryFormatList formats);
    void LoadFromStream(TKwBigStream& s, int32_t version) { Commit(ReadFromStream(s, version)); }

  private:
    THistoryFormatList formats_;
};

// The one format manager of the run, owned by the shell's run objects; null outside the run.
extern TRukoHistoryFormatManager* TextHistoryFormats;

// The glyph standing at source offset `offset` (the first whose source starts there or later);
// the glyph count when none.
int32_t GlyphAtSource(const TKwWord& word, int64_t offset);
// The last glyph of the source range ending at `rangeEnd` (exclusive; negative: the last glyph).
int32_t LastGlyphOfRange(const TKwWord& word, int64_t rangeEnd);

} // namespace ruko
