/*
 * Holds INI text in memory and edits it in place, with one line scanner behind both.
 * ForEachIniLine classifies each line and reports byte offsets into the whole text.
 * SetIniTextValue uses those offsets to splice a value into the text without touching other bytes.
 * TIniFile::Parse builds sections_ from the same scanner, so both agree on which lines are keys.
 * Section and key names compare through SameText, repeated sections merge into the first, and a
 * repeated key keeps the last value read.
 */
#include "base/inifile.h"

#include "base/fileio.h"
#include "base/text.h"

#include <charconv>
#include <functional>

namespace ruko {

namespace {

// Only the back strips '\r', so a CRLF line loses its carriage return before classification.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

void ForEachIniLine(std::string_view text, const std::function<void(const TIniLine&)>& visit)
{
    // Offsets stay relative to the whole text, so after a byte-order mark the first line starts at
    // 3.
    size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start < text.size()) {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view raw = text.substr(start, end - start);
        std::string_view line = Trim(raw);
        TIniLine out;
        out.Start = start;
        // End includes the '\n', so the lines tile the text with no gaps; a last line without one
        // ends at the text's size.
        out.End = newline == std::string_view::npos ? end : end + 1;
        start = out.End;
        // Blank and comment lines are still visited, as Other, so callers see every byte range.
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            visit(out);
            continue;
        }
        // The trimmed line's offset in the text; it places ValueStart when the value is empty.
        size_t lineStart = size_t(line.data() - text.data());
        if (line.front() == '[') {
            // A header without its ']' is no header: the lines after it stay in the section before.
            size_t close = line.find(']');
            if (close != std::string_view::npos) {
                out.Kind = TIniLineKind::Section;
                // Text after ']' is ignored: "[ a ] x" names section "a".
                out.Name = Trim(line.substr(1, close - 1));
            }
            visit(out);
            continue;
        }
        size_t equals = FindChar(line, '=');
        // A line with no '=' stays Other, and both readers skip it.
        if (equals != std::string_view::npos) {
            out.Kind = TIniLineKind::Key;
            out.Name = Trim(line.substr(0, equals));
            std::string_view value = Trim(line.substr(equals + 1));
            out.Value = value;
            // For "k = v\n" at offset 0, equals is 2 and 'v' sits at 4, giving ValueStart 4 and
            // ValueEnd 5. An empty value starts right after '=', so splicing there inserts rather
            // than replaces.
            out.ValueStart = value.empty() ? lineStart + equals + 1 : size_t(value.data() - text.data());
            out.ValueEnd = out.ValueStart + value.size();
        }
        visit(out);
    }
}

std::string SetIniTextValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value)
{
    std::string out;
    // How much of text has been copied into out; each match copies the gap before its value and
    // then skips the old value.
    size_t copied = 0;
    bool inSection = false, found = false;
    size_t insertAt = std::string_view::npos; // after the last header or key line of the section
    ForEachIniLine(text, [&](const TIniLine& line) {
        // A later header with the same name re-enters the section, as Parse merges repeats. Keys
        // before any header are never in a section.
        if (line.Kind == TIniLineKind::Section) inSection = SameText(line.Name, section);
        if (!inSection || line.Kind == TIniLineKind::Other) return;
        // Moves on with every header or key line of any matching section, so it ends after the
        // last one. Comments and blanks that follow are not counted, and the new key goes before
        // them.
        insertAt = line.End;
        if (line.Kind != TIniLineKind::Key || !SameText(line.Name, key)) return;
        // Every line the reader takes for the key gets the value: the last one read wins.
        out.append(text, copied, line.ValueStart - copied);
        out += value;
        copied = line.ValueEnd;
        found = true;
    });
    out.append(text, copied);
    if (found) return out;
    const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value) + eol;
    if (insertAt != std::string_view::npos) {
        // With nothing found, out equals text, so the offset from text is valid in out.
        std::string head = out.substr(0, insertAt);
        if (!head.empty() && head.back() != '\n') head += eol; // the section's line ended the text
        return head + entry + out.substr(insertAt);
    }
    if (!out.empty() && out.back() != '\n') out += eol;
    // A blank line keeps the new section apart from what comes before it.
    if (!out.empty() && out != eol && !out.ends_with(eol + eol)) out += eol;
    return out + "[" + std::string(section) + "]" + eol + entry;
}

bool TIniFile::Load(const std::string& hostPath)
{
    // Cleared first, so a failed read leaves no old sections behind.
    sections_.clear();
    std::string content;
    if (!ReadHostFile(hostPath, content)) return false;
    Parse(content);
    return true;
}

void TIniFile::Parse(std::string_view text)
{
    sections_.clear();
    Section* current = nullptr;
    ForEachIniLine(text, [&](const TIniLine& line) {
        if (line.Kind == TIniLineKind::Section) {
            current = nullptr;
            // A repeated header adds no second Section; its keys go into the existing one.
            for (Section& section : sections_)
                if (SameText(section.name, line.Name)) current = &section;
            if (!current) {
                sections_.push_back(Section{std::string(line.Name), {}});
                current = &sections_.back();
            }
            return;
        }
        // Keys before the first header have no section and are dropped.
        if (line.Kind != TIniLineKind::Key || !current) return;
        std::string key(line.Name), value(line.Value);
        bool replaced = false;
        for (Entry& entry : current->entries)
            if (SameText(entry.key, key)) {
                entry.value = value;
                replaced = true;
            }
        if (!replaced) current->entries.push_back(Entry{key, value});
    });
}

// Writes each section with its keys in stored order, followed by a blank line. Comments and the
// original spacing are not kept.
std::string TIniFile::Text() const
{
    std::string text;
    for (const Section& section : sections_) {
        text += "[" + section.name + "]\n";
        for (const Entry& entry : section.entries)
            text += entry.key + "=" + entry.value + "\n";
        text += "\n";
    }
    return text;
}

bool TIniFile::Save(const std::string& hostPath) const
{
    return WriteHostFileAtomic(hostPath, Text());
}

const TIniFile::Entry* TIniFile::Find(std::string_view section, std::string_view key) const
{
    // Returns the first match; Parse and WriteString keep at most one section per name.
    for (const Section& s : sections_)
        if (SameText(s.name, section))
            for (const Entry& entry : s.entries)
                if (SameText(entry.key, key)) return &entry;
    return nullptr;
}

bool TIniFile::HasKey(std::string_view section, std::string_view key) const
{
    return Find(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const
{
    const Entry* entry = Find(section, key);
    return entry ? entry->value : std::string(fallback);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const
{
    const Entry* entry = Find(section, key);
    if (!entry) return fallback;
    std::string_view text = entry->value;
    bool negative = false;
    // The sign is taken before the base prefix, so "-$10" reads as -16.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The empty check catches "$" and "-" alone.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return fallback;
    if (negative) value = -value;
    // The range is checked after the sign is applied: "-2147483648" fits, while "$FFFFFFFF"
    // (4294967295) gives the fallback.
    if (value < INT32_MIN || value > INT32_MAX) return fallback;
    return static_cast<int>(value);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const
{
    const Entry* entry = Find(section, key);
    if (!entry) return fallback;
    if (SameText(entry->value, "true")) return true;
    if (SameText(entry->value, "false")) return false;
    // Maps the fallback to 1 or 0 so an unreadable value such as "yes" still returns the caller's
    // fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Section* target = nullptr;
    for (Section& s : sections_)
        if (SameText(s.name, section)) target = &s;
    // A missing section is added after all others.
    if (!target) {
        sections_.push_back(Section{std::string(section), {}});
        target = &sections_.back();
    }
    for (Entry& entry : target->entries)
        if (SameText(entry.key, key)) {
            entry.value = value;
            return;
        }
    target->entries.push_back(Entry{std::string(key), std::string(value)});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    // Writes "1" or "0", which ReadBool reads back through ReadInteger.
    WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

// Keys come in stored order; the result is empty for a missing section.
std::vector<std::string> TIniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    for (const Section& s : sections_)
        if (SameText(s.name, section))
            for (const Entry& entry : s.entries)
                names.push_back(entry.key);
    return names;
}

} // namespace ruko
