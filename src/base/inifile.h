#pragma once
// An INI file held in memory: sections and keys compare case-insensitively, values are raw bytes.
// Reading never fails: a missing file is empty, unreadable lines are skipped.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ruko {

enum class TIniLineKind
{
    Other, // blank, a comment, or a line the reader skips
    Section,
    Key
};

// One line of an INI text as the reader sees it. Offsets are into the whole text; End is past the
// line's '\n'.
struct TIniLine
{
    TIniLineKind Kind = TIniLineKind::Other;
    size_t Start = 0, End = 0;
    std::string_view Name;  // the section or key, trimmed
    std::string_view Value; // a key's value, trimmed
    size_t ValueStart = 0, ValueEnd = 0;
};

// Visits every line of an INI text in order (a leading UTF-8 byte-order mark is skipped).
void ForEachIniLine(std::string_view text, const std::function<void(const TIniLine&)>& visit);

// The text with `key` of `section` set to `value` and every other byte kept: each line the
// reader takes for that key gets the value; without one, the key is added after the section's
// last line, and without the section, the section is added at the end. New lines end as the
// text's own do ("\r\n" when it has any).
std::string SetIniTextValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value);

class TIniFile
{
  public:
    TIniFile() = default;
    // Loads a host file; false when it does not exist or cannot be read (the object stays empty).
    bool Load(const std::string& hostPath);
    void Parse(std::string_view text);
    // Writes through a temporary file renamed over the old one.
    bool Save(const std::string& hostPath) const;
    std::string Text() const;

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Decimal or hexadecimal ("$1F", "0x1F"); anything else gives the fallback.
    int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
    // An integer, 0 false and anything else true; "true"/"false" are also accepted.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

  private:
    struct Entry
    {
        std::string key;
        std::string value;
    };
    struct Section
    {
        std::string name;
        std::vector<Entry> entries;
    };
    const Entry* Find(std::string_view section, std::string_view key) const;
    std::vector<Section> sections_;
};

} // namespace ruko
