/*
 * Maps the reserved script names to their numbers and rewrites expression text with them. One
 * table, built on first use, lists property names by id, then component kinds, then enumerated
 * values, and a name-sorted copy of it serves binary search. ScriptNameValue looks names up there.
 * ResolveScriptNames scans expression text and replaces each name that starts a word outside
 * string literals. CompileScriptExpression chains that rewrite with CompileExpression.
 */
#include "engine/scriptnames.h"

#include "base/error.h"
#include "base/text.h"
#include "components/component.h"
#include "components/particle.h"
#include "components/slider.h"
#include "engine/expr.h"
#include "params/proptable.h"

#include <algorithm>
#include <array>

namespace ruko {

namespace {

// The component enums that hold some of these values must agree with the value table.
static_assert(HA_LEFT == 0 && HA_CENTER == 1 && HA_RIGHT == 2);
static_assert(IM_NONE == 0 && IM_ALL == 1 && IM_CLICK == 2 && IM_LCLICK == 3 && IM_RCLICK == 4);
static_assert(OT_HORIZONTAL == 0 && OT_VERTICAL == 1);
static_assert(PM_NONE == 0 && PM_SNOW == 1 && PM_STAR == 2 && PM_FLUFF == 3 && PM_TWISTER == 4);

// Filled from the .def lists through the VALUENAME and COMPOTYPE macros; each entry keeps its
// group as text.
constexpr TScriptName ValueNames[] = {
#define VALUENAME(name, value, property) {#name, value, #property},
#include "params/valuenames.def"
#undef VALUENAME
};

constexpr TScriptName KindNames[] = {
#define COMPOTYPE(name, code) {#name, code, "kind"},
#include "params/compotypes.def"
#undef COMPOTYPE
};

struct TTable
{
    std::vector<TScriptName> All;    // properties, kinds, values: the order references list them
    std::vector<TScriptName> Sorted; // by name, for lookup
};

const TTable& Table()
{
    // A function-local static, so the table is built once, on the first call, and every later call
    // shares it.
    static const TTable table = [] {
        TTable t;
        for (int id = 0; id < PropertyCount; ++id)
            t.All.push_back({PropertyTable[id].Name, id, "property"});
        t.All.insert(t.All.end(), std::begin(KindNames), std::end(KindNames));
        t.All.insert(t.All.end(), std::begin(ValueNames), std::end(ValueNames));
        t.Sorted = t.All;
        std::sort(t.Sorted.begin(), t.Sorted.end(), [](const TScriptName& a, const TScriptName& b) {
            return std::string_view(a.Name) < b.Name;
        });
        return t;
    }();
    return table;
}

bool IsIdentChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::span<const TScriptName> ScriptNames()
{
    return Table().All;
}

std::optional<int32_t> ScriptNameValue(std::string_view name)
{
    const std::vector<TScriptName>& sorted = Table().Sorted;
    auto it =
        std::lower_bound(sorted.begin(), sorted.end(), name, [](const TScriptName& a, std::string_view n) {
            return std::string_view(a.Name) < n;
        });
    // lower_bound gives the first entry not below name; the exact comparison turns down prefixes
    // and neighbouring names.
    if (it == sorted.end() || it->Name != name) return std::nullopt;
    return it->Value;
}

std::string ResolveScriptNames(std::string_view text, std::string& error)
{
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    bool afterIdent = false; // the previous character continues a word (or is '@')
    for (size_t pos = 0; pos < text.size();) {
        const size_t len = CharLength(text, pos);
        const char c = text[pos];
        if (len != 1) {
            out.append(text.substr(pos, len));
            afterIdent = true; // a double-byte character may be part of a variable name
            pos += len;
            continue;
        }
        if (quoted) {
            // The compiler's literals: a backslash keeps a following quote or backslash inside.
            if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '"' || text[pos + 1] == '\\')) {
                out.append(text.substr(pos, 2));
                pos += 2;
                continue;
            }
            if (c == '"') quoted = false;
            out += c;
            ++pos;
            continue;
        }
        if (c == '"') {
            quoted = true;
            afterIdent = false;
            out += c;
            ++pos;
            continue;
        }
        // A name is looked up only where a word starts: not after an identifier character, a
        // double-byte character, '@', '$' or '.', and never when the word begins with a digit, so
        // nothing is replaced in "a.NAME" or "x1NAME".
        if (!IsIdentChar(c) || afterIdent || (c >= '0' && c <= '9')) {
            afterIdent = IsIdentChar(c) || c == '@' || c == '$' || c == '.';
            out += c;
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < text.size() && CharLength(text, end) == 1 && IsIdentChar(text[end]))
            ++end;
        const std::string_view word = text.substr(pos, end - pos);
        const bool joined = end < text.size() && CharLength(text, end) != 1; // runs on into a wide name
        std::optional<int32_t> value = joined ? std::nullopt : ScriptNameValue(word);
        if (!value) {
            out.append(word);
            afterIdent = true;
            pos = end;
            continue;
        }
        size_t next = end;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            ++next;
        // A following '=' that is not part of "==" marks an assignment. So "NAME = 3" is refused,
        // while "NAME == 3" and "NAME >= 3" go through, because only the first non-blank character
        // is checked.
        if (next < text.size() && text[next] == '=' && (next + 1 >= text.size() || text[next + 1] != '=')) {
            error = std::string(word) + " stands for the number " + std::to_string(*value) +
                    " and cannot be assigned to";
            return std::string();
        }
        // If NAME stands for 12, "x + NAME" becomes "x + 12"; afterIdent keeps letters right after
        // the digits from starting a new name.
        out += std::to_string(*value);
        afterIdent = true;
        pos = end;
    }
    return out;
}

std::vector<uint8_t> CompileScriptExpression(std::string_view textCp932)
{
    std::string error;
    std::string resolved = ResolveScriptNames(textCp932, error);
    // The message comes in UTF-8 and is converted to CP932 before raising, so CompileExpression
    // only ever sees resolved text.
    if (!error.empty()) RaiseError(Utf8ToCp932(error));
    return CompileExpression(resolved);
}

} // namespace ruko
