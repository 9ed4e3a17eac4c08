// Table files: tab-separated CP932 text, a header line of field declarations, then one record
// per line.
#include "base/numtext.h"
#include "base/text.h"
#include "records/dbtable.h"

#include <algorithm>
#include <cstring>

namespace ruko {

namespace {

// In table files a lead byte pairs only with a valid trail byte, so a tab after a stray lead
// byte still separates cells. Neither line ends, tabs nor the characters escapes give are lead
// or trail-only bytes, so pairing the raw line or its unescaped text gives the same cells.
size_t FileCharLength(std::string_view text, size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (!IsLeadByte(lead) || pos + 1 >= text.size()) return 1;
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
}

bool IsEscaped(char c)
{
    return c == '"' || c == '\\' || c == 'n';
}

std::vector<std::string> SplitCells(std::string_view line)
{
    std::vector<std::string> cells;
    size_t start = 0, pos = 0;
    while (pos < line.size()) {
        if (line[pos] == '\t') {
            cells.emplace_back(line.substr(start, pos - start));
            start = ++pos;
        } else {
            pos += FileCharLength(line, pos);
        }
    }
    if (start < line.size()) cells.emplace_back(line.substr(start));
    return cells;
}

void Unescape(std::string_view cell, std::string& out)
{
    out.clear();
    size_t pos = 0, copied = 0;
    while (pos < cell.size()) {
        if (cell[pos] == '\\' && pos + 1 < cell.size() && IsEscaped(cell[pos + 1])) {
            const char next = cell[pos + 1];
            out.append(cell.substr(copied, pos - copied));
            out.append(next == 'n' ? std::string_view("\r\n") : std::string_view(&next, 1));
            copied = pos += 2;
        } else {
            pos += FileCharLength(cell, pos);
        }
    }
    out.append(cell.substr(copied));
}

// Calls store(column, text) for the cells of a record line, unescaped, up to `columns` of them.
// A cell is a view of the line unless it holds escapes; `scratch` then holds its text.
template <typename Store>
void ForEachCell(std::string_view line, int32_t columns, std::string& scratch, Store store)
{
    size_t start = 0, pos = 0;
    bool escaped = false;
    int32_t column = 0;
    const auto emit = [&](size_t end) {
        std::string_view cell = line.substr(start, end - start);
        if (escaped) {
            Unescape(cell, scratch);
            cell = scratch;
            escaped = false;
        }
        store(column++, cell);
    };
    while (pos < line.size() && column < columns) {
        const char c = line[pos];
        if (c == '\t') {
            emit(pos);
            start = ++pos;
        } else if (c == '\\' && pos + 1 < line.size() && IsEscaped(line[pos + 1])) {
            escaped = true;
            pos += 2;
        } else {
            pos += static_cast<unsigned char>(c) < 0x80 ? 1 : FileCharLength(line, pos);
        }
    }
    if (start < line.size() && column < columns) emit(line.size());
}

// The lines of a text as SplitLines gives them (ends at CR LF, CR or LF), as views. The next CR
// and LF are each searched once, so lines of one kind of end among the other stay linear.
class TLineReader
{
  public:
    explicit TLineReader(std::string_view text) : text_(text), nextCr_(Find('\r')), nextLf_(Find('\n')) {}

    bool Next(std::string_view& line)
    {
        if (pos_ >= text_.size()) return false;
        if (nextCr_ < pos_) nextCr_ = Find('\r');
        if (nextLf_ < pos_) nextLf_ = Find('\n');
        const size_t end = std::min(nextCr_, nextLf_);
        line = text_.substr(pos_, end - pos_);
        pos_ = end + (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n' ? 2 : 1);
        return true;
    }

  private:
    size_t Find(char c) const
    {
        const void* found = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) : text_.size();
    }

    std::string_view text_;
    size_t pos_ = 0, nextCr_, nextLf_;
};

// Splits a header cell at its first blank into the trimmed head and the trimmed rest.
std::pair<std::string_view, std::string_view> SplitAtBlank(std::string_view cell)
{
    const size_t blank = cell.find(' ');
    if (blank == std::string_view::npos) return {TrimText(cell), std::string_view()};
    return {TrimText(cell.substr(0, blank)), TrimText(cell.substr(blank + 1))};
}

int32_t TypeOfWord(std::string_view word)
{
    if (word == "int") return ftInt;
    if (word == "float") return ftFloat;
    if (word == "bool") return ftBool;
    return ftString;
}

} // namespace

bool TDBTable::ReadHeader(std::string_view line)
{
    for (const std::string& cell : SplitCells(line)) {
        const auto [name, rest] = SplitAtBlank(cell);
        if (name.empty()) {
            Fields.Clear();
            return false;
        }
        const auto [word, lengthText] = SplitAtBlank(rest);
        int32_t length = 80;
        if (!TryStrToInt(lengthText, length) || length < 0 || length > MaxDBStringLength) length = 80;
        Fields.AddField(std::string(name), TypeOfWord(word), length); // a duplicate is skipped
    }
    return true;
}

bool TDBTable::ReadRecord(std::string_view line, std::string& scratch)
{
    if (line.empty()) return true;
    if (!Append()) return false;
    uint8_t* record = CurrentRecord();
    ForEachCell(line, Fields.Count(), scratch, [&](int32_t field, std::string_view text) {
        StoreText(record + Fields.Offset(field), Fields[field], text);
    });
    return true;
}

bool TDBTable::LoadFromStrings(const std::vector<std::string>& lines)
{
    Clear();
    if (lines.empty() || !ReadHeader(lines[0])) return false;
    std::string scratch;
    for (size_t i = 1; i < lines.size() && ReadRecord(lines[i], scratch); ++i) {
    }
    return true;
}

bool TDBTable::LoadFromText(std::string_view text)
{
    Clear();
    TLineReader lines(text);
    std::string_view line;
    if (!lines.Next(line) || !ReadHeader(line)) return false;
    std::string scratch;
    while (lines.Next(line) && ReadRecord(line, scratch)) {
    }
    return true;
}

} // namespace ruko
