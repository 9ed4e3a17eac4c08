/*
 * Checks a title's pages against its member list and against each other. Member and page names are
 * always compared through Fold, the key the file manager's lookups use. The checker is built from
 * the member names, and AddPage keeps a pointer to each page, so the pages must outlive it.
 * CheckFiles and CheckFlow then each walk every added page, appending to Issues, and Print writes
 * them out. CheckFiles tests literal file names and event handlers; CheckFlow looks for undeclared
 * variables and bad jump targets, then searches for pages that the start and exit pages never
 * reach.
 */
#include "titlecheck.h"

#include "base/text.h"
#include "engine/page.h"
#include "engine/project.h"
#include "params/functable.h"
#include "params/param.h"
#include "params/proptable.h"
#include "params/rukoparser.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <set>

namespace ruko::tool {

namespace {

// The key the file manager's lookups agree on: ASCII case folded, '\' separators, no leading one.
std::string Fold(std::string_view name)
{
    // Only single-byte characters are changed; multi-byte ones are copied as they are, so a CP932
    // trail byte is never case-folded or taken as a separator. Every leading separator is dropped:
    // "//data/a.png" becomes "DATA\A.PNG".
    std::string out;
    for (size_t pos = 0; pos < name.size();) {
        const size_t len = CharLength(name, pos);
        if (len == 1) {
            char c = name[pos];
            if (c == '/') c = '\\';
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!(c == '\\' && out.empty())) out += c;
        } else {
            out.append(name.substr(pos, len));
        }
        pos += len;
    }
    return out;
}

std::string Shown(const std::string& cp932)
{
    return Cp932ToUtf8(cp932);
}

// The text of an expression that is one string literal: the literal's temporary, then the result.
std::optional<std::string> LiteralOf(const TExpr* expr)
{
    // Only the exact two-step shape of a temporary assigned a string, then "____arg" assigned from
    // that temporary, is matched. Concatenations, variables and calls give nullopt, so they are
    // never checked as file names.
    if (!expr || expr->StepCount() != 2) return std::nullopt;
    const TOpeData& literal = expr->Program().Steps[0];
    const TOpeData& result = expr->Program().Steps[1];
    if (literal.Op != ocTo || literal.Operands.size() != 1 || literal.Operands[0]->GetVarType() != ptStr ||
        result.Op != ocTo || result.Target != "____arg" || result.Operands.size() != 1)
        return std::nullopt;
    const auto* ref = dynamic_cast<const TParamVar*>(result.Operands[0].get());
    if (!ref || ref->Name != literal.Target) return std::nullopt;
    return literal.Operands[0]->GetStr();
}

// Properties whose value is a picture shown by an image-like component.
bool IsPictureProperty(int id)
{
    return id == PR_SOURCE || id == PR_HOVERSOURCE || id == PR_PRESSEDSOURCE || id == PR_CLICKEDSOURCE ||
           id == PR_MAPSOURCE || (id >= PR_BORDERSOURCETL && id <= PR_BORDERSOURCEBR) ||
           id == PR_SCROLLSOURCE || id == PR_CHECKSOURCE || id == PR_THUMBSOURCE || id == PR_BUTTONSOURCE;
}

bool IsFileProperty(int id)
{
    return IsPictureProperty(id) || id == PR_CURSOR;
}

// Commands whose components show only layered images (and films) as pictures.
bool ShowsLayeredImages(int code)
{
    return code == ccImgNew || code == ccBtnNew || code == ccTileNew || code == ccMapImgNew ||
           code == ccSliderNew || code == ccScrollbarNew || code == ccGaugeNew || code == ccMenu;
}

const char* WhatOf(int code, int id)
{
    if (id == PR_CURSOR) return "cursor";
    if (id != PR_SOURCE) return "picture";
    switch (code) {
    case ccSound:
        return "sound";
    case ccMovie:
        return "movie";
    case ccCinema:
        return "film";
    case ccPrevMenuNew:
        return "menu";
    default:
        return "image source";
    }
}

// Every expression a command carries.
void ForEachExpr(const TCommand& c, const std::function<void(const TExpr&)>& visit)
{
    // A field's single Expr is visited only when it is not empty, while its list entries and every
    // property expression are always visited.
    for (const TField& field : c.Fields) {
        if (!field.Expr.IsEmpty()) visit(field.Expr);
        for (const TExpr& e : field.List)
            visit(e);
    }
    for (const TPropExpr& prop : c.Props)
        visit(prop.Expr);
}

// File names given as literals to the built-ins that read title files.
void ForEachFileArgument(const TExpr& expr, const std::function<void(const std::string&)>& visit)
{
    // Temporaries are recorded in step order, so a call sees only the latest string assigned
    // before it. LoadTextFile's file is its second operand and DBLoadTsvFile's its first; any
    // other function gets SIZE_MAX and is skipped.
    std::map<std::string, std::string> literals; // temporary → the string it holds
    for (const TOpeData& step : expr.Program().Steps) {
        if (step.Op == ocTo && step.Operands.size() == 1 && step.Operands[0]->GetVarType() == ptStr)
            literals[step.Target] = step.Operands[0]->GetStr();
        // FuncIndex is bounds-checked before BuiltinFunctions is indexed.
        if (step.Op != ocFunc || step.Operands.empty() || step.FuncIndex >= BuiltinFunctionCount) continue;
        const std::string_view name = BuiltinFunctions[step.FuncIndex].Name;
        const size_t at = name == "LoadTextFile" ? 1 : name == "DBLoadTsvFile" ? 0 : SIZE_MAX;
        if (at >= step.Operands.size()) continue;
        const TCustomParam& arg = *step.Operands[at];
        if (arg.GetVarType() == ptStr) {
            visit(arg.GetStr());
        } else if (const auto* ref = dynamic_cast<const TParamVar*>(&arg)) {
            if (auto it = literals.find(ref->Name); it != literals.end()) visit(it->second);
        }
    }
}

// SRC of every IMG tag of a text.
std::vector<std::string> ImageTags(const std::string& text)
{
    // Tags are found in the upper-cased copy, but each value is cut from `text` at the position
    // found, so the name keeps its own case. A quoted value must close before '>', an unquoted one
    // ends at a space or '>', and empty values are dropped: <img src="a.png"> yields "a.png".
    std::vector<std::string> sources;
    const std::string upper = Fold(text);
    for (size_t at = upper.find("<IMG"); at != std::string::npos; at = upper.find("<IMG", at + 4)) {
        const size_t close = upper.find('>', at);
        if (close == std::string::npos) break;
        size_t src = upper.find("SRC", at);
        if (src == std::string::npos || src > close) continue;
        size_t pos = upper.find_first_not_of(' ', src + 3);
        if (pos == std::string::npos || upper[pos] != '=') continue;
        pos = upper.find_first_not_of(' ', pos + 1);
        if (pos == std::string::npos || pos >= close) continue;
        size_t end;
        if (text[pos] == '"' || text[pos] == '\'') {
            end = text.find(text[pos], pos + 1);
            if (end == std::string::npos || end > close) continue;
            ++pos;
        } else {
            end = text.find_first_of(" >", pos);
        }
        if (end > pos) sources.push_back(text.substr(pos, end - pos));
    }
    return sources;
}

bool IsVariableName(const std::string& name)
{
    // Names starting with "____" (compiler temporaries such as ____arg) or '@' are not counted as
    // variables.
    return !name.empty() && !name.starts_with("____") && !name.starts_with("@");
}

} // namespace

// Members are keyed by their folded names. When two members fold alike, emplace keeps the first
// one.
TTitleChecker::TTitleChecker(const std::vector<std::string>& members)
{
    for (const std::string& name : members)
        members_.emplace(Fold(name), name);
}

bool TTitleChecker::Has(const std::string& name) const
{
    return members_.count(Fold(name)) != 0;
}

void TTitleChecker::AddPage(const TPage& page, const std::string& shownName)
{
    pages_.push_back({&page, shownName});
}

// A linear scan that folds every page name on each call, so the first page whose folded name
// matches is returned.
const TTitleChecker::TPageEntry* TTitleChecker::FindPage(const std::string& name) const
{
    const std::string key = Fold(name);
    for (const TPageEntry& entry : pages_)
        if (Fold(entry.Page->Name) == key) return &entry;
    return nullptr;
}

// Only CRLF pairs become spaces; a lone LF stays. Warnings are printed but not counted in the
// returned number.
int TTitleChecker::Print() const
{
    int errors = 0;
    for (const TTitleIssue& issue : Issues) {
        std::string message = issue.Message; // one line each, whatever the player's texts hold
        for (size_t at; (at = message.find("\r\n")) != std::string::npos;)
            message.replace(at, 2, " ");
        std::fprintf(stderr, "%s: %s: %s\n", issue.Where.c_str(), issue.Error ? "error" : "warning",
                     message.c_str());
        errors += issue.Error;
    }
    return errors;
}

void TTitleChecker::CheckFile(const TPageEntry& entry, int line, const std::string& name, const char* what,
                              bool allowMissing)
{
    // URLs, and "save:" files a run makes in the save file, are no members.
    if (name.empty() || name.find("://") != std::string::npos || Fold(name).starts_with("SAVE:")) return;
    // A missing file is a warning with allowMissing and an error otherwise.
    const std::string where = entry.Shown + ":" + std::to_string(line);
    if (!Has(name))
        Report(where, std::string(what) + " \"" + Shown(name) + "\" is not in the title", !allowMissing);
}

void TTitleChecker::CheckHandler(const TPageEntry& entry, int line, const std::string& handler)
{
    // The label is split off at the last ':' that no later '.' or '\' follows. "menu.rss:start"
    // gives page "menu.rsb" and label "start", while in "c:\x.rss" the '\' cancels the split.
    // Stepping by CharLength keeps trail bytes from being read as ':'.
    if (handler.empty()) return;
    // As an event starts it: a ':' after the last '.' or '\' parts off the label, and the file's
    // last three characters become "rsb".
    std::string file = handler, label;
    bool hasLabel = false;
    for (size_t pos = 0; pos < handler.size(); pos += CharLength(handler, pos)) {
        const char c = handler[pos];
        if (c == '.' || c == '\\') hasLabel = false;
        if (c == ':') {
            file = handler.substr(0, pos);
            label = handler.substr(pos + 1);
            hasLabel = true;
        }
    }
    // When a later '.' or '\' cancelled the split, the whole handler is the file again, undoing
    // any earlier assignment.
    if (!hasLabel) file = handler, label.clear();
    // The last three characters are replaced whatever they are, so "menu.rss" becomes "menu.rsb";
    // names shorter than three characters are left unchanged.
    if (file.size() >= 3) file.replace(file.size() - 3, 3, "rsb");
    const std::string where = entry.Shown + ":" + std::to_string(line);
    // A missing handler page is always an error, whatever allowMissing says. The label is checked
    // only when the page was also added to the checker.
    if (!Has(file)) {
        Report(where,
               "event handler \"" + Shown(handler) + "\": page " + Shown(file) + " is not in the title");
        return;
    }
    const TPageEntry* target = FindPage(file);
    if (hasLabel && target && target->Page->Commands.FindLabel(label) < 0)
        Report(where, "event handler \"" + Shown(handler) + "\": no label \"" + Shown(label) + "\" in " +
                          Shown(target->Page->Name));
}

void TTitleChecker::CheckFiles(bool allowMissing)
{
    for (const TPageEntry& entry : pages_) {
        const TComList& commands = entry.Page->Commands;
        for (int i = 0; i < commands.Count(); ++i) {
            const TCommand& c = commands[i];
            const int code = c.GetCode();
            const int line = static_cast<int>(c.Line);
            for (const TPropExpr& prop : c.Props) {
                std::optional<std::string> literal = LiteralOf(&prop.Expr);
                if (!literal || literal->empty()) continue;
                // Any property whose name starts with PR_ON is treated as an event handler and
                // gets no file check.
                if (std::string_view(PropertyTable[prop.Id].Name).starts_with("PR_ON")) {
                    CheckHandler(entry, line, *literal);
                    continue;
                }
                // Caption components are skipped for file properties.
                if (!IsFileProperty(prop.Id) || code == ccCaption) continue;
                // "CD_n" plays track n of the disc.
                if (prop.Id == PR_SOURCE && code == ccSound && literal->starts_with("CD_")) continue;
                CheckFile(entry, line, *literal, WhatOf(code, prop.Id), allowMissing);
                const std::string ext = Fold(GameExtension(*literal));
                // This report is always an error, even with allowMissing. For an image component
                // given "bg.png" it suggests "rukotool image bg.png bg.brm"; the extension is
                // ASCII, so its length is the same in the UTF-8 text.
                if (ShowsLayeredImages(code) && IsPictureProperty(prop.Id) &&
                    (ext == ".PNG" || ext == ".JPG" || ext == ".JPEG" || ext == ".BMP")) {
                    std::string stem = Shown(*literal);
                    stem.erase(stem.size() - ext.size());
                    Report(entry.Shown + ":" + std::to_string(line),
                           "\"" + Shown(*literal) +
                               "\" is not a layered image and shows nothing; convert it: "
                               "rukotool image " +
                               Shown(*literal) + " " + stem + ".brm");
                }
            }
            // A transition rule is checked only when the field is present and holds a plain
            // literal.
            if (code == ccFlip && c.Has(TComFields<ccFlip>::Rule))
                if (auto rule = LiteralOf(&c.ExprAt(TComFields<ccFlip>::Rule)))
                    CheckFile(entry, line, *rule, "transition rule", allowMissing);
            if (code == ccTextIns)
                for (const std::string& source : ImageTags(c.StrAt(TComFields<ccTextIns>::Text)))
                    CheckFile(entry, line, source, "text IMG", allowMissing);
            // Literal file arguments to LoadTextFile and DBLoadTsvFile are found in every
            // expression the command carries.
            ForEachExpr(c, [&](const TExpr& expr) {
                ForEachFileArgument(expr, [&](const std::string& name) {
                    CheckFile(entry, line, name, "file", allowMissing);
                });
            });
        }
    }
}

void TTitleChecker::CheckFlow(const TProjectSetting& setting)
{
    // Variables: declared by the project, by var commands, or as results of calls.
    std::set<std::string> declared;
    // Declared names are stored unfolded, so variables are matched case-sensitively.
    for (const TGlobalVarDecl& decl : setting.Variables)
        declared.insert(decl.Name);
    for (const TPageEntry& entry : pages_)
        for (int i = 0; i < entry.Page->Commands.Count(); ++i) {
            const TCommand& c = entry.Page->Commands[i];
            if (c.GetCode() == ccVarNew) declared.insert(c.StrAt(TComFields<ccVarNew>::Name));
        }
    std::set<std::string> reported;
    std::map<std::string, std::vector<std::string>> edges; // folded page → pages it names
    for (const TPageEntry& entry : pages_) {
        const TComList& commands = entry.Page->Commands;
        // Every page gets an entry in edges, even one that names no other page.
        std::vector<std::string>& out = edges[Fold(entry.Page->Name)];
        for (int i = 0; i < commands.Count(); ++i) {
            const TCommand& c = commands[i];
            const std::string where = entry.Shown + ":" + std::to_string(c.Line);
            ForEachExpr(c, [&](const TExpr& expr) {
                for (const TOpeData& step : expr.Program().Steps) {
                    auto use = [&](const std::string& name) {
                        if (!IsVariableName(name) || declared.count(name)) return;
                        // The key joins the page and the variable name, so each undeclared
                        // variable is reported once per page, at its first use.
                        if (reported.insert(entry.Shown + "\n" + name).second)
                            Report(where, "variable \"" + Shown(name) + "\" is never declared");
                    };
                    if (step.Op != ocNone) use(step.Target);
                    for (const auto& operand : step.Operands)
                        if (const auto* ref = dynamic_cast<const TParamVar*>(operand.get())) use(ref->Name);
                }
            });
            const TCommandDef& def = c.Def();
            for (size_t f = 0; f < def.Fields.size(); ++f) {
                // A page reference is added to edges even when the page is missing. A missing
                // member is an error, but a member that is present and not added as a page is
                // passed over without a message.
                if (def.Fields[f].Role != TFieldRole::PageRef || !c.Fields[f].Present) continue;
                const std::string& file = c.Fields[f].Str;
                if (file.empty()) continue;
                out.push_back(Fold(file));
                const TPageEntry* target = FindPage(file);
                if (!target) {
                    // A page that is there but did not load has been reported already.
                    if (!Has(file))
                        Report(where,
                               std::string(def.Keyword) + ": page " + Shown(file) + " is not in the title");
                    continue;
                }
                // The command index is read from the field right after the page field. It may
                // range from 0 to the command count inclusive, so for a page of 10 commands, 10 is
                // accepted and 11 is reported.
                if (f + 1 < def.Fields.size() && def.Fields[f + 1].Role == TFieldRole::PageIndex &&
                    c.Fields[f + 1].Present) {
                    const int32_t index = c.Fields[f + 1].Num;
                    if (index < 0 || index > target->Page->Commands.Count())
                        Report(where, std::string(def.Keyword) + ": " + Shown(file) + " has no command #" +
                                          std::to_string(index));
                }
            }
            for (const TPropExpr& prop : c.Props)
                if (std::string_view(PropertyTable[prop.Id].Name).starts_with("PR_ON"))
                    if (auto handler = LiteralOf(&prop.Expr); handler && !handler->empty()) {
                        // The handler's page is cut at the last ':' and given the "rsb" ending, so
                        // "menu.rss:start" adds the edge "MENU.RSB".
                        std::string file = handler->substr(0, handler->rfind(':') == std::string::npos
                                                                  ? handler->size()
                                                                  : handler->rfind(':'));
                        if (file.size() >= 3) file.replace(file.size() - 3, 3, "rsb");
                        out.push_back(Fold(file));
                    }
        }
    }
    // Pages reached from the start and exit pages.
    std::set<std::string> reached;
    std::vector<std::string> todo;
    // A depth-first walk with an explicit stack. The insert into reached stops cycles from being
    // walked twice, and a page with no edges entry gets an empty one through operator[].
    for (const std::string& root : {setting.StartPage, setting.ExitPage})
        if (!root.empty()) todo.push_back(Fold(root));
    while (!todo.empty()) {
        std::string page = todo.back();
        todo.pop_back();
        if (!reached.insert(page).second) continue;
        for (const std::string& next : edges[page])
            todo.push_back(next);
    }
    // Unreached pages are reported as warnings, not errors.
    for (const TPageEntry& entry : pages_)
        if (!reached.count(Fold(entry.Page->Name)))
            Report(entry.Shown, "no page reaches this page from the start page " + Shown(setting.StartPage),
                   false);
}

} // namespace ruko::tool
