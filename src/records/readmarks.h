#pragma once
// Read marks: which message pages of which text-insert commands have been shown completely. An
// item per scenario page (by name, ignoring case) holds (command position, message page) pairs.
// A message window arms a pending mark when it starts a page and commits it when the page has
// been shown completely; the marks go with the title-wide status, so they outlive every game.
#include "io/bigstream.h"
#include "io/hash.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruko {

class TRukoRead : public THashCollectionItem
{
  public:
    using THashCollectionItem::THashCollectionItem;

    // Parallel: message page PageNumbers[i] of the text inserted at Commands[i] was read.
    std::vector<int32_t> Commands;
    std::vector<int32_t> PageNumbers;

    bool Holds(int32_t command, int32_t page) const;
};

class TRukoReadList : public THashCollection
{
  public:
    std::string PendingKey;
    int32_t PendingCommand = 0;
    int32_t PendingPage = 0;
    std::string PendingMes; // the message window that showed the pending page

    bool IsRead(const std::string& key, int32_t command, int32_t page) const;
    // Replaces any earlier pending mark.
    void SetPending(const std::string& mesName, const std::string& key, int32_t page, int32_t command);
    // Turns the pending mark into a read mark when `mesName` showed it.
    void Commit(const std::string& mesName);
    // Clear (of the collection) forgets every read mark; a page pending then is still marked
    // once shown.

    void SaveToStream(TKwBigStream& s) const;
    // A fresh list holding the record (status `version`; below 100 the record holds nothing).
    // Raises the damaged-file error when the bytes do not make one.
    static std::unique_ptr<TRukoReadList> ReadFromStream(TKwBigStream& s, int32_t version);
    // Takes the marks and the pending mark of a list read whole; cannot fail.
    void Commit(TRukoReadList& fresh);
    void LoadFromStream(TKwBigStream& s, int32_t version);

  private:
    TRukoRead& FindOrAdd(const std::string& key);
};

// The read marks of the run (not owned; created and freed by the shell with the components).
extern TRukoReadList* TextRead;

} // namespace ruko
