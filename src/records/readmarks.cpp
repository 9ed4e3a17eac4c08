/*
 * Records which pairs of command and page number have been read under each key, in a hash
 * collection of TRukoRead items holding parallel command and page lists. A read is noted in two
 * steps: SetPending stores the key, command, page and message, then Commit for that same message
 * adds the pair once. The read and save forms carry the items and the pending note. Loading reads
 * a whole fresh list first and then moves its items into this one.
 */
#include "records/readmarks.h"

#include "io/fields.h"
#include "io/strictfields.h"

#include <algorithm>

namespace ruko {

TRukoReadList* TextRead = nullptr;

bool TRukoRead::Holds(int32_t command, int32_t page) const
{
    // Commands and PageNumbers are parallel, entry i of one going with entry i of the other, and
    // the search is linear.
    for (size_t i = 0; i < Commands.size(); ++i)
        if (Commands[i] == command && PageNumbers[i] == page) return true;
    return false;
}

bool TRukoReadList::IsRead(const std::string& key, int32_t command, int32_t page) const
{
    const auto* item = static_cast<const TRukoRead*>(Find(key));
    return item && item->Holds(command, page);
}

void TRukoReadList::SetPending(const std::string& mesName, const std::string& key, int32_t page,
                               int32_t command)
{
    PendingKey = key;
    PendingCommand = command;
    PendingPage = page;
    PendingMes = mesName;
}

TRukoRead& TRukoReadList::FindOrAdd(const std::string& key)
{
    if (auto* item = static_cast<TRukoRead*>(Find(key))) return *item;
    return Emplace<TRukoRead>(key);
}

void TRukoReadList::Commit(const std::string& mesName)
{
    // Nothing is noted without a pending key, and a commit by another message than the one that
    // set the note leaves the note pending.
    if (PendingKey.empty() || PendingMes != mesName) return;
    TRukoRead& item = FindOrAdd(PendingKey);
    if (item.Holds(PendingCommand, PendingPage)) return;
    item.Commands.push_back(PendingCommand);
    item.PageNumbers.push_back(PendingPage);
    PendingKey.clear();
}

void TRukoReadList::SaveToStream(TKwBigStream& s) const
{
    WriteInt(s, Count());
    for (int i = 0; i < Count(); ++i) {
        const auto& item = ItemAs<TRukoRead>(i);
        WriteStr(s, item.Name());
        WriteInt(s, static_cast<int32_t>(item.Commands.size()));
        for (int32_t command : item.Commands)
            WriteInt(s, command);
        for (int32_t page : item.PageNumbers)
            WriteInt(s, page);
    }
    WriteStr(s, PendingKey);
    WriteInt(s, PendingCommand);
    WriteInt(s, PendingPage);
    WriteStr(s, PendingMes);
}

std::unique_ptr<TRukoReadList> TRukoReadList::ReadFromStream(TKwBigStream& s, int32_t version)
{
    auto list = std::make_unique<TRukoReadList>();
    // Saves before version 100 have no read marks; the list starts empty and nothing is read from
    // the stream.
    if (version < 100) return list;
    const int32_t items = ReadInt(s);
    CheckCount(s, items, 4 + 4);
    for (int32_t i = 0; i < items; ++i) {
        std::string name = ReadStrStrict(s);
        const int32_t pairs = ReadInt(s);
        CheckCount(s, pairs, 8);
        // Each item stores all its commands first, then all its pages, so both are read in full
        // before they are paired.
        std::vector<int32_t> commands(static_cast<size_t>(pairs)), pages(static_cast<size_t>(pairs));
        for (int32_t& command : commands)
            command = ReadInt(s);
        for (int32_t& page : pages)
            page = ReadInt(s);
        // Two items of one name would hide the older one's marks: they are merged.
        TRukoRead& item = list->FindOrAdd(name);
        for (size_t k = 0; k < commands.size(); ++k)
            if (!item.Holds(commands[k], pages[k])) {
                item.Commands.push_back(commands[k]);
                item.PageNumbers.push_back(pages[k]);
            }
    }
    list->PendingKey = ReadStrStrict(s);
    list->PendingCommand = ReadInt(s);
    list->PendingPage = ReadInt(s);
    list->PendingMes = ReadStrStrict(s);
    return list;
}

void TRukoReadList::Commit(TRukoReadList& fresh)
{
    // The fresh list's items are taken from its end and appended in reverse, so this list keeps
    // the order they had there, and fresh is left empty.
    Clear();
    std::vector<std::unique_ptr<THashCollectionItem>> items;
    items.reserve(static_cast<size_t>(fresh.Count()));
    while (fresh.Count() > 0)
        items.push_back(fresh.Extract(fresh.Count() - 1));
    Reserve(items.size());
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        Append(std::move(*it));
    PendingKey = std::move(fresh.PendingKey);
    PendingCommand = fresh.PendingCommand;
    PendingPage = fresh.PendingPage;
    PendingMes = std::move(fresh.PendingMes);
}

void TRukoReadList::LoadFromStream(TKwBigStream& s, int32_t version)
{
    // The save is read whole into a fresh list before Commit, so a damaged save raises before this
    // list is cleared.
    Commit(*ReadFromStream(s, version));
}

} // namespace ruko
