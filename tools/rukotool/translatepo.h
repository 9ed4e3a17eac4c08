#pragma once
// Gettext PO files as translators' tools (Poedit, Weblate, msgmerge) read and write them: entries
// with a context, the original, one translation, reference and extracted comments, and the fuzzy
// flag. Text is UTF-8 throughout. Reading takes any bytes and never trusts them: every malformed
// line is refused with its number.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ruko::tool {

struct TPoEntry
{
    std::string Context;                 // msgctxt
    std::string Id;                      // msgid
    std::string Str;                     // msgstr (msgstr[0] of a plural entry)
    std::vector<std::string> Comments;   // "#." lines
    std::vector<std::string> References; // "#:" words
    bool Fuzzy = false;                  // "#, fuzzy"
    bool HasContext = false;
    int Line = 0; // of its msgid, when read
};

// The whole file: a header entry (msgid "") from `headerFields` ("Name: value" lines), then the
// entries in order. Long strings are cut at their line ends as gettext does.
std::string WritePo(const std::vector<TPoEntry>& entries, const std::vector<std::string>& headerFields);

// Parses a PO file; the header entry and obsolete ("#~") entries are left out. Returns false and
// sets `error` to "line N: what" on the first malformed line. Limits: `maxEntries` entries.
bool ReadPo(std::string_view text, std::vector<TPoEntry>& entries, std::string& error,
            size_t maxEntries = 1'000'000);

} // namespace ruko::tool
