#pragma once
// Names scripts may use for the player's numbers: property ids (PR_…), component kinds (LT_…)
// and the named values of enumerated properties (HA_…, IM_…, FS_…). The scenario compiler puts
// the numbers in their place, so pages hold numbers as before; the names are reserved and no
// variable may take one. Read from the property, kind and value tables.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruko {

struct TScriptName
{
    const char* Name;
    int32_t Value;
    const char* Group; // "property", "kind" or the property whose values they are ("PR_HALIGN")
};

std::span<const TScriptName> ScriptNames();
std::optional<int32_t> ScriptNameValue(std::string_view name);
inline bool IsReservedName(std::string_view name)
{
    return ScriptNameValue(name).has_value();
}

// Expression text (CP932) with every name outside string literals replaced by its number. A
// name written as the target of an assignment is refused: `error` gets why (UTF-8) and the
// result is empty.
std::string ResolveScriptNames(std::string_view text, std::string& error);

// CompileExpression of the text with names resolved; raises the error of either.
std::vector<uint8_t> CompileScriptExpression(std::string_view textCp932);

} // namespace ruko
