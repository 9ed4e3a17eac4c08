// rukotool translate extract / apply / check: every text a built title shows out to a gettext PO
// template and back into the title, and a check that each translated message page still fits its
// window. Pages are rewritten through the page reader and writer, so only the texts change.
#include "command.h"
#include "fontscope.h"
#include "translatepo.h"

#include "archive/vrarchive.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "engine/page.h"
#include "engine/project.h"
#include "params/functable.h"
#include "params/proptable.h"
#include "params/rukoparser.h"
#include "words/kwword.h"
#include "words/markup.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace ruko::tool {

namespace {

namespace fs = std::filesystem;

constexpr const char* ProjectMember = "ruko.rpb";

// Converts the UTF-8 message to CP932 before raising, so every failure in this file is reported
// through the same error path as the rest of the tool. It never returns, so callers need no value
// after it.
[[noreturn]] void Fail(const std::string& utf8)
{
    RaiseError(Utf8ToCp932(utf8));
}

// --- the title's members ------------------------------------------------------------------------

struct TTitle
{
    // Set only when the title was read from a single file, so WriteTitle writes an archive back
    // instead of a folder tree.
    bool Archive = false;
    // A sorted map, so every pass over the members, including the page walk, runs in the same name
    // order on every run, and the PO contexts built from that order stay stable.
    std::map<std::string, std::vector<uint8_t>> Members; // CP932 name with '\\' → bytes
};

// Reads a title from either a folder or a single file into memory, keyed by CP932 member names. It
// fails at once on any unreadable file, on a name CP932 cannot hold, or when the result has no
// project member.
TTitle ReadTitle(const std::string& path)
{
    TTitle title;
    if (HostFolderExists(path)) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path());
        for (const fs::path& file : files) {
            // Member names are the path relative to the title folder with '\\' separators. For
            // example, a file at pages/a.rsb becomes the member pages\a.rsb.
            std::string name = fs::relative(file, path).generic_string(), cp932;
            std::replace(name.begin(), name.end(), '/', '\\');
            if (!TryUtf8ToCp932(name, cp932)) Fail(file.string() + ": the name has no Shift-JIS form");
            std::string bytes;
            if (!ReadHostFile(file.string(), bytes)) Fail(file.string() + ": cannot read");
            title.Members[cp932].assign(bytes.begin(), bytes.end());
        }
    } else if (HostFileExists(path)) {
        // An archive, or a player with the title appended (found through its trailer); either
        // gives an archive back, which `rukotool append` makes a player again.
        char magic[2] = {};
        // Only the first two bytes are read. A file shorter than that leaves magic unmatched, so
        // it is treated as a possible player with an appended title.
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            if (std::fread(magic, 1, 2, file) != 2) magic[0] = 0;
            std::fclose(file);
        }
        const bool plain = magic[0] == 'v' && magic[1] == 'f';
        TVrFileCollection archive;
        // A file whose first two bytes are those of a plain archive is opened directly. Any other
        // file is opened as appended data only when the trailer marker is present; otherwise
        // HasData fails below.
        archive.Open(path, !plain && TVrFileManager::HasTrailerMarker(path));
        if (!archive.HasData()) Fail(path + ": not a title archive");
        title.Archive = true;
        for (int i = 0; i < archive.MemberCount(); ++i)
            title.Members[archive.FileAt(i).Name()] = archive.ReadFileBytes(archive.FileAt(i));
    } else {
        Fail(path + ": no such title (a folder or an archive)");
    }
    // The project member is what marks a built title, and WalkProject relies on it being present.
    if (!title.Members.count(ProjectMember)) Fail(path + ": not a built title (no ruko.rpb)");
    return title;
}

// Writes the members back in the form they were read in. An archive is built from memory files and
// saved to out. A folder title gets one file per member under out, with any missing folders
// created.
void WriteTitle(const TTitle& title, const std::string& out)
{
    if (title.Archive) {
        TVrFileCollection archive;
        for (const auto& [name, bytes] : title.Members) {
            TVrFile& file = archive.AddMemoryFile(name);
            file.Data->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        }
        archive.SaveToFile(out);
        return;
    }
    for (const auto& [name, bytes] : title.Members) {
        fs::path target = out;
        // Member names are split on '\\' so each part becomes one path component on the host,
        // whatever its separator is.
        for (const std::string& part : SplitText(Cp932ToUtf8(name), '\\'))
            target /= part;
        fs::create_directories(target.parent_path());
        if (!WriteHostFileAtomic(target.string(),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            Fail(target.string() + ": cannot write");
    }
}

// Page members are recognised by a case-insensitive ".rsb" ending. A name must be longer than the
// ending itself, so a bare ".rsb" is not a page.
bool IsPageName(const std::string& name)
{
    return name.size() > 4 && SameText(std::string_view(name).substr(name.size() - 4), ".rsb");
}

// Builds a name for messages and PO references only. A name CP932 cannot convert shows as "?", and
// '\\' becomes '/'.
std::string DisplayName(const std::string& cp932)
{
    std::string utf8;
    if (!TryCp932ToUtf8(cp932, utf8)) utf8 = "?";
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

// --- constants in programs ----------------------------------------------------------------------

bool IsTemporary(std::string_view name)
{
    // Names starting with four underscores, as `____arg` does, are treated as the program's
    // temporaries. Only these are followed back to the steps that fill them; a user's variable is
    // never treated as a constant.
    return name.substr(0, 4) == "____";
}

// Resolves an operand to a constant by following a temporary to the first step that assigns it.
// That step must be a plain single-operand ocTo. Anything else, a user variable, or a chain deeper
// than 8 gives nullptr.
const TCustomParam* Constant(const TRukoParser& program, const TCustomParam& operand, int depth = 0)
{
    // An operand that is not a variable reference is already the value itself.
    auto* ref = dynamic_cast<const TParamVar*>(&operand);
    if (!ref) return &operand;
    if (depth > 8 || !IsTemporary(ref->Name)) return nullptr;
    for (const TOpeData& step : program.Steps)
        if (step.Target == ref->Name)
            return step.Op == ocTo && step.Operands.size() == 1
                       ? Constant(program, *step.Operands[0], depth + 1)
                       : nullptr;
    return nullptr;
}

// The value the program leaves when it is a constant.
const TCustomParam* ConstantOf(const TExpr& expr)
{
    // The result comes only from a program whose last step is `____arg = x` with x resolving to a
    // constant. Any other final step means the expression computes its value, so nullptr is
    // returned.
    if (expr.IsEmpty()) return nullptr;
    const TRukoParser& program = expr.Program();
    const TOpeData& last = program.Steps.back();
    if (last.Target != "____arg" || last.Op != ocTo || last.Operands.size() != 1) return nullptr;
    return Constant(program, *last.Operands[0]);
}

// Returns none when there is no expression, when it is not a constant, or when the constant is not
// an integer. Callers then fall back to their own defaults.
std::optional<int32_t> IntOf(const TExpr* expr)
{
    const TCustomParam* value = expr ? ConstantOf(*expr) : nullptr;
    if (!value || (value->GetVarType() != ptInt)) return std::nullopt;
    return value->GetInt();
}

std::optional<std::string> StrOf(const TExpr* expr)
{
    const TCustomParam* value = expr ? ConstantOf(*expr) : nullptr;
    if (!value || value->GetVarType() != ptStr) return std::nullopt;
    return value->GetStr();
}

// Indices into Steps and Operands, not pointers. This lets VisitConstants reach the operand again
// and rewrite its string in place.
struct TConstantPlace
{
    size_t Step, Operand;
};

// The string constants whose text flows into `name` through copies and joins only: the words a
// player sees of a value, and not the names and file names functions are given.
void CollectShown(const TRukoParser& program, const std::string& name, std::vector<TConstantPlace>& out,
                  std::set<std::string>& seen)
{
    // The seen set stops a temporary from being followed twice, so cycles and shared temporaries
    // add each constant once.
    if (!seen.insert(name).second) return;
    for (size_t s = 0; s < program.Steps.size(); ++s) {
        const TOpeData& step = program.Steps[s];
        if (step.Target != name) continue;
        // Only the first step that targets the name is examined. If that step is anything other
        // than a copy, string join or plus, the value passes through some other operation, and its
        // constants are not treated as shown words.
        if (step.Op != ocTo && step.Op != ocComboStr && step.Op != ocPlus) return;
        for (size_t o = 0; o < step.Operands.size(); ++o) {
            const TCustomParam& operand = *step.Operands[o];
            if (auto* ref = dynamic_cast<const TParamVar*>(&operand)) {
                // Temporaries feeding a join are followed recursively, so a text built as "a" + x
                // + "b" yields both literals. Non-temporary variables are skipped.
                if (IsTemporary(ref->Name)) CollectShown(program, ref->Name, out, seen);
            } else if (operand.GetVarType() == ptStr) {
                out.push_back({s, o});
            }
        }
        // Only the first assignment of a name counts; later steps writing the same temporary are
        // ignored.
        return;
    }
}

std::vector<TConstantPlace> ShownConstants(const TRukoParser& program, const std::string& sink = "____arg")
{
    std::vector<TConstantPlace> places;
    std::set<std::string> seen;
    CollectShown(program, sink, places, seen);
    // Places are sorted by step index, so the contexts numbered by VisitConstants follow program
    // order rather than the order of the recursion.
    std::sort(places.begin(), places.end(),
              [](const TConstantPlace& a, const TConstantPlace& b) { return a.Step < b.Step; });
    return places;
}

// The texts given to built-in functions that show them: SetProp(object, PR_TEXT, text) and the
// message of Alert(text).
std::vector<TConstantPlace> FunctionTexts(const TRukoParser& program)
{
    std::vector<TConstantPlace> places;
    for (const TOpeData& step : program.Steps) {
        // Only built-in function calls are examined; user functions, and indices outside the
        // built-in table, are skipped.
        if (step.Op != ocFunc || step.FuncIndex >= BuiltinFunctionCount) continue;
        const std::string_view name = BuiltinFunctions[step.FuncIndex].Name;
        size_t shown = 0;
        // SetProp counts only when its property operand resolves to the integer constant PR_TEXT.
        // Its third operand is then the shown text. Any other property, or one computed at run
        // time, is skipped.
        if (name == "SetProp" && step.Operands.size() == 3) {
            const TCustomParam* id = Constant(program, *step.Operands[1]);
            if (!id || id->GetVarType() != ptInt || id->GetInt() != PR_TEXT) continue;
            shown = 2;
        } else if (name == "Alert" && step.Operands.size() == 1) {
            shown = 0;
        } else {
            continue;
        }
        const TCustomParam& operand = *step.Operands[shown];
        auto* ref = dynamic_cast<const TParamVar*>(&operand);
        // A literal string argument is recorded directly. Its step index is recovered from the
        // element's address within Steps.
        if (!ref && operand.GetVarType() == ptStr) {
            places.push_back({size_t(&step - program.Steps.data()), shown});
            continue;
        }
        // An argument held in a user variable is left alone. A temporary is traced back to the
        // literals joined into it.
        if (!ref || !IsTemporary(ref->Name)) continue;
        for (const TConstantPlace& place : ShownConstants(program, ref->Name))
            places.push_back(place);
    }
    return places;
}

// --- markup -------------------------------------------------------------------------------------

// The tags of a text, in order, with where each starts when it is a slice of the text (the
// tokenizer gives blanks and line ends of its own, but a tag written on one line is the text's).
constexpr size_t Unplaced = std::string_view::npos;

// One tag of a text, with its position when the tag lies inside the text itself. Tags the
// tokenizer synthesised have no position and cannot be used to cut or trim the text.
struct TToken
{
    size_t At, Size; // At is Unplaced for a tag the tokenizer rewrote
    int32_t Code;
    std::string Name; // "<NAME>"
    // True for <CLEAR> and for <BR> carrying a CLEAR attribute. Both end a message page.
    bool Clear;       // ends a page: <CLEAR>, <BR CLEAR>
};

// Returns only the tags, skipping comments and plain text runs, in their order in the text. Names
// are upper-cased so later comparisons ignore case.
std::vector<TToken> Tokens(std::string_view text)
{
    std::vector<TToken> tags;
    const TMarkupTokens tokens = SplitMarkup(text);
    for (const std::string_view token : tokens) {
        if (IsCommentToken(token)) continue;
        TTag tag;
        tag.Parse(token);
        const int32_t code = tag.Code();
        if (code == tcText) continue;
        // A token counts as inside the text only if its bytes lie within the text's own buffer.
        // Views the tokenizer made in storage of its own get Unplaced instead.
        const bool inside =
            token.data() >= text.data() && token.data() + token.size() <= text.data() + text.size();
        tags.push_back({inside ? size_t(token.data() - text.data()) : Unplaced, token.size(), code,
                        UpperCaseText(tag.Name()), code == tcClear || (code == tcBr && tag.Has("CLEAR"))});
    }
    return tags;
}

// Blanks are space, tab, CR and LF. These are trimmed from each page so the translator sees only
// the words and the surrounding layout is kept.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text cut after each page end; each piece's words without the blanks and line ends around them.
struct TUnit
{
    size_t At, Size;          // the words
    size_t PieceAt, PieceEnd; // the piece they lie in
};

// Splits a text into pages, cutting after each page-ending tag. Each piece is then trimmed of
// blanks. For example, "Hi<CLEAR> Yo" cuts at 9 and gives the units [0,9) "Hi<CLEAR>" and [10,12)
// "Yo". The closing tag stays with its own page, and a page of only blanks is dropped.
std::vector<TUnit> SplitPages(std::string_view text)
{
    std::vector<size_t> cuts{0};
    const std::vector<TToken> tokens = Tokens(text);
    for (const TToken& token : tokens)
        if (token.Clear && token.At != Unplaced && token.At + token.Size < text.size())
            cuts.push_back(token.At + token.Size);
    // The final cut is the text's end. A page end that is already the last tag is not cut again,
    // so it does not produce an empty last piece.
    cuts.push_back(text.size());
    std::vector<TUnit> units;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        size_t begin = cuts[i], end = cuts[i + 1];
        const size_t pieceAt = begin, pieceEnd = end;
        while (begin < end && IsBlank(text[begin]))
            ++begin;
        while (end > begin && IsBlank(text[end - 1]))
            --end;
        if (begin < end) units.push_back({begin, end - begin, pieceAt, pieceEnd});
    }
    return units;
}

// Open minus close counts of each paired tag, and the lowest it reached on the way.
struct TBalance
{
    // Both maps are keyed by the opening tag's code. Lowest starts at 0 through the map's default,
    // so a close before any open shows as a negative minimum.
    std::map<int32_t, int> Net, Lowest;
    // Names of unrecognised tags, so a translation can keep an unknown tag the original already
    // had.
    std::set<std::string> Unknown;
};

TBalance BalanceOf(const std::vector<TToken>& tokens)
{
    TBalance balance;
    for (const TToken& token : tokens) {
        if (token.Code == tcUnknown) balance.Unknown.insert(token.Name);
        // Paired tags come as open, close rows: tcA, tcEndA, ... up to tcEndDiv, and tcWait, tcEndWait.
        const bool paired =
            (token.Code >= tcA && token.Code <= tcEndDiv) || token.Code == tcWait || token.Code == tcEndWait;
        if (!paired) continue;
        // Within tcA..tcEndDiv, an even distance from tcA is an open and an odd one is a close. A
        // close is counted under the key code-1, its opening tag. For example, the token sequence
        // <A>, </A>, </A> gives Net -1 and Lowest -1.
        const bool open = token.Code == tcWait || (token.Code != tcEndWait && (token.Code - tcA) % 2 == 0);
        const int32_t key = open ? token.Code : token.Code - 1;
        int& net = balance.Net[key];
        net += open ? 1 : -1;
        balance.Lowest[key] = std::min(balance.Lowest[key], net);
    }
    return balance;
}

// Why the translation's markup is refused, or "" when it is as sound as the original's.
std::string MarkupProblem(std::string_view original, std::string_view translation)
{
    // Compares a translation's markup with the original's. Any unknown tag the original lacked is
    // refused. For each paired tag, the net count must be unchanged and the running minimum must
    // not fall lower. So "</A>x<A>" against "<A>x</A>" is refused: the net is 0 in both, but the
    // lowest is -1 against 0.
    const std::vector<TToken> was = Tokens(original), now = Tokens(translation);
    const TBalance before = BalanceOf(was), after = BalanceOf(now);
    for (const TToken& token : now)
        if (token.Code == tcUnknown && !before.Unknown.count(token.Name))
            return "unknown tag " + Cp932ToUtf8(token.Name);
    std::set<int32_t> keys;
    for (const auto& [key, net] : before.Net)
        keys.insert(key);
    for (const auto& [key, net] : after.Net)
        keys.insert(key);
    // The keys are the union of both texts' paired tags, so a pair dropped from or added to the
    // translation is also caught.
    for (const int32_t key : keys) {
        auto at = [](const std::map<int32_t, int>& map, int32_t k) {
            auto it = map.find(k);
            return it == map.end() ? 0 : it->second;
        };
        std::string name;
        // The reported name comes from an opening tag in the translation, then from one in the
        // original, and otherwise a generic phrase.
        for (const TToken& token : now)
            if (token.Code == key) name = token.Name;
        for (const TToken& token : was)
            if (name.empty() && token.Code == key) name = token.Name;
        if (name.empty()) name = "a paired tag";
        if (at(after.Net, key) != at(before.Net, key) || at(after.Lowest, key) < at(before.Lowest, key))
            return "unbalanced " + Cp932ToUtf8(name) + " (opened and closed otherwise than in the original)";
    }
    return {};
}

// --- the places of texts ------------------------------------------------------------------------

// What a text is shown in.
struct TWindow
{
    // Taken from the keyword of the command that creates the component. WindowComment and Check
    // print it.
    std::string Kind; // "message", "button", ...
    std::string Name; // PR_NAME (UTF-8)
    // -1 means the size is not a constant. Check then counts the page under windows of unknown
    // size instead of laying it out.
    int32_t Width = -1, Height = -1;
    std::string Font; // CP932
    int32_t FontSize = 16, LineSpace = 0;
    // Defaults to true. It changes only when the property is a non-string constant, and then
    // follows whether that constant is nonzero.
    bool Cells = true; // PR_FONTCHANGEABLED: characters in cells of the font's size
};

using TWindows = std::map<std::string, TWindow>; // by PR_NAME (CP932)

// Every property falls back to a default when it is missing or not a constant. The defaults are
// size -1, font size 16, line spacing 0 and an empty font name, which leaves the font to the
// layout's default.
TWindow WindowOf(const TCommand& command)
{
    TWindow window;
    window.Kind = command.Def().Keyword;
    window.Name = Cp932ToUtf8(StrOf(command.Prop(PR_NAME)).value_or(""));
    window.Width = IntOf(command.Prop(PR_WIDTH)).value_or(-1);
    window.Height = IntOf(command.Prop(PR_HEIGHT)).value_or(-1);
    window.Font = StrOf(command.Prop(PR_FONTNAME)).value_or("");
    window.FontSize = IntOf(command.Prop(PR_FONTHEIGHT)).value_or(16);
    window.LineSpace = IntOf(command.Prop(PR_LINESPACE)).value_or(0);
    if (const TExpr* cells = command.Prop(PR_FONTCHANGEABLED)) {
        const TCustomParam* value = ConstantOf(*cells);
        if (value && value->GetVarType() != ptStr) window.Cells = value->GetInt() != 0;
    }
    return window;
}

// One place a text lives, handed to the visitor with the text. Context is the key that ties a PO
// entry to this place, so it must come out the same on every walk of an unchanged title.
struct TSite
{
    std::string Context; // UTF-8
    std::string Member;  // CP932
    // The index of the command within its page. It stays -1 for project fields and table cells,
    // and Extract then uses the context as the reference instead.
    int Command = -1;
    uint32_t Line = 0;
    bool Markup = false;      // tags are checked
    bool MessagePage = false; // one page of a text command: laid out by check
    bool TableCell = false;   // a cell of a table file: no tabs
    // Points into the walker's windows map. It is valid only during the visit call.
    const TWindow* Window = nullptr;
};

// Calls `visit` for every text of the title in a fixed order; `visit` may change the text (CP932),
// and the pages and project it changed are stored back into the title.
using TVisit = std::function<void(const TSite&, std::string& text)>;

// Visits every text of a title in a fixed order and stores changed pages and project settings back
// into the title's members. The title is held by reference and must outlive the walker.
class TTextWalker
{
  public:
    explicit TTextWalker(TTitle& title, std::vector<std::string> tables = {})
        : title_(title), tables_(std::move(tables))
    {
    }

    // The order is fixed: project fields, then pages in member-name order, then the tables in the
    // order given. Pages must be loaded before FindWindows, since windows are found in the loaded
    // pages.
    void Walk(const TVisit& visit)
    {
        LoadPages();
        FindWindows();
        WalkProject(visit);
        // A page is saved back only when one of its texts changed. Untouched pages keep their
        // original bytes.
        for (auto& [name, page] : pages_)
            if (WalkPage(name, *page, visit)) {
                const std::vector<uint8_t> bytes = page->SaveToBytes();
                title_.Members[name] = bytes;
            }
        for (const std::string& table : tables_) {
            std::string cp932;
            if (!TryUtf8ToCp932(table, cp932)) Fail("--tables " + table + ": no Shift-JIS form");
            // Table names are given in UTF-8 with '/' and are matched against members without
            // regard to case. A name that matches no member fails the whole run.
            std::replace(cp932.begin(), cp932.end(), '/', '\\');
            auto it = std::find_if(title_.Members.begin(), title_.Members.end(),
                                   [&](const auto& member) { return SameText(member.first, cp932); });
            if (it == title_.Members.end()) Fail("--tables " + table + ": not a member of the title");
            WalkTable(it->first, it->second, visit);
        }
    }

  private:
    TTitle& title_;
    std::vector<std::string> tables_;
    std::map<std::string, std::unique_ptr<TPage>> pages_;
    // Keyed by the CP932 component name, filled once per walk from every page before any text is
    // visited.
    TWindows windows_;

    void LoadPages()
    {
        pages_.clear();
        for (const auto& [name, bytes] : title_.Members) {
            // Every page is parsed before any text is visited. A page that fails to parse stops
            // the whole run through Fail.
            if (!IsPageName(name)) continue;
            auto page = std::make_unique<TPage>();
            try {
                page->LoadFromBytes(name, bytes);
            } catch (const ERukoError& e) {
                Fail(DisplayName(name) + ": " + Cp932ToUtf8(e.what()));
            }
            // A page the reader cannot give back byte for byte (one newer than this player reads)
            // would be changed by a rewrite: it is copied as it is.
            if (page->SaveToBytes() != bytes) {
                // This is only a warning: the page stays as stored in the title, and none of its
                // texts are offered to the visitor.
                std::fprintf(
                    stderr,
                    "rukotool translate: %s: the page does not read back as stored; its texts are left out\n",
                    DisplayName(name).c_str());
                continue;
            }
            // Only pages that round-trip are kept. They alone are walked, searched for windows and
            // rewritten.
            pages_.emplace(name, std::move(page));
        }
    }

    // Each component-creating command whose name is a constant string defines a window. When a
    // name occurs more than once, the first one met in page-name and command order wins.
    void FindWindows()
    {
        for (const auto& [name, page] : pages_)
            for (int i = 0; i < page->Commands.Count(); ++i) {
                const TCommand& command = page->Commands[i];
                if (!command.Def().CreatesComponent) continue;
                const std::optional<std::string> id = StrOf(command.Prop(PR_NAME));
                if (id && !windows_.count(*id)) windows_.emplace(*id, WindowOf(command));
            }
    }

    void WalkProject(const TVisit& visit)
    {
        // The project member is parsed from a copy of its bytes. The stored bytes are replaced
        // only if a field changed, so an unchanged title keeps its project bytes exactly.
        std::vector<uint8_t>& bytes = title_.Members[ProjectMember];
        TProjectSetting setting;
        TKwBigMemoryStream in{std::vector<uint8_t>(bytes)};
        try {
            setting.LoadFromStream(in, ProjectMember);
        } catch (const ERukoError& e) {
            Fail(std::string(ProjectMember) + ": " + Cp932ToUtf8(e.what()));
        }
        bool changed = false;
        auto field = [&](const char* key, std::string& text) {
            // Empty fields are not offered, so no PO entry is made for them.
            if (text.empty()) return;
            TSite site;
            site.Context = std::string(ProjectMember) + ":" + key;
            site.Member = ProjectMember;
            const std::string before = text;
            visit(site, text);
            changed |= text != before;
        };
        field("Title", setting.Title);
        field("DiskPrompt", setting.DiskPrompt);
        field("ExitPrompt", setting.ExitPrompt);
        if (changed) bytes = setting.SaveToBytes();
    }

    // The shown constants at `places` of one program, each a site named context, context:2, ...
    static bool VisitConstants(TRukoParser& program, const std::vector<TConstantPlace>& places, TSite site,
                               const TVisit& visit)
    {
        // Numbering follows the place index, not the count of texts visited. A skipped empty
        // constant still uses up its number. For example, with three places and an empty second
        // one, the contexts are ctx and ctx:3.
        bool changed = false;
        const std::string context = site.Context;
        for (size_t k = 0; k < places.size(); ++k) {
            TCustomParam& operand = *program.Steps[places[k].Step].Operands[places[k].Operand];
            std::string text = operand.GetStr();
            if (text.empty()) continue;
            site.Context = k == 0 ? context : context + ":" + std::to_string(k + 1);
            const std::string before = text;
            visit(site, text);
            // The operand is rewritten only when the text really changed, which keeps the page's
            // bytes identical when nothing was translated.
            if (text != before) {
                operand.SetStr(text);
                changed = true;
            }
        }
        return changed;
    }

    // A command can give several sites: its own PR_TEXT, a SetProp value, a save caption, function
    // texts in each expression field, and message pages. The site is reused between them, so
    // Window and Markup are set again in each branch.
    bool WalkPage(const std::string& name, TPage& page, const TVisit& visit)
    {
        bool changed = false;
        const std::string display = DisplayName(name);
        for (int i = 0; i < page.Commands.Count(); ++i) {
            TCommand& command = page.Commands[i];
            const TCommandDef& def = command.Def();
            TSite site;
            site.Member = name;
            site.Command = i;
            site.Line = command.Line;
            const std::string at = display + ":" + std::to_string(i);
            if (def.CreatesComponent) {
                // A component's window is the one registered under its own name, so its PR_TEXT is
                // described with its own size and font.
                const auto it = windows_.find(StrOf(command.Prop(PR_NAME)).value_or(std::string(1, '\0')));
                site.Window = it != windows_.end() ? &it->second : nullptr;
                // A glyph-picture caption's text picks cells of its picture: no words to translate.
                TExpr* text = command.GetCode() == ccCGCaption ? nullptr : command.Prop(PR_TEXT);
                if (text && !text->IsEmpty()) {
                    site.Context = at + ":PR_TEXT";
                    site.Markup = true;
                    changed |= VisitConstants(text->Program(), ShownConstants(text->Program()), site, visit);
                }
            }
            // A SetProp command counts only when its property is the constant PR_TEXT. Its window
            // is looked up by the object name, when that is a constant string.
            if (command.GetCode() == ccSetProp &&
                IntOf(&command.ExprAt(TComFields<ccSetProp>::Property)) == PR_TEXT) {
                const auto it =
                    windows_.find(StrOf(&command.ExprAt(TComFields<ccSetProp>::Object)).value_or(""));
                site.Window = it != windows_.end() ? &it->second : nullptr;
                site.Context = at + ":value";
                site.Markup = true;
                TRukoParser& program = command.ExprAt(TComFields<ccSetProp>::Value).Program();
                changed |= VisitConstants(program, ShownConstants(program), site, visit);
            }
            // A save caption has no window and is not checked for markup.
            if (command.GetCode() == ccGameSave) {
                site.Window = nullptr;
                site.Context = at + ":caption";
                site.Markup = false;
                TRukoParser& program = command.ExprAt(TComFields<ccGameSave>::Caption).Program();
                changed |= VisitConstants(program, ShownConstants(program), site, visit);
            }
            // SetProp(object, PR_TEXT, text) and Alert(text) inside any expression of the command.
            for (size_t f = 0; f < def.Fields.size(); ++f) {
                // Skips fields that are not expressions, and expression fields the command does
                // not have.
                if (def.Fields[f].Kind != TFieldKind::Expr || !command.Fields[f].Present) continue;
                TRukoParser& program = command.Fields[f].Expr.Program();
                const std::vector<TConstantPlace> places = FunctionTexts(program);
                if (places.empty()) continue;
                site.Window = nullptr;
                site.Context = at + ":" + def.Fields[f].Name;
                site.Markup = true;
                changed |= VisitConstants(program, places, site, visit);
            }
            // Only text-insertion commands carry message pages. WalkText offers each page as its
            // own site.
            if (command.GetCode() == ccTextIns) changed |= WalkText(command, at, site, visit);
        }
        return changed;
    }

    // A table file: a header line of "NAME TYPE [LENGTH]" cells, then a record a line; the cells
    // of string fields are texts, written with \\n, \\" and \\\\ for line ends, quotes and
    // backslashes. A lead byte pairs only with a valid trail byte, as the table reader pairs them.
    static size_t CellCharLength(std::string_view text, size_t pos)
    {
        // A lead byte takes the next byte as its pair only if that byte falls in the trail ranges.
        // So a trail byte of 0x5C, the backslash value, stays inside its character and is never
        // read as an escape.
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (!IsLeadByte(lead) || pos + 1 >= text.size()) return 1;
        const auto trail = static_cast<unsigned char>(text[pos + 1]);
        return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
    }

    static std::string UnescapeCell(std::string_view cell)
    {
        std::string out;
        for (size_t pos = 0; pos < cell.size();) {
            const size_t n = CellCharLength(cell, pos);
            if (n == 1 && cell[pos] == '\\' && pos + 1 < cell.size() &&
                (cell[pos + 1] == 'n' || cell[pos + 1] == '"' || cell[pos + 1] == '\\')) {
                out += cell[pos + 1] == 'n' ? std::string("\r\n") : std::string(1, cell[pos + 1]);
                pos += 2;
            } else {
                out.append(cell.substr(pos, n));
                pos += n;
            }
        }
        return out;
    }

    // The reverse of UnescapeCell. For example, the text a"b followed by CR LF becomes a\"b\n. A
    // lone CR or LF is copied as it is.
    static std::string EscapeCell(std::string_view text)
    {
        std::string out;
        for (size_t pos = 0; pos < text.size();) {
            const size_t n = CellCharLength(text, pos);
            if (n == 1 && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
                out += "\\n";
                pos += 2;
                continue;
            }
            if (n == 1 && (text[pos] == '\\' || text[pos] == '"')) out += '\\';
            out.append(text.substr(pos, n));
            pos += n;
        }
        return out;
    }

    // Rewrites only the string cells whose text changed. Every other byte of the line, including
    // the line ends of each line, is copied as it was.
    void WalkTable(const std::string& name, std::vector<uint8_t>& bytes, const TVisit& visit)
    {
        // The file is handled as raw CP932 bytes. No conversion is applied, so a table with other
        // bytes passes through unchanged unless a cell is translated.
        const std::string text(bytes.begin(), bytes.end());
        const std::string display = DisplayName(name);
        std::vector<std::pair<std::string, bool>> fields; // name, holds text
        std::string rebuilt;
        size_t pos = 0;
        // Stays -1 until the first line has been read as the header. After that it counts the
        // records, starting at 0.
        int32_t record = -1;
        while (pos < text.size()) {
            size_t end = text.find_first_of("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string_view line(text.data() + pos, end - pos);
            // next skips a single CR or LF, and both bytes of a CR LF pair, so the line end is
            // copied back exactly as it was found.
            size_t next = end < text.size() ? end + 1 : end;
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++next;
            std::vector<std::pair<size_t, size_t>> cells; // start, size in the line
            // Cells are separated by tabs only. A two-byte character is stepped over whole, so a
            // trail byte is never taken for a tab.
            for (size_t start = 0, at = 0;;) {
                if (at >= line.size() || line[at] == '\t') {
                    cells.push_back({start, at - start});
                    if (at >= line.size()) break;
                    start = ++at;
                } else {
                    at += CellCharLength(line, at);
                }
            }
            std::string out(line);
            if (record < 0) {
                for (const auto& [start, size] : cells) {
                    // A header cell is "NAME TYPE ...". A type starting with int, float or bool
                    // marks a number field. Any other type, or a cell without a blank, marks a
                    // text field whose cells are offered.
                    const std::string_view cell = TrimText(line.substr(start, size));
                    const size_t blank = cell.find(' ');
                    const std::string_view type = blank == std::string_view::npos
                                                      ? std::string_view()
                                                      : TrimText(cell.substr(blank + 1)).substr(0, 6);
                    const bool number = type.substr(0, 3) == "int" || type.substr(0, 5) == "float" ||
                                        type.substr(0, 4) == "bool";
                    fields.push_back({Cp932ToUtf8(cell.substr(0, blank)), !number});
                }
                // The first line is always taken as the header, even when it is empty.
                record = 0;
            } else if (!line.empty()) {
                out.clear();
                size_t copied = 0;
                for (size_t c = 0; c < cells.size() && c < fields.size(); ++c) {
                    // Number fields and empty cells are skipped. So are cells beyond the header's
                    // field count.
                    if (!fields[c].second || cells[c].second == 0) continue;
                    const std::string_view raw = line.substr(cells[c].first, cells[c].second);
                    std::string value = UnescapeCell(raw);
                    TSite site;
                    site.Member = name;
                    site.TableCell = true;
                    site.Context = display + ":" + std::to_string(record) + ":" + fields[c].first;
                    const std::string before = value;
                    visit(site, value);
                    out.append(line.substr(copied, cells[c].first - copied));
                    // An unchanged value keeps its raw bytes, so the escapes the author wrote are
                    // never rewritten.
                    out += value == before ? std::string(raw) : EscapeCell(value);
                    copied = cells[c].first + cells[c].second;
                }
                out.append(line.substr(copied));
                ++record;
            }
            rebuilt += out;
            rebuilt.append(text, end, next - end);
            pos = next;
        }
        if (rebuilt != text) bytes.assign(rebuilt.begin(), rebuilt.end());
    }

    // The page's text is rebuilt from the untouched bytes between units plus each visited unit.
    // Blanks and page-end spacing between pages therefore stay as in the original.
    bool WalkText(TCommand& command, const std::string& at, TSite site, const TVisit& visit)
    {
        const auto it = windows_.find(StrOf(&command.ExprAt(TComFields<ccTextIns>::Target)).value_or(""));
        site.Window = it != windows_.end() ? &it->second : nullptr;
        site.Markup = true;
        site.MessagePage = true;
        // Works on the stored string itself, so moving rebuilt into it changes the page that Walk
        // saves.
        std::string& text = command.Fields[TComFields<ccTextIns>::Text].Str;
        const std::vector<TUnit> units = SplitPages(text);
        std::string rebuilt;
        size_t copied = 0;
        for (size_t k = 0; k < units.size(); ++k) {
            const TUnit& unit = units[k];
            std::string words = text.substr(unit.At, unit.Size);
            // Message pages are numbered from 1 within the command, so a context reads like
            // page:12:text:2.
            site.Context = at + ":text:" + std::to_string(k + 1);
            visit(site, words);
            rebuilt.append(text, copied, unit.At - copied);
            rebuilt += words;
            copied = unit.At + unit.Size;
        }
        rebuilt.append(text, copied, std::string::npos);
        if (rebuilt == text) return false;
        text = std::move(rebuilt);
        return true;
    }
};

// PO text ↔ title text: UTF-8 with "\n" line ends in the file, CP932 with "\r\n" in the title.
std::string ToPo(const std::string& cp932)
{
    // Returns an empty string when the text cannot convert. Extract treats that as a text to leave
    // out. Only CR before LF is removed; a lone CR is kept.
    std::string utf8;
    if (!TryCp932ToUtf8(cp932, utf8)) return {};
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i)
        if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) out += utf8[i];
    return out;
}

// Every LF becomes CR LF before conversion, the reverse of ToPo. It returns false when the text
// has characters CP932 cannot hold.
bool FromPo(const std::string& utf8, std::string& cp932)
{
    std::string lines;
    for (const char c : utf8) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return TryUtf8ToCp932(lines, cp932);
}

// Describes the window for a translator's comment, for example message "box" 640x120, font default
// 16. The size is omitted when unknown, and the font is given only for kinds that show text in a
// font.
std::string WindowComment(const TSite& site)
{
    if (!site.Window) return {};
    const TWindow& w = *site.Window;
    std::string comment = w.Kind + " \"" + w.Name + "\"";
    if (w.Width >= 0 && w.Height >= 0)
        comment += " " + std::to_string(w.Width) + "x" + std::to_string(w.Height);
    if (w.Kind == "message" || w.Kind == "button" || w.Kind == "caption" || w.Kind == "menu") {
        comment += ", font " + (w.Font.empty() ? std::string("default") : Cp932ToUtf8(w.Font)) + " " +
                   std::to_string(w.FontSize);
    }
    return comment;
}

// A path ending in a separator has an empty file name, so the folder's own name is used instead.
// For example, games/demo/ gives demo.
std::string TitleLabel(const std::string& path)
{
    std::string label = fs::path(path).filename().string();
    if (label.empty()) label = fs::path(path).parent_path().filename().string();
    return label;
}

// "--tables a.tsv,b.tsv": the table members whose string fields are texts.
void AddTables(const std::string& list, std::vector<std::string>& tables)
{
    // Empty names between commas are dropped.
    for (const std::string& name : SplitText(list, ','))
        if (!name.empty()) tables.push_back(name);
}

// --- extract ------------------------------------------------------------------------------------

int Extract(const std::vector<std::string>& args)
{
    std::string titlePath, out;
    std::vector<std::string> tables;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o")
            out = OptionValue(args, i);
        else if (args[i] == "--tables")
            AddTables(OptionValue(args, i), tables);
        else if (!args[i].empty() && args[i][0] == '-')
            throw EUsage{"unknown option '" + args[i] + "'"};
        else if (titlePath.empty())
            titlePath = args[i];
        else
            throw EUsage{"one TITLE only"};
    }
    // Both the title and -o are required, and a second positional argument is refused.
    if (titlePath.empty() || out.empty()) throw EUsage{"expected TITLE -o TITLE.pot"};
    TTitle title = ReadTitle(titlePath);
    std::vector<TPoEntry> entries;
    TTextWalker(title, tables).Walk([&](const TSite& site, std::string& text) {
        TPoEntry entry;
        // Every entry carries the site context as msgctxt. apply and check look the translation up
        // by it, so two sites with the same words stay separate entries.
        entry.HasContext = true;
        entry.Context = site.Context;
        entry.Id = ToPo(text);
        // An empty id here can only mean the text did not convert from CP932, since the walker
        // never offers an empty text.
        if (entry.Id.empty()) {
            std::fprintf(stderr, "rukotool translate: %s: not Shift-JIS text; left out\n",
                         site.Context.c_str());
            return;
        }
        // A page site is referenced as page:command. Project fields and table cells use their
        // context instead.
        entry.References.push_back(
            site.Command >= 0 ? DisplayName(site.Member) + ":" + std::to_string(site.Command) : site.Context);
        if (const std::string window = WindowComment(site); !window.empty()) entry.Comments.push_back(window);
        if (site.Line > 0) entry.Comments.push_back("source line " + std::to_string(site.Line));
        entries.push_back(std::move(entry));
    });
    const std::string po =
        WritePo(entries, {"Project-Id-Version: " + TitleLabel(titlePath), "MIME-Version: 1.0",
                          "Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: 8bit",
                          "X-Generator: rukotool translate"});
    // The template is written atomically. It is not written at all if any earlier step failed.
    if (!WriteHostFileAtomic(out, po)) Fail(out + ": cannot write");
    std::fprintf(stderr, "rukotool translate: %zu texts in %s\n", entries.size(), out.c_str());
    return 0;
}

// --- reading a translation ----------------------------------------------------------------------

struct TTranslation
{
    std::string Path;
    // Keyed by msgctxt. Entries without a context, such as the header, are not stored.
    std::map<std::string, TPoEntry> Entries; // by context
    // Counts lookups that found an entry, including stale ones. A count of zero means the PO
    // belongs to some other title.
    size_t Matched = 0;
};

TTranslation ReadTranslation(const std::string& path)
{
    std::string text;
    if (!ReadHostFile(path, text)) Fail(path + ": cannot read");
    std::vector<TPoEntry> entries;
    std::string error;
    if (!ReadPo(text, entries, error)) Fail(path + ": " + error);
    TTranslation translation;
    translation.Path = path;
    for (TPoEntry& entry : entries) {
        if (!entry.HasContext) continue;
        const std::string context = entry.Context;
        // Two entries with the same context would make the lookup ambiguous, so the whole file is
        // refused.
        if (!translation.Entries.emplace(context, std::move(entry)).second)
            Fail(path + ": two entries for " + context);
    }
    return translation;
}

// The translation of one text in CP932, or none (untranslated, fuzzy, stale or refused; problems
// are added to `problems`).
std::optional<std::string> Translated(TTranslation& translation, const TSite& site,
                                      const std::string& original, std::vector<std::string>& refusals,
                                      std::vector<std::string>& unwritable, std::vector<std::string>& stale)
{
    // Returns none in several cases: no entry, a stale one, an untranslated one, one CP932 cannot
    // hold, or one refused. Only stale entries and failures are added to the problem lists. A
    // missing or untranslated entry just leaves the text as it is.
    const auto it = translation.Entries.find(site.Context);
    if (it == translation.Entries.end()) return std::nullopt;
    ++translation.Matched;
    const TPoEntry& entry = it->second;
    const std::string where = translation.Path + ":" + std::to_string(entry.Line) + ": " + site.Context;
    const std::string id = ToPo(original);
    // A msgid that no longer equals the current text means the original changed since extraction.
    // The old translation is not applied.
    if (entry.Id != id) {
        stale.push_back(where + ": the original is no longer \"" + entry.Id + "\"; kept");
        return std::nullopt;
    }
    // A fuzzy entry, an empty msgstr, or a msgstr equal to the msgid counts as untranslated.
    if (entry.Fuzzy || entry.Str.empty() || entry.Str == entry.Id) return std::nullopt;
    std::string cp932;
    if (!FromPo(entry.Str, cp932)) {
        unwritable.push_back(where + ": \"" + entry.Str + "\" has characters Shift-JIS (CP932) cannot hold");
        return std::nullopt;
    }
    // A tab would split a table cell into two, so it is refused there. Escapes cover only line
    // ends, quotes and backslashes.
    if (site.TableCell && cp932.find('\t') != std::string::npos) {
        refusals.push_back(where + ": a table cell cannot hold a tab: \"" + entry.Str + "\"");
        return std::nullopt;
    }
    // Markup is compared against the current original, so every site marked for markup keeps
    // balanced paired tags.
    if (site.Markup) {
        if (const std::string why = MarkupProblem(original, cp932); !why.empty()) {
            refusals.push_back(where + ": " + why + ": \"" + entry.Str + "\"");
            return std::nullopt;
        }
    }
    return cp932;
}

void Report(const std::vector<std::string>& lines, const char* what)
{
    for (const std::string& line : lines)
        std::fprintf(stderr, "rukotool translate: %s: %s\n", what, line.c_str());
}

// --- apply --------------------------------------------------------------------------------------

// game.ini (CP932) with the aliases added to [Font] as Alias1, Alias2, ... after those it has.
std::string WithFontAliases(std::string ini, const std::vector<std::string>& aliases)
{
    // Numbering continues after the last consecutive AliasN= already present. For example, with
    // Alias1= and Alias2= present, the new ones start at Alias3. The search covers the whole file,
    // not only the [Font] section.
    int number = 1;
    while (ini.find("Alias" + std::to_string(number) + "=") != std::string::npos)
        ++number;
    std::string lines;
    for (const std::string& alias : aliases) {
        std::string cp932;
        if (!TryUtf8ToCp932(alias, cp932)) Fail("--font-alias " + alias + ": no Shift-JIS form");
        lines += "Alias" + std::to_string(number++) + "=" + cp932 + "\r\n";
    }
    // New lines go right after the first [Font] header, ahead of any keys already there. When
    // there is no section, one is appended at the end.
    const size_t section = ini.find("[Font]");
    if (section == std::string::npos) {
        if (!ini.empty() && ini.back() != '\n') ini += "\r\n";
        return ini + "[Font]\r\n" + lines;
    }
    size_t after = ini.find('\n', section);
    // A [Font] header on the last line without a line end first gets a CR LF, so the aliases start
    // on a line of their own.
    if (after == std::string::npos) {
        ini += "\r\n";
        after = ini.size() - 1;
    }
    ini.insert(after + 1, lines);
    return ini;
}

// The player reads game.ini beside the title: in a folder title, a member; beside an archive.
void AddFontAliases(TTitle& title, const std::string& out, const std::vector<std::string>& aliases)
{
    if (aliases.empty()) return;
    // For an archive, game.ini goes in the folder of out, where the player reads it. The ini file
    // there is read and updated, or created when missing.
    if (title.Archive) {
        const std::string path = (fs::path(out).parent_path() / "game.ini").string();
        std::string ini;
        if (HostFileExists(path) && !ReadHostFile(path, ini)) Fail(path + ": cannot read");
        if (!WriteHostFileAtomic(path, WithFontAliases(ini, aliases))) Fail(path + ": cannot write");
        return;
    }
    std::string ini;
    // Finds a game.ini member whatever its case and removes it, so that exactly one member named
    // game.ini holds the updated text.
    for (const auto& [name, bytes] : title.Members)
        if (SameText(name, "game.ini")) {
            ini.assign(bytes.begin(), bytes.end());
            title.Members.erase(name);
            break;
        }
    ini = WithFontAliases(ini, aliases);
    title.Members["game.ini"].assign(ini.begin(), ini.end());
}

int Apply(const std::vector<std::string>& args)
{
    std::vector<std::string> positional, aliases, tables;
    std::string out;
    bool keep = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            out = OptionValue(args, i);
        } else if (args[i] == "--tables") {
            AddTables(OptionValue(args, i), tables);
        } else if (args[i] == "--font-alias") {
            const std::string& alias = OptionValue(args, i);
            const size_t eq = alias.find('=');
            // An alias needs a non-empty name and face on either side of the first '='.
            if (eq == 0 || eq == std::string::npos || eq + 1 == alias.size())
                throw EUsage{"--font-alias expects ASKED=FACE, not '" + alias + "'"};
            aliases.push_back(alias);
        } else if (args[i] == "--keep-unwritable") {
            keep = true;
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw EUsage{"unknown option '" + args[i] + "'"};
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2 || out.empty()) throw EUsage{"expected TITLE LANG.po -o OUT"};
    const std::string& titlePath = positional[0];
    const std::string& poPath = positional[1];
    std::error_code ec;
    // Writing over the title being read would destroy it, so the same path is refused before
    // anything is read.
    if (fs::weakly_canonical(titlePath, ec) == fs::weakly_canonical(out, ec))
        Fail(out + ": the translated title needs a place of its own, not the original's; nothing written");
    TTitle title = ReadTitle(titlePath);
    TTranslation translation = ReadTranslation(poPath);
    std::vector<std::string> refusals, unwritable, stale;
    size_t changed = 0;
    // Each text with an accepted translation is replaced in place. The walker then saves the
    // changed pages and project into the title.
    TTextWalker(title, tables).Walk([&](const TSite& site, std::string& text) {
        if (std::optional<std::string> now =
                Translated(translation, site, text, refusals, unwritable, stale)) {
            text = *now;
            ++changed;
        }
    });
    Report(stale, "warning");
    // A PO with entries of which none matched is refused before anything is written.
    if (!translation.Entries.empty() && translation.Matched == 0)
        Fail(poPath + ": no entry's context is a text of " + titlePath +
             " (a translation of another title?); nothing written");
    Report(refusals, "malformed markup");
    Report(unwritable, keep ? "kept the original" : "refused");
    // Any markup refusal stops the run. Unwritable texts stop it unless --keep-unwritable was
    // given, in which case they keep the original. In either case nothing is written, so no
    // half-translated title is left behind.
    if (!refusals.empty() || (!unwritable.empty() && !keep)) {
        std::fprintf(stderr, "rukotool translate: %zu refused translation(s); nothing written%s\n",
                     refusals.size() + (keep ? 0 : unwritable.size()),
                     unwritable.empty() || keep ? "" : " (--keep-unwritable keeps those texts original)");
        return 1;
    }
    // A folder at out is replaced only when it is empty or already holds a title, so some other
    // folder is never removed.
    if (!title.Archive && HostFolderExists(out) && !fs::is_empty(out) &&
        !HostFileExists((fs::path(out) / ProjectMember).string()))
        Fail(out + ": a folder that holds something other than a title; nothing written");
    // Removing the old output first means members dropped from the title do not linger from an
    // earlier run.
    if (!title.Archive && HostFolderExists(out)) fs::remove_all(out);
    // A folder title gets game.ini as a member before it is written. An archive has its game.ini
    // written beside it once the archive exists.
    if (!title.Archive) AddFontAliases(title, out, aliases);
    WriteTitle(title, out);
    if (title.Archive) AddFontAliases(title, out, aliases);
    std::fprintf(stderr, "rukotool translate: %zu texts translated into %s\n", changed, out.c_str());
    return 0;
}

// --- check --------------------------------------------------------------------------------------

struct TLaidOut
{
    size_t Pages = 0;
    // Counts the page-ending tags inside the words. Check subtracts the original's count so that
    // pages a translation asks for are allowed.
    size_t Breaks = 0; // page ends written inside the text
    // Set when the layout raised an error, or when a row's bottom lies below the window's height.
    bool PastWindow = false;
    std::vector<std::vector<std::string>> Rows; // of each page, UTF-8
};

// A row's characters as shown: "*" for a picture, nothing for a line break.
std::string RowText(const TWdRow& row)
{
    // Pictures show as "*" and line breaks add nothing. A row that CP932 cannot convert shows as
    // "?".
    std::string text;
    for (const TWdGlyph* g : row.Children)
        text += g->GetKind() == gkImg ? std::string("*") : g->IsLineBreak() ? std::string() : g->GetText();
    std::string utf8;
    return TryCp932ToUtf8(text, utf8) ? utf8 : std::string("?");
}

// Lays out one message page in a window's font, size and width, and reports the page count, the
// rows and whether anything spills past the window.
TLaidOut LayOut(const TWindow& window, const std::string& cp932)
{
    // The page's own closing break would start an empty page: the words alone are laid out.
    std::string words = cp932;
    const std::vector<TToken> tokens = Tokens(words);
    // Only a trailing page-end tag placed in the text is cut. Without the cut it would add an
    // empty page to every count.
    if (!tokens.empty() && tokens.back().Clear && tokens.back().At != Unplaced &&
        tokens.back().At + tokens.back().Size == words.size())
        words.erase(tokens.back().At);
    TLaidOut result;
    // Synthesised page ends count as breaks, as do those left inside the words. The cut trailing
    // one is not counted, because its position is no longer inside the words.
    for (const TToken& token : tokens)
        if (token.Clear && (token.At == Unplaced || token.At < words.size())) ++result.Breaks;
    TKwWord word;
    word.DefaultFont = window.Font;
    word.DefaultSize = window.FontSize;
    word.LineSpacing = window.LineSpace;
    word.FontChangeable = window.Cells;
    // An unknown size is clamped to 0. Without a positive height the text is laid out without
    // paging.
    word.Width = std::max(window.Width, 0);
    word.PageHeight = std::max(window.Height, 0);
    word.Paging = window.Height > 0;
    // A text the layout cannot take is reported as past the window instead of stopping the check.
    // The layout still runs on whatever was set.
    try {
        word.SetText(SplitLines(words));
    } catch (const ERukoError&) {
        result.PastWindow = true;
    }
    // Glyphs are evaluated over the whole range before Layout builds the pages.
    word.EvaluateRange(0, word.GetGlyphCount() - 1, false);
    TWdPageList pages;
    word.Layout(pages);
    result.Pages = pages.size();
    for (const auto& page : pages) {
        std::vector<std::string>& rows = result.Rows.emplace_back();
        for (const std::unique_ptr<TWdRow>& row : page->Rows) {
            rows.push_back(RowText(*row));
            // A row counts as past the window only when paging is on and its bottom, Y plus
            // height, exceeds the window's height.
            if (window.Height > 0 && row->Y + row->Height > window.Height) result.PastWindow = true;
        }
    }
    return result;
}

// The faces a translated title asks for through game.ini [Font] Alias keys, as the player reads
// them (CP932 ASKED=FACE).
std::vector<std::pair<std::string, std::string>> TitleFontAliases(const TTitle& title)
{
    // Any game.ini member is read whatever its case. Every line starting with Alias, in any case
    // and in any section, is taken. Its value after the first '=' is split at the next '=' into
    // asked and face. For example, Alias1=Old=New gives Old and New.
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const auto& [name, bytes] : title.Members) {
        if (!SameText(name, "game.ini")) continue;
        for (const std::string& line : SplitLines(std::string(bytes.begin(), bytes.end()))) {
            if (!SameText(std::string_view(line).substr(0, 5), "Alias")) continue;
            const size_t key = line.find('=');
            if (key == std::string::npos) continue;
            const std::string alias = line.substr(key + 1);
            const size_t eq = alias.find('=');
            if (eq != 0 && eq != std::string::npos && eq + 1 < alias.size())
                aliases.emplace_back(alias.substr(0, eq), alias.substr(eq + 1));
        }
    }
    return aliases;
}

int Check(const std::vector<std::string>& args)
{
    std::vector<std::string> positional, tables;
    std::vector<std::pair<std::string, std::string>> aliases;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--font-alias") {
            const std::string& alias = OptionValue(args, i);
            const size_t eq = alias.find('=');
            std::string asked, face;
            // Both sides must be non-empty and convertible to CP932, since the font lookup works
            // in CP932.
            if (eq == 0 || eq == std::string::npos || eq + 1 == alias.size() ||
                !TryUtf8ToCp932(alias.substr(0, eq), asked) || !TryUtf8ToCp932(alias.substr(eq + 1), face))
                throw EUsage{"--font-alias expects ASKED=FACE, not '" + alias + "'"};
            aliases.emplace_back(asked, face);
        } else if (!arg.empty() && arg[0] == '-') {
            throw EUsage{"unknown option '" + arg + "'"};
        } else {
            positional.push_back(arg);
        }
    }
    // The PO is optional; without it, the original texts alone are checked.
    if (positional.empty() || positional.size() > 2) throw EUsage{"expected TITLE [LANG.po]"};
    TTitle title = ReadTitle(positional[0]);
    TFontScope fonts;
    // The title's own aliases are added first and the command line's after them.
    std::vector<std::pair<std::string, std::string>> all = TitleFontAliases(title);
    all.insert(all.end(), aliases.begin(), aliases.end());
    // A face that is not installed only gives a warning, and the check goes on with the fonts it
    // has.
    for (const auto& [asked, face] : all)
        if (!fonts.Glyphs().AddAlias(asked, face))
            std::fprintf(stderr, "rukotool translate: font alias %s=%s: no installed face %s\n",
                         Cp932ToUtf8(asked).c_str(), Cp932ToUtf8(face).c_str(), Cp932ToUtf8(face).c_str());
    std::optional<TTranslation> translation;
    if (positional.size() == 2) translation = ReadTranslation(positional[1]);
    size_t checked = 0, overflows = 0, unknown = 0;
    std::vector<std::string> refusals, unwritable, stale;
    // Tables are not walked, because only message pages are laid out.
    TTextWalker(title).Walk([&](const TSite& site, std::string& text) {
        if (!site.MessagePage) return;
        // A page in a window without a positive constant width and height cannot be laid out. It
        // is counted and reported at the end.
        if (!site.Window || site.Window->Width <= 0 || site.Window->Height <= 0) {
            ++unknown;
            return;
        }
        // Without a translation, or without an accepted one, the original is laid out against
        // itself, so only its own overflow is reported.
        std::string shown = text;
        if (translation)
            if (std::optional<std::string> now =
                    Translated(*translation, site, text, refusals, unwritable, stale))
                shown = *now;
        ++checked;
        const TLaidOut before = LayOut(*site.Window, text);
        // A translation equal to the original reuses the first layout rather than laying it out
        // again.
        const TLaidOut after = shown == text ? before : LayOut(*site.Window, shown);
        // Page ends a translation adds are pages it asks for, not an overflow.
        const size_t added = after.Breaks > before.Breaks ? after.Breaks - before.Breaks : 0;
        // The translation may take as many pages as the original, at least one, plus one for each
        // page end it adds. For example, an original of 1 page with one added <CLEAR> allows 2
        // pages. Anything past the window always counts as an overflow.
        if (after.Pages <= std::max<size_t>(before.Pages, 1) + added && !after.PastWindow) return;
        ++overflows;
        // Findings go to standard output and the progress summary to standard error, so the list
        // can be redirected on its own.
        std::printf("%s: %zu page(s) in %s \"%s\" %dx%d (the original: %zu)\n", site.Context.c_str(),
                    after.Pages, site.Window->Kind.c_str(), site.Window->Name.c_str(), site.Window->Width,
                    site.Window->Height, before.Pages);
        std::printf("  original:    %s\n", ToPo(text).c_str());
        if (shown != text) std::printf("  translation: %s\n", ToPo(shown).c_str());
        for (size_t p = 0; p < after.Rows.size(); ++p)
            for (const std::string& row : after.Rows[p])
                std::printf("  %zu| %s\n", p + 1, row.c_str());
    });
    Report(stale, "warning");
    Report(refusals, "malformed markup");
    Report(unwritable, "not Shift-JIS");
    // As in apply, a PO none of whose contexts match this title fails the check.
    if (translation && !translation->Entries.empty() && translation->Matched == 0)
        Fail(positional[1] + ": no entry's context is a text of " + positional[0] +
             " (a translation of another title?)");
    // When some windows had an unknown size, the line end is left off so that the count of them
    // follows on the same line.
    std::fprintf(stderr, "rukotool translate: %zu message page(s) checked, %zu overflow%s", checked,
                 overflows, unknown ? "" : "\n");
    if (unknown) std::fprintf(stderr, ", %zu in windows of unknown size\n", unknown);
    // Overflows and markup refusals make the exit status 1. Stale and unwritable entries are
    // reported but do not.
    return overflows || !refusals.empty() ? 1 : 0;
}

// --- pseudo -------------------------------------------------------------------------------------

// A pseudo-translation: every text marked, so that a run shows which texts came from the PO and
// a check shows which windows have room for longer words. The mark closes before a page's own
// closing break, so it stays on the page it opened on.
int Pseudo(const std::vector<std::string>& args)
{
    // The prefix and suffix default to a pair of brackets and can be replaced by options.
    std::string in, out, prefix = "【", suffix = "】";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o")
            out = OptionValue(args, i);
        else if (args[i] == "--prefix")
            prefix = OptionValue(args, i);
        else if (args[i] == "--suffix")
            suffix = OptionValue(args, i);
        else if (!args[i].empty() && args[i][0] == '-')
            throw EUsage{"unknown option '" + args[i] + "'"};
        else if (in.empty())
            in = args[i];
        else
            throw EUsage{"one TITLE.pot only"};
    }
    if (in.empty() || out.empty()) throw EUsage{"expected TITLE.pot -o LANG.po"};
    std::string text, error;
    if (!ReadHostFile(in, text)) Fail(in + ": cannot read");
    std::vector<TPoEntry> entries;
    if (!ReadPo(text, entries, error)) Fail(in + ": " + error);
    for (TPoEntry& entry : entries) {
        std::string cp932;
        size_t end = entry.Id.size();
        // The mark is placed before a trailing page-end tag. Its position is measured in the CP932
        // text and mapped back to a UTF-8 offset through ToPo. For example, an id Hi<CLEAR> gives
        // the msgstr 【Hi】<CLEAR>. An id that cannot convert is marked whole.
        if (FromPo(entry.Id, cp932)) {
            const std::vector<TToken> tokens = Tokens(cp932);
            if (!tokens.empty() && tokens.back().Clear && tokens.back().At != Unplaced &&
                tokens.back().At + tokens.back().Size == cp932.size())
                end = ToPo(cp932.substr(0, tokens.back().At)).size();
        }
        entry.Str = prefix + entry.Id.substr(0, end) + suffix + entry.Id.substr(end);
        // Clearing the fuzzy flag makes apply and check use every pseudo entry, since Translated
        // skips fuzzy ones.
        entry.Fuzzy = false;
    }
    if (!WriteHostFileAtomic(out,
                             WritePo(entries, {"MIME-Version: 1.0", "Content-Type: text/plain; charset=UTF-8",
                                               "Content-Transfer-Encoding: 8bit"})))
        Fail(out + ": cannot write");
    return 0;
}

// --- the command --------------------------------------------------------------------------------

int Translate(const std::vector<std::string>& args)
{
    // The first argument picks the subcommand, and the rest of the arguments go to it. The pseudo
    // subcommand is dispatched here too.
    if (args.empty()) throw EUsage{"expected extract, apply or check"};
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "extract") return Extract(rest);
    if (args[0] == "apply") return Apply(rest);
    if (args[0] == "check") return Check(rest);
    if (args[0] == "pseudo") return Pseudo(rest);
    throw EUsage{"unknown translate command '" + args[0] + "'"};
}

// Registers the translate command with its usage line and summary, so the tool's command table can
// dispatch to Translate.
const TToolCommandRegistrar translateCommand(
    {"translate",
     "translate extract TITLE -o TITLE.pot [--tables T.tsv,...] | apply TITLE LANG.po -o OUT [--tables "
     "T.tsv,...] "
     "[--font-alias ASKED=FACE]... "
     "[--keep-unwritable] | check TITLE [LANG.po] [--font-alias ASKED=FACE]... | pseudo TITLE.pot -o LANG.po "
     "[--prefix P] [--suffix S]",
     "the texts of a built title out to a PO template, translations back in, and the message pages "
     "that no longer fit their windows",
     Translate});

} // namespace

} // namespace ruko::tool
