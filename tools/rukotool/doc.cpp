// rukotool doc: the reference pages written from the player's own tables, so the documents move
// with the code. `doc commands|properties|functions` prints one; `doc --write DOCS` rewrites them
// under DOCS (the command reference is the marked section of scenario.md), and `doc --check DOCS`
// reports the pages that differ from what the tables give. Both also report a rukotool command
// that DOCS/tools.md has no section for.
#include "command.h"
#include "docmeanings.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "engine/comschema.h"
#include "engine/scenariotext.h"
#include "engine/scriptnames.h"
#include "params/functable.h"
#include "params/proptable.h"
#include "params/sysvars.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ruko::tool {

namespace {

// Both markers end in a newline. ScenarioPage keeps each marker line whole and replaces only the
// text between them. The error message in ScenarioPage drops that newline by copying one character
// less than strlen.
constexpr const char* SectionBegin = "<!-- begin: rukotool doc commands -->\n";
constexpr const char* SectionEnd = "<!-- end: rukotool doc commands -->\n";

// Messages are composed in UTF-8 and converted to CP932 before RaiseError. Because this never
// returns, callers such as FieldMeaning need no return statement after calling it.
[[noreturn]] void Fail(const std::string& messageUtf8)
{
    RaiseError(Utf8ToCp932(messageUtf8));
}

// Rows of a table and of its meanings must name the same things in the same order.
void CheckRow(const char* table, size_t row, const std::string& name, const char* described)
{
    // Stops at the first row whose name differs, so a moved row is reported once, at the first
    // place the two lists part.
    if (name != described)
        Fail(std::string("tools/rukotool/docmeanings.cpp: row ") + std::to_string(row) + " of the " + table +
             " describes " + described + " but the table has " + name +
             "; describe the table's rows in order");
}

// Runs before the row loops, so the later PropertyMeanings[id]-style indexing only happens when
// both lists have the same length.
void CheckCount(const char* table, size_t described, size_t rows)
{
    if (described != rows)
        Fail(std::string("tools/rukotool/docmeanings.cpp: ") + std::to_string(described) + " " + table +
             " described, the table has " + std::to_string(rows));
}

// Table cells: a '|' would end the cell.
std::string Cell(std::string_view text)
{
    // Copies the text character by character, turning each '|' into "\|" so a Markdown table row
    // is not split. For example, "a|b" becomes "a\|b".
    std::string out;
    for (char c : text)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// Linear search of KindMeanings by code that drops the first three characters of the matching
// name. A code with no entry prints as "#" plus the number, for example "#7".
std::string KindName(int code)
{
    for (size_t i = 0; i < KindMeaningCount; ++i)
        if (KindMeanings[i].Code == code) return std::string(KindMeanings[i].Name).substr(3);
    return "#" + std::to_string(code);
}

// "all", "visual", "visual + SOUND" or the kinds one by one.
std::string Kinds(uint32_t bits)
{
    // Both masks come from the table itself: "all" is whatever PR_NAME is readable from and
    // "visual" is whatever PR_LEFT is readable from, so they follow those two rows. The order
    // matters: zero first, then an exact match with all, then the visual group is taken out.
    const uint32_t all = PropertyTable[PR_NAME].GetKinds;
    const uint32_t visual = PropertyTable[PR_LEFT].GetKinds;
    if (bits == 0) return "none";
    if (bits == all) return "all";
    std::string out;
    // "visual" is used only when every visual bit is set. A subset of the visual kinds falls
    // through and lists each kind by name.
    if ((bits & visual) == visual) {
        out = "visual";
        bits &= ~visual;
    }
    // The bits left after the visual group are named in code order and separated by ", ". For
    // example, visual plus the bit for code 5 gives "visual, " followed by KindName(5). Bits at or
    // above CompoTypeCount are not printed.
    for (int code = 0; code < CompoTypeCount; ++code)
        if (bits & CompoTypeBit(code)) out += (out.empty() ? "" : ", ") + KindName(code);
    return out;
}

// Formats a table value for the "otherwise" and "default" columns. Reals get one decimal place,
// flags the words TRUE/FALSE, strings are quoted as they are, and any other kind shows a dash.
std::string ValueText(const TPropValue& value)
{
    switch (value.Kind) {
    case ptInt:
        return std::to_string(value.Int);
    case ptFlag:
        return value.Int ? "TRUE" : "FALSE";
    case ptFloat: {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value.Real));
        return text;
    }
    case ptStr:
        return "\"" + std::string(value.Str) + "\"";
    default:
        return "—";
    }
}

// Builds properties.md. Fail throws out of here on the first count or row mismatch. Pages builds
// every page before Doc writes any, so a mismatch leaves every file on disk untouched.
std::string PropertiesPage()
{
    CheckCount("properties", PropertyMeaningCount, PropertyCount);
    std::string page =
        "# Component properties\n\n"
        "<!-- Written by `rukotool doc properties` from src/params/proptable.def and "
        "tools/rukotool/docmeanings.cpp: change those, then run scripts/docs. -->\n\n"
        "Every component has the properties below, read with `GetProp(NAME, PROPERTY)` and written "
        "with `SetProp(NAME, PROPERTY, VALUE)` or the `getprop`/`setprop` commands, and given when a "
        "creating command makes the component (`box PR_NAME: \"sky\", PR_COLOR: 0`). A property is "
        "written by its name (`PR_LEFT`) or its id (3).\n\n"
        "- **kinds**: the components that have it (\"visual\": every component that is drawn, and the "
        "two base windows; \"all\": every component). Reading it from another kind gives the value in "
        "\"otherwise\"; writing it there does nothing.\n"
        "- **default**: what a creating command sets when the property is given with an empty value "
        "(\"only if given\": it is set only when the value yields something; \"—\": never set at "
        "creation).\n"
        "- Colours are 0xBBGGRR numbers (255 is red, 16711680 blue); -1 is \"none\" where a colour may "
        "be absent. Handlers (`PR_ON…`) are texts \"page.rsb:label\".\n\n"
        "## Kinds\n\n"
        "| code | kind | made by | what |\n|---|---|---|---|\n";
    // A kind whose Command is the empty string is created by no command and shows a dash in the
    // "made by" column.
    for (size_t i = 0; i < KindMeaningCount; ++i) {
        const TKindMeaning& kind = KindMeanings[i];
        page += "| " + std::to_string(kind.Code) + " | `" + kind.Name + "` | " +
                (*kind.Command ? "`" + std::string(kind.Command) + "`" : std::string("—")) + " | " +
                kind.Meaning + " |\n";
    }
    page += "\n## Properties\n\n| id | name | type | kinds | otherwise | default | meaning |\n"
            "|---|---|---|---|---|---|---|\n";
    for (int id = 0; id < PropertyCount; ++id) {
        const TPropertyInfo& info = PropertyTable[id];
        // PropertyMeanings[id] is in range because CheckCount above proved both lists have
        // PropertyCount rows.
        CheckRow("properties", static_cast<size_t>(id), info.Name, PropertyMeanings[id].Name);
        std::string kinds = Kinds(info.GetKinds);
        // "(read only)" is added only when some kind can read the property. Otherwise, if the
        // writable kinds differ from the readable ones, they are listed after "; written:".
        if (info.IsReadOnly() && info.GetKinds)
            kinds += " (read only)";
        else if (info.SetKinds != info.GetKinds)
            kinds += "; written: " + Kinds(info.SetKinds);
        // The "otherwise" column shows either a literal value or the name of the property whose
        // value is used in its place (PR_WIDTH or PR_HEIGHT).
        std::string absent = info.Absent == TAbsent::Value    ? ValueText(info.AbsentValue)
                             : info.Absent == TAbsent::Width  ? "PR_WIDTH"
                             : info.Absent == TAbsent::Height ? "PR_HEIGHT"
                                                              : "—";
        std::string creation = info.Creation == TCreation::Default       ? ValueText(info.CreationDefault)
                               : info.Creation == TCreation::OnlyIfGiven ? "only if given"
                                                                         : "—";
        // Every column that may hold free text goes through Cell. The id, name and type come from
        // the tables and are written as they are.
        page += "| " + std::to_string(id) + " | `" + info.Name + "` | " + TypeWord(info.Type) + " | " +
                Cell(kinds) + " | " + Cell(absent) + " | " + Cell(creation) + " | " +
                Cell(PropertyMeanings[id].Meaning) + " |\n";
    }
    page += "\n## Named values\n\n"
            "Scripts may write these names for the values of the properties they belong to; like "
            "the `PR_` and `LT_` names they are reserved, so no variable takes one.\n\n"
            "| name | value | property |\n|---|---|---|\n";
    // The "property" and "kind" groups are left out here because the Properties and Kinds tables
    // above already list those names.
    for (const TScriptName& name : ScriptNames()) {
        const std::string_view group = name.Group;
        if (group == "property" || group == "kind") continue;
        page += "| `" + std::string(name.Name) + "` | " + std::to_string(name.Value) + " | `" +
                std::string(group) + "` |\n";
    }
    return page;
}

// A negative MaxArgs means no upper limit. For example, (2, -1) gives "2 or more", (1, 1) gives
// "1" and (1, 3) gives "1–3".
std::string ArgumentCount(const TBuiltinFunction& function)
{
    if (function.MaxArgs < 0) return std::to_string(function.MinArgs) + " or more";
    if (function.MinArgs == function.MaxArgs) return std::to_string(function.MinArgs);
    return std::to_string(function.MinArgs) + "–" + std::to_string(function.MaxArgs);
}

std::string FunctionsPage()
{
    // Both counts are checked before either table is written, so a mismatch in the system
    // variables also stops the functions page.
    CheckCount("functions", FunctionMeaningCount, BuiltinFunctionCount);
    CheckCount("system variables", SystemVariableMeaningCount, SystemVariableCount);
    std::string page =
        "# Built-in functions and system variables\n\n"
        "<!-- Written by `rukotool doc functions` from src/params/functable.cpp, "
        "src/params/sysvars.cpp and tools/rukotool/docmeanings.cpp: change those, then run "
        "scripts/docs. -->\n\n"
        "Expressions call the functions below by name (case-sensitive), with the arguments a1, a2, … "
        "in the order written: `IntToStr(score, 3)`. A function's result has the type given; a "
        "function that changes a variable in place takes the variable's name as written "
        "(`Delete(s, 1, 2)`). The system variables, whose names begin with `@`, show the running "
        "player as variables; writing one that is read only does nothing.\n\n"
        "## Functions\n\n| name | arguments | result | meaning |\n|---|---|---|---|\n";
    for (int row = 0; row < BuiltinFunctionCount; ++row) {
        const TBuiltinFunction& function = BuiltinFunctions[row];
        CheckRow("functions", static_cast<size_t>(row), function.Name, FunctionMeanings[row].Name);
        page += "| `" + std::string(function.Name) + "` | " + ArgumentCount(function) + " | " +
                TypeWord(function.ResultKind) + " | " + Cell(FunctionMeanings[row].Meaning) + " |\n";
    }
    page += "\n## System variables\n\n| name | type | read | written |\n|---|---|---|---|\n";
    for (int row = 0; row < SystemVariableCount; ++row) {
        const TSystemVariableInfo& variable = SystemVariables[row];
        const TSystemVariableMeaning& meaning = SystemVariableMeanings[row];
        CheckRow("system variables", static_cast<size_t>(row), variable.Name, meaning.Name);
        // svkForward variables have no fixed type and are shown as "any". Arrays add " array" to
        // whichever word applies.
        std::string type = variable.Kind == svkForward ? "any" : TypeWord(variable.Kind);
        if (variable.IsArray) type += " array";
        // The Write description is used only for writable variables. A read-only variable shows
        // "read only" whatever its Write entry holds.
        page += "| `" + std::string(variable.Name) + "` | " + type + " | " + Cell(meaning.Read) + " | " +
                (variable.Writable ? Cell(meaning.Write) : std::string("read only")) + " |\n";
    }
    return page;
}

// Finds the field's description by name, skipping entries whose Name is null (the unused slots of
// the fixed 12-entry array). A field without a description stops the whole run.
const char* FieldMeaning(const TCommandMeaning& meaning, const TFieldDef& field)
{
    for (const TFieldMeaning& described : meaning.Fields)
        if (described.Name && !std::strcmp(described.Name, field.Name)) return described.Meaning;
    Fail(std::string("tools/rukotool/docmeanings.cpp: the field ") + field.Name + " of " + meaning.Keyword +
         " is not described");
}

// How a field is written in a source line.
std::string FieldForm(const TFieldDef& field)
{
    // The field's role decides first. Fields with no special role fall through to a word for their
    // storage kind, and any unlisted kind is a "number".
    switch (field.Role) {
    case TFieldRole::Condition:
        return "`if` EXPRESSION";
    case TFieldRole::PageRef:
        return "PAGE:LABEL";
    case TFieldRole::PageIndex:
    case TFieldRole::LoopIndex:
        return "(computed)";
    case TFieldRole::ResultVar:
        return "`->` NAME";
    case TFieldRole::CallArgs:
        return "`(`EXPRESSION, …`)`";
    case TFieldRole::Flag:
        return std::string("the word `") + field.Name + "`";
    default:
        break;
    }
    switch (field.Kind) {
    case TFieldKind::Expr:
        return "expression";
    case TFieldKind::Str:
        return "text";
    case TFieldKind::Byte:
        return "word";
    case TFieldKind::ExprList:
        return "`[`EXPRESSION, …`]`";
    case TFieldKind::Text:
        return "text block";
    case TFieldKind::Props:
        return "NAME`:` EXPRESSION, …";
    default:
        return "number";
    }
}

// The line's shape: positional fields in order, then the clauses.
std::string Synopsis(const TCommandDef& def)
{
    // A few commands have fixed shapes that their fields would not describe well. Every other
    // command's shape is built from its fields below.
    std::string line = def.Keyword;
    if (def.Code == ccLabel) return line + " NAME";
    if (def.Code == ccComment) return line + " TEXT";
    if (def.Code == ccVarNew) return line + " TYPE [PLACEMENT] NAME [= EXPRESSION]";
    if (def.Code == ccCalc || def.Code == ccWhileInit || def.Code == ccWhileLoop) return line + " EXPRESSION";
    if (def.Code == ccIf || def.Code == ccElseif || def.Code == ccWhile) return line + " CONDITION";
    std::string positional, clauses, text;
    // The first positional item follows the keyword after a space and later ones after ", ". For
    // example, fields x and y of a creating command "box" give "box x: X, y: Y".
    auto add = [&](const std::string& item) { positional += (positional.empty() ? " " : ", ") + item; };
    for (const TFieldDef& field : def.Fields) {
        std::string upper;
        for (const char* c = field.Name; *c; ++c)
            upper += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
        switch (field.Role) {
        case TFieldRole::Condition:
            clauses += " [if CONDITION]";
            continue;
        case TFieldRole::PageRef:
            add("PAGE:LABEL");
            continue;
        case TFieldRole::PageIndex:
        case TFieldRole::LoopIndex:
            continue;
        case TFieldRole::ResultVar:
            // The result clause is put in front of whatever clauses came before. This keeps "[->
            // NAME]" before "[if CONDITION]" whichever order the fields come in.
            clauses = " [-> NAME]" + clauses;
            continue;
        case TFieldRole::CallArgs:
            // Appended with no separator, so the argument list sits directly against the previous
            // item, as in "PAGE:LABEL[(ARGUMENT, ...)]".
            positional += "[(ARGUMENT, ...)]";
            continue;
        case TFieldRole::Flag:
            add(std::string("[") + field.Name + "]");
            continue;
        default:
            break;
        }
        // A text block is kept apart and placed after the clauses, so it always ends the line.
        if (field.Kind == TFieldKind::Text)
            text = " <<< … >>>";
        else if (field.Kind == TFieldKind::Props)
            add("PR_NAME: VALUE, ...");
        else if (def.CreatesComponent)
            add(std::string(field.Name) + ": " + upper);
        else
            add(upper);
    }
    return line + positional + clauses + text;
}

std::string CommandsSection()
{
    // The count check keeps CommandMeanings[code] in range for every code in the loop.
    CheckCount("commands", CommandMeaningCount, CommandCodeCount);
    std::string text =
        "<!-- Written by `rukotool doc commands` from src/engine/commands.def and "
        "tools/rukotool/docmeanings.cpp: change those, then run scripts/docs. -->\n\n"
        "Each command below gives its line's shape, an example and its fields in the order they are "
        "written. A value left out is empty: an expression that yields nothing, which each field "
        "treats as its meaning says. \"since\" is the first page version that stores the field "
        "(older pages leave it empty).\n\n";
    for (int code = 0; code < CommandCodeCount; ++code) {
        const TCommandDef& def = CommandDef(code);
        const TCommandMeaning& meaning = CommandMeanings[code];
        CheckRow("commands", static_cast<size_t>(code), def.Keyword, meaning.Keyword);
        // The shape line is indented by four spaces, which makes it a Markdown code block under
        // the heading.
        text += "### `" + std::string(def.Keyword) + "`\n\n" + meaning.Meaning + " (code " +
                std::to_string(code) + ").\n\n    " + Synopsis(def) + "\n";
        // The example is printed only when it differs from the generated shape, so an example
        // identical to the synopsis appears once.
        if (Synopsis(def) != meaning.Example) text += "    " + std::string(meaning.Example) + "\n";
        text += "\n";
        // A command without fields gets no field table and goes straight to its next heading.
        if (def.Fields.empty()) continue;
        text += "| field | written | since | meaning |\n|---|---|---|---|\n";
        // Each field's meaning is looked up by name, so the descriptions may list fields in any
        // order. A SinceVersion of 0 leaves the "since" cell empty.
        for (const TFieldDef& field : def.Fields)
            text += "| " + std::string(field.Name) + " | " + FieldForm(field) + " | " +
                    (field.SinceVersion ? std::to_string(field.SinceVersion) : std::string()) + " | " +
                    Cell(FieldMeaning(meaning, field)) + " |\n";
        // The reverse check runs over the descriptions: each named description must match a real
        // field. Null-named slots count as found, so the check catches descriptions of renamed or
        // removed fields.
        for (const TFieldMeaning& described : meaning.Fields) {
            bool found = !described.Name;
            for (const TFieldDef& field : def.Fields)
                found |= described.Name && !std::strcmp(described.Name, field.Name);
            if (!found)
                Fail(std::string("tools/rukotool/docmeanings.cpp: ") + meaning.Keyword + " has no field " +
                     described.Name);
        }
        text += "\n";
    }
    return text;
}

// scenario.md with its command section made anew.
std::string ScenarioPage(const std::string& current, const std::string& path)
{
    // Uses the first occurrence of each marker and needs begin before end. An unreadable
    // scenario.md arrives here as empty text and so stops with this error instead of being
    // reported as stale.
    const size_t begin = current.find(SectionBegin);
    const size_t end = current.find(SectionEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        Fail(path + ": no section between \"" + std::string(SectionBegin, std::strlen(SectionBegin) - 1) +
             "\" and \"" + std::string(SectionEnd, std::strlen(SectionEnd) - 1) + "\"");
    // Keeps everything up to and including the begin marker, and everything from the end marker
    // on.
    const size_t from = begin + std::strlen(SectionBegin);
    return current.substr(0, from) + CommandsSection() + current.substr(end);
}

// Wanted is the text the tables give. Current is what is on disk, or empty when it could not be
// read.
struct TPage
{
    std::string Path;
    std::string Wanted;
    std::string Current;
};

// The three generated pages, each built in full before Doc compares or writes any of them.
std::vector<TPage> Pages(const std::string& dir)
{
    std::vector<TPage> pages;
    auto read = [](const std::string& path) {
        // A page that cannot be read is stale: --write makes it, --check names it.
        std::string text;
        if (!ReadHostFile(path, text)) text.clear();
        return text;
    };
    for (const char* name : {"properties.md", "functions.md", "scenario.md"}) {
        TPage page;
        page.Path = dir + "/" + name;
        // Current is read before Wanted is built because scenario.md's wanted text is its current
        // text with the section replaced.
        page.Current = read(page.Path);
        if (!std::strcmp(name, "properties.md"))
            page.Wanted = PropertiesPage();
        else if (!std::strcmp(name, "functions.md"))
            page.Wanted = FunctionsPage();
        else
            page.Wanted = ScenarioPage(page.Current, page.Path);
        pages.push_back(std::move(page));
    }
    return pages;
}

// --write and --check share the tools.md check and the page comparison. Only the handling of a
// differing page differs between them.
int Doc(const std::vector<std::string>& args)
{
    if (args.empty()) throw EUsage{"expected commands, properties, functions, --write DOCS or --check DOCS"};
    const std::string& what = args[0];
    if (what == "--write" || what == "--check") {
        if (args.size() != 2) throw EUsage{what + " needs the docs folder"};
        // Counts every problem found. Any count above zero makes the exit status 1.
        int stale = 0;
        // docs/tools.md is written by hand, but every command has a section there.
        std::string tools;
        // An unreadable tools.md is counted, and then, with tools left empty, every command is
        // also reported as having no section.
        if (!ReadHostFile(args[1] + "/tools.md", tools)) {
            std::fprintf(stderr, "%s/tools.md: cannot be read\n", args[1].c_str());
            ++stale;
        }
        for (const TToolCommand& command : ToolCommands())
            if (tools.find(std::string("\n### rukotool ") + command.name + "\n") == std::string::npos) {
                std::fprintf(stderr, "%s/tools.md has no section \"### rukotool %s\"\n", args[1].c_str(),
                             command.name);
                ++stale;
            }
        for (const TPage& page : Pages(args[1])) {
            if (page.Current == page.Wanted) continue;
            // In --write mode a differing page is rewritten and not counted. There, only tools.md
            // problems give status 1.
            if (what == "--write") {
                if (!WriteHostFileAtomic(page.Path, page.Wanted)) Fail(page.Path + ":書き込めません");
                std::printf("wrote %s\n", page.Path.c_str());
            } else {
                std::fprintf(stderr, "%s differs from what the tables give: run scripts/docs\n",
                             page.Path.c_str());
                ++stale;
            }
        }
        return stale ? 1 : 0;
    }
    // The print mode takes exactly the page name. "commands" prints only the generated section,
    // not the whole scenario.md.
    if (args.size() != 1) throw EUsage{"unexpected argument " + args[1]};
    std::string text;
    if (what == "commands")
        text = CommandsSection();
    else if (what == "properties")
        text = PropertiesPage();
    else if (what == "functions")
        text = FunctionsPage();
    else
        throw EUsage{"unknown page " + what};
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// Registered during static initialisation through the registrar, so the dispatcher picks this
// command up without naming it.
const TToolCommandRegistrar docCommand(
    {"doc", "doc commands|properties|functions | --write DOCS | --check DOCS",
     "print a reference page made from the player's tables, or rewrite/check those under DOCS", Doc});

} // namespace

} // namespace ruko::tool
