// The stored forms of the history: format manager, histories, old entries and history pages.
// Readers build fresh objects and raise the damaged-file error on anything unsound.
#include "io/fields.h"
#include "io/strictfields.h"
#include "records/history.h"

#include <algorithm>
#include <climits>

namespace ruko {

namespace {

// The smallest history of each form: what a count of them must leave room for.
constexpr int64_t MinHistoryBytes = 4 + 4 + 4 + 4 + 8 + 4;
// The least room one history page line takes: its page-name field and four integers. Saves after
// version 123 add a marks field per line, and TRukoHistData::ReadFromStream adds four more for it.
constexpr int64_t MinLineBytes = 4 + 4 * 4;

// A size goes out as width, then height. ReadSize reads the pair back in that order, and every
// stored form here that holds a size uses it.
void WriteSize(TKwBigStream& s, const THistorySize& size)
{
    WriteInt(s, size.Width);
    WriteInt(s, size.Height);
}

THistorySize ReadSize(TKwBigStream& s)
{
    THistorySize size;
    size.Width = ReadInt(s);
    size.Height = ReadInt(s);
    return size;
}

// A command position and a character range as a reference stores them.
void CheckReference(int32_t index, int32_t rangeStart, int32_t rangeEnd)
{
    // RangeEnd may be −1, meaning the text runs to its end, so only values below −1 are refused. A
    // negative index or range start can never name a command or a character.
    if (index < 0 || rangeStart < 0 || rangeEnd < -1) RaiseDamaged();
}

THistoryOldDataList ReadOldEntries(TKwBigStream& s, int32_t version)
{
    // The count is checked against the least room each entry takes before any entry is allocated.
    const uint32_t count = ReadU32(s);
    CheckCount(s, count, 4 + 4 + 4 + 8);
    THistoryOldDataList entries(count);
    // From version 113 each entry is stored whole. Earlier saves store the fields column by
    // column: all names, then all indexes, all values and all sizes. That is why one count drives
    // four passes in the else branch.
    if (version >= 113) {
        for (THistoryOldData& e : entries) {
            e.PageName = ReadStrStrict(s);
            e.Index = ReadInt(s);
            e.Value = ReadInt(s);
            e.Size = ReadSize(s);
        }
    } else {
        for (THistoryOldData& e : entries)
            e.PageName = ReadStrStrict(s);
        for (THistoryOldData& e : entries)
            e.Index = ReadInt(s);
        for (THistoryOldData& e : entries)
            e.Value = ReadInt(s);
        for (THistoryOldData& e : entries)
            e.Size = ReadSize(s);
    }
    // Only the index is checked; values and sizes of any sign are kept as stored.
    for (const THistoryOldData& e : entries)
        if (e.Index < 0) RaiseDamaged();
    return entries;
}

} // namespace

void TRukoHistData::SaveToStream(TKwBigStream& s) const
{
    WriteU32(s, uint32_t(Lines.size()));
    for (const TRukoHistLine& line : Lines) {
        WriteStr(s, line.PageName);
        WriteInt(s, line.Index);
        WriteInt(s, line.RangeStart);
        WriteInt(s, line.RangeEnd);
        WriteInt(s, line.LineHeight);
        WriteStr(s, line.Marks);
    }
    // TotalHeight is 64-bit, so the stored sum is clamped to 0..INT32_MAX. The reader ignores this
    // field and adds the heights up again, so the clamp loses nothing that is read back.
    WriteInt(s, int32_t(std::clamp<int64_t>(TotalHeight, 0, INT32_MAX)));
}

TRukoHistData TRukoHistData::ReadFromStream(TKwBigStream& s, int32_t version)
{
    TRukoHistData data;
    const uint32_t count = ReadU32(s);
    // Each line needs four more bytes of room when the save is after version 123, because those
    // saves carry a marks field per line.
    CheckCount(s, count, MinLineBytes + (version > 123 ? 4 : 0));
    data.Lines.resize(count);
    for (TRukoHistLine& line : data.Lines) {
        line.PageName = ReadStrStrict(s);
        line.Index = ReadInt(s);
        line.RangeStart = ReadInt(s);
        line.RangeEnd = ReadInt(s);
        line.LineHeight = ReadInt(s);
        if (version > 123) line.Marks = ReadStrStrict(s);
        CheckReference(line.Index, line.RangeStart, line.RangeEnd);
        // Negative heights are refused, so TotalHeight only grows and stays the true total of the
        // lines.
        if (line.LineHeight < 0) RaiseDamaged();
        data.TotalHeight += line.LineHeight;
    }
    ReadU32(s); // the stored sum, recomputed above in 64 bits
    return data;
}

void THistoryMetrics::SaveToStream(TKwBigStream& s) const
{
    for (int32_t v : {FontHeight, FontBorder, FontShadow, Width, Height, LineSpace})
        WriteInt(s, v);
}

THistoryMetrics THistoryMetrics::ReadFromStream(TKwBigStream& s)
{
    THistoryMetrics m;
    for (int32_t* v : {&m.FontHeight, &m.FontBorder, &m.FontShadow, &m.Width, &m.Height, &m.LineSpace})
        *v = ReadInt(s);
    return m;
}

void TRukoNewHistory::SaveToStream(TKwBigStream& s) const
{
    // The field order must match TRukoNewHistory::ReadFromStream at the newest version. It runs:
    // old entries, pending reference, value, size, message name, limit, layout, range, pages and
    // marks.
    WriteU32(s, uint32_t(Old.size()));
    for (const THistoryOldData& e : Old) {
        WriteStr(s, e.PageName);
        WriteInt(s, e.Index);
        WriteInt(s, e.Value);
        WriteSize(s, e.Size);
    }
    WriteStr(s, PendingPage);
    WriteInt(s, PendingIndex);
    WriteInt(s, Value);
    WriteSize(s, Size);
    WriteStr(s, MesName);
    WriteInt(s, MaxEntries);
    Layout.SaveToStream(s);
    WriteInt(s, RangeStart);
    WriteInt(s, RangeEnd);
    WriteU32(s, uint32_t(Pages.size()));
    for (const std::unique_ptr<TRukoHistData>& page : Pages)
        page->SaveToStream(s);
    WriteStr(s, Marks);
}

std::unique_ptr<TRukoNewHistory> TRukoNewHistory::ReadFromStream(TKwBigStream& s, int32_t version,
                                                                 TRukoHistoryFormat* format)
{
    auto h = std::make_unique<TRukoNewHistory>(format);
    // Saves before 113 hold one more string ahead of the old entries; it is read and dropped.
    if (version < 113) ReadStrStrict(s);
    h->Old = ReadOldEntries(s, version);
    h->PendingPage = ReadStrStrict(s);
    h->PendingIndex = ReadInt(s);
    h->Value = ReadInt(s);
    h->Size = ReadSize(s);
    h->MesName = ReadStrStrict(s);
    // Saves up to 112 end after the message name. The limit, layout, range and pages then keep
    // their defaults: unlimited, not laid out, whole text and no pages.
    if (version > 112) {
        h->MaxEntries = ReadInt(s);
        h->Layout = THistoryMetrics::ReadFromStream(s);
        h->RangeStart = ReadInt(s);
        h->RangeEnd = ReadInt(s);
        const uint32_t pages = ReadU32(s);
        CheckCount(s, pages, 8);
        for (uint32_t p = 0; p < pages; ++p)
            h->Pages.push_back(std::make_unique<TRukoHistData>(TRukoHistData::ReadFromStream(s, version)));
    }
    if (version > 123) h->Marks = ReadStrStrict(s);
    return h;
}

void TRukoHistoryFormatManager::SaveToStream(TKwBigStream& s) const
{
    WriteU32(s, uint32_t(formats_.size()));
    for (const std::unique_ptr<TRukoHistoryFormat>& f : formats_) {
        WriteStr(s, f->Name);
        f->Metrics.SaveToStream(s);
        f->History->SaveToStream(s);
    }
}

THistoryFormatList TRukoHistoryFormatManager::ReadFromStream(TKwBigStream& s, int32_t version)
{
    THistoryFormatList formats;
    auto fresh = [&formats](std::string name) {
        formats.push_back(std::make_unique<TRukoHistoryFormat>());
        formats.back()->Name = std::move(name);
        return formats.back().get();
    };
    // Saves before 135 hold a single history and no format list. That history becomes the default
    // format's, named empty, with its format metrics left unset.
    if (version < 135) {
        TRukoHistoryFormat* f = fresh(std::string());
        f->History = TRukoNewHistory::ReadFromStream(s, version, f);
        return formats;
    }
    const uint32_t count = ReadU32(s);
    // Each format needs room for its name, its six metrics and the smallest history.
    CheckCount(s, count, 4 + 24 + MinHistoryBytes);
    for (uint32_t i = 0; i < count; ++i) {
        // Formats keep their stored order and are read one after another, each history tied to its
        // own format.
        TRukoHistoryFormat* f = fresh(ReadStrStrict(s));
        f->Metrics = THistoryMetrics::ReadFromStream(s);
        f->History = TRukoNewHistory::ReadFromStream(s, version, f);
    }
    // A manager always holds the default format.
    if (std::none_of(formats.begin(), formats.end(), [](const auto& f) { return f->Name.empty(); }))
        fresh(std::string());
    return formats;
}

} // namespace ruko
