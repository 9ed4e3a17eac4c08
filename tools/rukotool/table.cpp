// rukotool table: a table file (tab-separated, CP932) as DBLoadTsvFile reads it into a table.
#include "command.h"

#include "base/error.h"
#include "base/numtext.h"
#include "base/text.h"
#include "engine/dumpvars.h"
#include "io/bigstream.h"
#include "params/param.h"
#include "records/dbtable.h"

#include <cstdio>

namespace ruko::tool {

namespace {

// Any type code other than ftInt, ftFloat or ftBool is named "string", which matches the default
// branch of FieldJson.
const char* TypeName(uint8_t type)
{
    switch (type) {
    case ftInt:
        return "int";
    case ftFloat:
        return "float";
    case ftBool:
        return "bool";
    default:
        return "string";
    }
}

// A field of a record as JSON in the field's own kind.
std::string FieldJson(TDBTable& table, int32_t record, int32_t field)
{
    // Each kind is read through its own getter, and any unknown field type falls back to a string
    // escaped by JsonString. The getters' results are not checked, so v keeps its starting 0,
    // false or empty value if a getter leaves it unset.
    switch (table.Fields[field].FieldType) {
    case ftInt: {
        int32_t v = 0;
        table.GetInt(record, field, v);
        return IntToStr(v);
    }
    case ftFloat: {
        // The float is read into the first slot of a TParamFloat so that ValueJson formats it the
        // way parameter floats are formatted.
        TParamFloat v;
        table.GetFloat(record, field, v.Data[0]);
        return ValueJson(v);
    }
    case ftBool: {
        bool v = false;
        table.GetBool(record, field, v);
        return v ? "true" : "false";
    }
    default: {
        std::string v;
        table.GetStr(record, field, v);
        return JsonString(v);
    }
    }
}

// The whole document is built in one string and written with a single fputs. An empty field or
// record list closes on the same line, so zero fields gives "fields": [], rather than a bracket on
// its own line.
void PrintJson(TDBTable& table)
{
    std::string out = "{\n  \"fields\": [";
    for (int32_t f = 0; f < table.Fields.Count(); ++f) {
        const TDBField& field = table.Fields[f];
        // The first element is preceded by "\n" and each later one by ",\n", so the arrays never
        // carry a trailing comma.
        out += std::string(f ? ",\n" : "\n") + "    {\"name\": " + JsonString(field.Name) + ", \"type\": \"" +
               TypeName(field.FieldType) + "\", \"size\": " + IntToStr(field.Size) + "}";
    }
    out += table.Fields.Count() ? "\n  ],\n  \"records\": [" : "],\n  \"records\": [";
    for (int32_t r = 0; r < table.RecordCount(); ++r) {
        out += std::string(r ? ",\n" : "\n") + "    [";
        for (int32_t f = 0; f < table.Fields.Count(); ++f)
            out += (f ? ", " : "") + FieldJson(table, r, f);
        out += "]";
    }
    out += table.RecordCount() ? "\n  ]\n}\n" : "]\n}\n";
    std::fputs(out.c_str(), stdout);
}

// Every cell is read with GetStr whatever its field type, then converted from CP932 to UTF-8. Each
// record line starts with its zero-based index and a tab.
void PrintText(TDBTable& table)
{
    std::printf("%d fields, %d records\n", table.Fields.Count(), table.RecordCount());
    for (int32_t f = 0; f < table.Fields.Count(); ++f) {
        const TDBField& field = table.Fields[f];
        std::printf("  %s %s %u\n", Cp932ToUtf8(field.Name).c_str(), TypeName(field.FieldType), field.Size);
    }
    for (int32_t r = 0; r < table.RecordCount(); ++r) {
        std::string line;
        for (int32_t f = 0; f < table.Fields.Count(); ++f) {
            std::string v;
            table.GetStr(r, f, v);
            line += (f ? "\t" : "") + Cp932ToUtf8(v);
        }
        std::printf("%d\t%s\n", r, line.c_str());
    }
}

// "--json" may appear anywhere; exactly one other argument is taken as the file, and a second one
// throws EUsage.
int Table(const std::vector<std::string>& args)
{
    std::string file;
    bool json = false;
    for (const std::string& arg : args) {
        if (arg == "--json")
            json = true;
        else if (file.empty())
            file = arg;
        else
            throw EUsage{"one table file expected"};
    }
    if (file.empty()) throw EUsage{"a table file is required"};
    TKwBigMemoryStream bytes;
    bytes.LoadFromFile(file);
    // The view borrows the loaded bytes, so `bytes` must stay alive until LoadFromText has
    // finished.
    const std::string_view text(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.Bytes().size());
    // An empty file is refused before parsing. The message is built in UTF-8 and converted to
    // CP932 before it is raised.
    if (text.empty()) RaiseError(Utf8ToCp932(file + ": an empty file loads no table"));
    TDBTable table;
    // Every false result from LoadFromText is reported with this one message.
    if (!table.LoadFromText(text)) RaiseError(Utf8ToCp932(file + ": a header cell has no field name"));
    if (json)
        PrintJson(table);
    else
        PrintText(table);
    return 0;
}

// Registers the command at static initialisation with its name, usage line, summary and handler.
const TToolCommandRegistrar tableCommand({"table", "table FILE.tsv [--json]",
                                          "the fields and records a table file loads", Table});

} // namespace

} // namespace ruko::tool
