// The save record of a message window and its restoring once the whole game was loaded. The
// pages are not stored: the text is laid out again (the plain text, or the message data: an
// inserted text block or history lines and entries), and each page then takes back its playback
// state.
#include "components/message.h"

#include "base/error.h"
#include "base/tryreading.h"
#include "io/fields.h"
#include "io/strictfields.h"
#include "records/readmarks.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ruko {

namespace {

// The page-state block holds the state of every page in order, as older records do, followed by
// what those lack (their readers stop before it): per page the length of its state, its typing
// timing and its shape (the glyph count of each row), then the length of that part and this tag.
constexpr char TimingTag[4] = {'K', 'w', 'T', 'm'};

struct TPageSlice
{
    int64_t Offset = 0;
    int64_t Length = -1; // −1: only where the state starts is known
    int64_t TimingOffset = 0;
    int64_t TimingLength = -1; // −1: no timing
    std::optional<std::vector<int32_t>> Shape;
};

std::vector<int32_t> ShapeOf(const TWdPage& page)
{
    std::vector<int32_t> shape;
    for (const auto& row : page.Rows)
        shape.push_back(int32_t(row->Children.size()));
    return shape;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, int64_t offset, int64_t length)
{
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
}

// The bytes of a page's glyph states, as the page is laid out now.
int64_t GlyphStateSize(const TWdPage& page)
{
    TKwBigMemoryStream s;
    page.ForEachGlyph([&](const TWdGlyph* g) { g->SaveState(s); });
    return s.GetSize();
}

struct TPageHeader
{
    int32_t Row = 0, Glyph = 0;
    bool Finished = false;
    int64_t Size = 0; // with its pending events
};

TPageHeader ReadPageHeader(TKwBigStream& s)
{
    TPageHeader header;
    const int64_t start = s.GetPosition();
    ReadInt(s); // scroll
    header.Row = ReadInt(s);
    header.Glyph = ReadInt(s);
    header.Finished = ReadByte(s) != 0;
    ReadStrStrict(s);
    header.Size = s.GetPosition() - start;
    return header;
}

// Where each saved page's state lies in the block. A tagged block must be sound (else the record
// is damaged); an untagged one is cut by the pages as laid out now, and when they do not fit it
// exactly only the first page's state is known to start at 0.
std::vector<TPageSlice> SliceBlock(const std::vector<uint8_t>& block, const TWdPageList* pages)
{
    const int64_t size = int64_t(block.size());
    std::vector<TPageSlice> slices;
    if (size >= 8 && std::memcmp(block.data() + size - 4, TimingTag, 4) == 0) {
        TKwBigMemoryStream s(block);
        s.SetPosition(size - 8);
        const int64_t extension = ReadInt(s);
        if (extension < 4 || extension > size - 8) RaiseDamaged();
        const int64_t statesEnd = size - 8 - extension;
        TKwBigMemoryStream ext(Slice(block, statesEnd, extension));
        const int32_t count = ReadInt(ext);
        CheckCount(ext, count, 12);
        int64_t offset = 0;
        for (int32_t i = 0; i < count; ++i) {
            TPageSlice slice;
            slice.Offset = offset;
            slice.Length = ReadInt(ext);
            slice.TimingLength = ReadInt(ext);
            if (slice.Length < 0 || slice.Length > statesEnd - offset || slice.TimingLength < 0 ||
                slice.TimingLength > ext.GetSize() - ext.GetPosition())
                RaiseDamaged();
            slice.TimingOffset = statesEnd + ext.GetPosition();
            ext.SetPosition(ext.GetPosition() + slice.TimingLength);
            const int32_t rows = ReadInt(ext);
            CheckCount(ext, rows, 4);
            slice.Shape.emplace(size_t(rows));
            for (int32_t& glyphs : *slice.Shape)
                glyphs = ReadInt(ext);
            offset += slice.Length;
            slices.push_back(slice);
        }
        if (offset != statesEnd || ext.GetPosition() != ext.GetSize()) RaiseDamaged();
        return slices;
    }
    if (!pages) return slices;
    std::optional<bool> fits = TryReading([&] {
        TKwBigMemoryStream s(block);
        for (const auto& page : *pages) {
            TPageSlice slice;
            slice.Offset = s.GetPosition();
            slice.Length = ReadPageHeader(s).Size + GlyphStateSize(*page);
            if (slice.Length > size - slice.Offset) RaiseDamaged();
            s.SetPosition(slice.Offset + slice.Length);
            slices.push_back(slice);
        }
        return s.GetPosition() == size;
    });
    if (fits.value_or(false)) return slices;
    slices.assign(1, TPageSlice{});
    return slices;
}

// A page whose saved state does not fit it as laid out now: shown complete when it was finished,
// else typed again from its start.
void RestartOrShow(TWdPage& page, const std::vector<uint8_t>& block, const TPageSlice* slice)
{
    bool finished = false;
    if (slice) {
        TKwBigMemoryStream s(Slice(block, slice->Offset, int64_t(block.size()) - slice->Offset));
        finished = TryReading([&] { return ReadPageHeader(s).Finished; }).value_or(false);
    }
    page.ResetPlayback();
    page.ForEachGlyph([](TWdGlyph* g) { g->SetAlpha(0); });
    if (finished) page.ShowAll();
}

void RestorePage(TWdPage& page, const std::vector<uint8_t>& block, const TPageSlice* slice)
{
    if (!slice || slice->Length < 0) return RestartOrShow(page, block, slice);
    TKwBigMemoryStream s(Slice(block, slice->Offset, slice->Length));
    const std::optional<TPageHeader> read = TryReading([&] { return ReadPageHeader(s); });
    if (!read) return RestartOrShow(page, block, nullptr);
    const TPageHeader& header = *read;
    // Laid out otherwise than when it was saved (another face, another width): its position
    // means nothing here.
    if (header.Size + GlyphStateSize(page) != slice->Length ||
        (slice->Shape && *slice->Shape != ShapeOf(page)))
        return RestartOrShow(page, block, slice);
    s.SetPosition(0);
    page.LoadState(s);
    // The timing only belongs to a page that took its saved position.
    const bool kept = page.CurrentRow == header.Row && page.CurrentGlyph == header.Glyph &&
                      page.Finished == header.Finished;
    if (!kept || slice->TimingLength < 0) return;
    // A damaged timing is dropped: the page types on at its own pace.
    TKwBigMemoryStream timing(Slice(block, slice->TimingOffset, slice->TimingLength));
    TryReading([&] {
        page.LoadTiming(timing);
        return true;
    });
}

} // namespace

void TRukoMes::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
    Word.SaveSettings(s);
    MesData.SaveToStream(s);
    WriteBool(s, HistoryView);
    WriteInt(s, HistoryStart);
    WriteStr(s, Text);
    for (int32_t v : {PageIndex, ScrollY, HistoryLine})
        WriteInt(s, v);
    for (const std::string* text : {&KeptTexts[0], &KeptTexts[1], &KeptTexts[2], &OnPlaying, &OnPlayStart,
                                    &OnPlayEndCommand, &OnLink, &OnNotify})
        WriteStr(s, *text);
    WriteBool(s, Paused);
    WriteBool(s, TextPaused);
    WriteInt(s, TextDelay);
    WriteBool(s, ReadRecord);
    WriteStr(s, PageName);
    WriteInt(s, CommandPos);
    WriteStr(s, OnIdleCommand);
    WriteBool(s, CaptureLink);

    // A window loaded and not restored yet keeps the states it was loaded with.
    if (Pages.empty() && !PendingPageStates.empty()) {
        WriteInt(s, int32_t(PendingPageStates.size()));
        WriteExact(s, PendingPageStates.data(), int64_t(PendingPageStates.size()));
        return;
    }
    TKwBigMemoryStream block;
    std::vector<int64_t> lengths;
    for (const auto& page : Pages) {
        const int64_t at = block.GetPosition();
        page->SaveState(block);
        lengths.push_back(block.GetPosition() - at);
    }
    const int64_t extension = block.GetPosition();
    WriteInt(block, int32_t(Pages.size()));
    for (size_t i = 0; i < Pages.size(); ++i) {
        TKwBigMemoryStream timing;
        Pages[i]->SaveTiming(timing);
        const std::vector<uint8_t> bytes = timing.TakeBytes();
        WriteInt(block, int32_t(lengths[i]));
        WriteInt(block, int32_t(bytes.size()));
        WriteExact(block, bytes.data(), int64_t(bytes.size()));
        const std::vector<int32_t> shape = ShapeOf(*Pages[i]);
        WriteInt(block, int32_t(shape.size()));
        for (int32_t glyphs : shape)
            WriteInt(block, glyphs);
    }
    WriteInt(block, int32_t(block.GetPosition() - extension));
    WriteExact(block, TimingTag, 4);
    const std::vector<uint8_t> bytes = block.TakeBytes();
    WriteInt(s, int32_t(bytes.size()));
    WriteExact(s, bytes.data(), int64_t(bytes.size()));
}

void TRukoMes::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    Word.LoadSettings(s, version);
    MesData.Assign(TRukoNewMesData::ReadFromStream(s, version));
    HistoryView = ReadBool(s);
    if (version > 112) HistoryStart = ReadInt(s);
    Text = ReadStrStrict(s);
    PageIndex = ReadInt(s);
    ScrollY = ReadInt(s);
    HistoryLine = ReadInt(s);
    for (std::string* text : {&KeptTexts[0], &KeptTexts[1], &KeptTexts[2], &OnPlaying, &OnPlayStart,
                              &OnPlayEndCommand, &OnLink, &OnNotify})
        *text = ReadStrStrict(s);
    Paused = ReadBool(s);
    TextPaused = ReadBool(s);
    TextDelay = ReadInt(s);
    ReadRecord = ReadBool(s);
    PageName = ReadStrStrict(s);
    CommandPos = ReadInt(s);
    if (version > 103) OnIdleCommand = ReadStrStrict(s);
    if (version >= 120) CaptureLink = ReadBool(s);
    const int32_t size = ReadInt(s);
    CheckCount(s, size, 1);
    PendingPageStates.resize(size_t(size));
    ReadExact(s, PendingPageStates.data(), size);
    SliceBlock(PendingPageStates, nullptr); // a tagged block must be sound
    Word.EventsWhileTyping = !OnNotify.empty();
    Pages.clear();
}

void TRukoMes::LoadPageStates(const std::vector<uint8_t>& block)
{
    const std::vector<TPageSlice> slices =
        TryReading([&] { return SliceBlock(block, &Pages); }).value_or(std::vector<TPageSlice>());
    auto restore = [&](size_t at) {
        RestorePage(*Pages[at], block, at < slices.size() ? &slices[at] : nullptr);
    };
    // The document's caret follows the page shown, so that one comes last.
    for (size_t i = 0; i < Pages.size(); ++i)
        if (int32_t(i) != PageIndex) restore(i);
    if (CurrentPage()) restore(size_t(PageIndex));
}

void TRukoMes::RestoreAfterLoad()
{
    const int32_t index = PageIndex, scroll = ScrollY;
    std::vector<uint8_t> states = std::move(PendingPageStates);
    PendingPageStates.clear();
    Invalidate();
    ScrollY = 0;
    PageIndex = -1;
    if (!Text.empty()) {
        try {
            Compose(Text);
        } catch (const ERukoError&) {
            // what was laid out before the fault stands, as when it was set
        }
    } else {
        // As the text insert or the history showed it, with history characters in a backlog.
        Recompose(MesData.ShowsHistory());
    }
    PageIndex = std::clamp(index, -1, GetCount() - 1);
    ScrollY = scroll;
    LoadPageStates(states);
    if (TWdPage* page = CurrentPage()) page->Prepare(false);
    Dirty = Restart = false;
    StartDelay = 0;
    ArmReadMark();
    Invalidate();
}

} // namespace ruko
