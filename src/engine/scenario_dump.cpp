// Pages back to source text, and expression programs back to expression text.
#include "base/numtext.h"
#include "base/text.h"
#include "engine/propnames.h"
#include "engine/scenario.h"
#include "engine/scenariotext.h"
#include "engine/scriptnames.h"
#include "io/fields.h"
#include "params/functable.h"
#include "params/rukoparser.h"

#include <cstdio>
#include <map>
#include <optional>

namespace ruko {

namespace {

struct TNode
{
    std::string Text;
    int Level = 0; // 0: atom; 1..8: the operator level that binds it
};

// Maps a binary opcode to its source symbol and a precedence level, where lower binds tighter
// (ocMul is 1, ocPlus is 2, so "a * b" needs no parentheses inside "+"). Returns -1 for any other
// opcode and leaves symbol untouched.
int OpLevel(uint8_t op, const char*& symbol)
{
    switch (op) {
    case ocMul:
        symbol = "*";
        return 1;
    case ocDiv:
        symbol = "/";
        return 1;
    case ocMod:
        symbol = "%";
        return 1;
    case ocPlus:
        symbol = "+";
        return 2;
    case ocMinus:
        symbol = "-";
        return 2;
    case ocShiftL:
        symbol = "<<";
        return 3;
    case ocShiftR:
        symbol = ">>";
        return 3;
    case ocEqual:
        symbol = "==";
        return 4;
    case ocEBig:
        symbol = ">=";
        return 4;
    case ocESmall:
        symbol = "<=";
        return 4;
    case ocBig:
        symbol = ">";
        return 4;
    case ocSmall:
        symbol = "<";
        return 4;
    case ocNEqual:
        symbol = "<>";
        return 4;
    case ocComboStr:
        symbol = "++";
        return 5;
    case ocAnd:
        symbol = "&";
        return 6;
    case ocXor:
        symbol = "^";
        return 7;
    case ocOr:
        symbol = "|";
        return 8;
    default:
        return -1;
    }
}

// A real written so that it reads back as the same value and stays one token (no exponent sign).
std::optional<std::string> RealText(Extended value)
{
    // Tries precisions from 1 upwards and keeps the first text that parses back to exactly the
    // same value, so the result is the shortest fixed-point form that round-trips. "%Lf" never
    // writes an exponent. If no precision up to 21 round-trips, nullopt makes the caller fall
    // back.
    for (int precision = 1; precision <= 21; ++precision) {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "%.*Lf", precision, value);
        std::string text = buffer;
        Extended back = 0;
        if (!TryStrToFloat(text, back) || back != value) continue;
        // Drops trailing zeros but keeps at least one digit after the point, so "2.50" becomes
        // "2.5" while "3.0" stays "3.0" and still reads as a real rather than an integer.
        while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.')
            text.pop_back();
        return text;
    }
    return std::nullopt;
}

// Literal text of a string constant, in the expression compiler's escapes.
std::optional<std::string> StringLiteral(const std::string& value)
{
    std::string out = "\"";
    for (size_t pos = 0; pos < value.size();) {
        // A two-byte character is copied whole, so its trail byte is never tested as a quote,
        // backslash or line break.
        const size_t len = CharLength(value, pos);
        if (len == 2) {
            out.append(value, pos, 2);
            pos += 2;
            continue;
        }
        const char c = value[pos];
        if (c == '\r' && pos + 1 < value.size() && value[pos + 1] == '\n') {
            out += "\\n";
            pos += 2;
            continue;
        }
        // Only a CR LF pair has an escape; a lone CR or LF cannot be written, and nullopt makes
        // the whole expression fall back to hex.
        if (c == '\r' || c == '\n') return std::nullopt;
        if (c == '"' || c == '\\') out += '\\';
        out += c;
        ++pos;
    }
    return out + "\"";
}

// A variable name may be printed bare only if it is non-empty, is not TRUE or FALSE, has no
// single-byte operator, bracket, space, quote or control character, and would not read back as a
// number; "12" or "1.5" are refused.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name == "TRUE" || name == "FALSE") return false;
    static const std::string_view special = "+-*/%|&^=[](),<> \t\"{}:";
    // Steps by character so that trail bytes of two-byte characters are not matched against the
    // special set.
    for (size_t pos = 0; pos < name.size(); pos += CharLength(name, pos))
        if (CharLength(name, pos) == 1 && (special.find(name[pos]) != std::string_view::npos ||
                                           static_cast<unsigned char>(name[pos]) < 0x20))
            return false;
    int32_t i;
    Extended x;
    return !TryStrToInt(name, i) && !TryStrToFloat(name, x);
}

// With `names`, property ids given to GetProp and SetProp print as their PR_ names.
std::optional<std::string> Decompile(const TRukoParser& program, bool names)
{
    // temps holds the text built for each temporary target, so later steps can inline it. result
    // is set by the step that writes "____arg" or a plain variable.
    std::map<std::string, TNode> temps;
    std::optional<std::string> result;
    // Turns one parameter into a node. Constants become level-0 literals. Names starting with
    // "____" are replaced by the node stored when that temporary was assigned, giving nullopt if
    // it has not been assigned yet. Other variable names print as they stand, and an empty name
    // gives empty text.
    auto operand = [&](const TCustomParam& p) -> std::optional<TNode> {
        switch (p.GetVarType()) {
        case ptInt:
            return TNode{IntToStr(p.GetInt()), 0};
        case ptFloat:
            if (auto text = RealText(p.GetFloat())) return TNode{*text, 0};
            return std::nullopt;
        case ptFlag:
            return TNode{p.GetFlag() ? "TRUE" : "FALSE", 0};
        case ptStr:
            if (auto text = StringLiteral(p.GetStr())) return TNode{*text, 0};
            return std::nullopt;
        default: {
            // Non-constant parameters must be TParamVar references; anything else cannot be
            // written as text.
            const auto* ref = dynamic_cast<const TParamVar*>(&p);
            if (!ref) return std::nullopt;
            if (ref->Name.starts_with("____")) {
                auto it = temps.find(ref->Name);
                if (it == temps.end()) return std::nullopt;
                return it->second;
            }
            if (ref->Name.empty()) return TNode{"", 0};
            if (!IsPlainName(ref->Name)) return std::nullopt;
            return TNode{ref->Name, 0};
        }
        }
    };
    // Joins operands from index `from` onward with ", "; returns false as soon as one cannot be
    // rendered.
    auto list = [&](const TOpeData& step, size_t from, std::string& out) {
        for (size_t i = from; i < step.Operands.size(); ++i) {
            std::optional<TNode> n = operand(*step.Operands[i]);
            if (!n) return false;
            out += (i > from ? ", " : "") + n->Text;
        }
        return true;
    };
    // Steps are read in order and each temporary's text is substituted into later steps, so the
    // step list is folded back into one expression tree.
    for (size_t s = 0; s < program.Steps.size(); ++s) {
        const TOpeData& step = program.Steps[s];
        // Once a step has produced the final result, any further step means the program is not a
        // single expression.
        if (result) return std::nullopt; // something after the final step
        // "____arg" is excluded here because assigning it yields the final result rather than a
        // reusable temporary.
        const bool temp = step.Target.starts_with("____") && step.Target != "____arg";
        TNode node;
        // A move: into "____arg" it gives the bare expression, into a named variable "name =
        // expr", and into a temporary it just aliases the operand's node with its level.
        if (step.Op == ocTo) {
            if (step.Operands.size() != 1) return std::nullopt;
            std::optional<TNode> a = operand(*step.Operands[0]);
            if (!a) return std::nullopt;
            if (step.Target == "____arg") {
                result = a->Text;
                continue;
            }
            if (!temp) {
                if (!IsPlainName(step.Target)) return std::nullopt;
                result = step.Target + " = " + a->Text;
                continue;
            }
            node = *a;
        } else if (step.Op == ocDimTo) {
            // Indexing needs an atomic name followed by at least one subscript, and prints as a[1,
            // 2].
            if (step.Operands.size() < 2 || !temp) return std::nullopt;
            std::optional<TNode> name = operand(*step.Operands[0]);
            std::string subs;
            if (!name || name->Level != 0 || !list(step, 1, subs)) return std::nullopt;
            node = {name->Text + "[" + subs + "]", 0};
        } else if (step.Op == ocFunc) {
            // Only built-in function indices can be printed; a call is an atom (level 0), so it
            // never needs parentheses.
            if (!temp || step.FuncIndex >= BuiltinFunctionCount) return std::nullopt;
            std::string args;
            if (!list(step, 0, args)) return std::nullopt;
            // With `names`, an integer property id in the second argument prints as its
            // PropertyNames entry. If the id is out of range or the first operand fails, the
            // numeric argument list built above is kept.
            if (names && (step.FuncIndex == fnGetProp || step.FuncIndex == fnSetProp) &&
                step.Operands.size() >= 2 && step.Operands[1]->GetVarType() == ptInt) {
                const int32_t id = step.Operands[1]->GetInt();
                std::optional<TNode> first = operand(*step.Operands[0]);
                if (first && id >= 0 && id < PropertyCount) {
                    args = first->Text + ", " + PropertyNames[id];
                    std::string rest;
                    if (step.Operands.size() > 2 && list(step, 2, rest)) args += ", " + rest;
                }
            }
            node = {std::string(BuiltinFunctions[step.FuncIndex].Name) + "(" + args + ")", 0};
        } else {
            const char* symbol = nullptr;
            const int level = OpLevel(step.Op, symbol);
            // Any opcode unknown to OpLevel, any arity other than two, or a non-temporary target
            // makes the program untranslatable.
            if (level < 0 || step.Operands.size() != 2 || !temp) return std::nullopt;
            std::optional<TNode> a = operand(*step.Operands[0]);
            std::optional<TNode> b = operand(*step.Operands[1]);
            if (!a || !b) return std::nullopt;
            // The left operand is parenthesized only when it binds more loosely; the right one
            // also when it binds equally. So (x + y) - z prints as "x + y - z", while x - (y - z)
            // keeps its parentheses.
            auto wrap = [](const TNode& n, bool need) { return need ? "(" + n.Text + ")" : n.Text; };
            // Integer 0 minus an atom prints as a unary minus, so 0 - x becomes "-x". The
            // round-trip check in ExpressionText rejects this text if it does not compile back to
            // the same bytes.
            if (step.Op == ocMinus && step.Operands[0]->GetVarType() == ptInt && a->Text == "0" &&
                b->Level == 0)
                node = {"-" + b->Text, 0};
            else
                node = {wrap(*a, a->Level > level) + " " + symbol + " " + wrap(*b, b->Level >= level), level};
        }
        // A reused temporary name is overwritten, so later steps see its latest value.
        temps[step.Target] = node;
    }
    // Stays nullopt when no step wrote "____arg" or a plain variable.
    return result;
}

// Text that compiles back to exactly `bytes` and survives the trip through UTF-8.
bool RoundTrips(const std::string& text, const std::vector<uint8_t>& bytes)
{
    // The text must survive CP932 to UTF-8 and back, because pages are written as UTF-8, and must
    // recompile to identical bytes. Any exception from the compiler counts as a failed round trip.
    std::string utf8, back;
    if (!TryCp932ToUtf8(text, utf8) || !TryUtf8ToCp932(utf8, back) || back != text) return false;
    try {
        return CompileScriptExpression(text) == bytes;
    } catch (...) {
        return false;
    }
}

// Decides whether a string value can be written unquoted. Empty text, surrounding whitespace, and
// a leading '"', '#' or '[' are refused.
bool IsBareSafe(const std::string& text)
{
    if (text.empty() || text != Trim(text) || text.front() == '"' || text.front() == '#' ||
        text.front() == '[')
        return false;
    // The compiler finds the separators after a value at bracket depth 0, so an unbalanced
    // bracket would swallow the rest of the line (a page "}a" in "jump }a:#1").
    int depth = 0;
    // Bracket depth counts only single-byte characters, so trail bytes never change it.
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (CharLength(text, pos) == 1) {
            if (c == '[' || c == '{') ++depth;
            if (c == ']' || c == '}') --depth;
        }
        // Refuses separators, control bytes and the listed single bytes. IsLeadByte here catches a
        // lead byte that CharLength did not pair with a trail byte.
        if (CharLength(text, pos) == 1 &&
            (c < 0x20 || c == ',' || c == ':' || c == '(' || c == ')' || c == '\\' || c == '"' || c == '>' ||
             c == '<' || c == 0x7F || c == 0x80 || c == 0xA0 || c >= 0xFD || IsLeadByte(c)))
            return false;
    }
    if (depth != 0) return false;
    std::string utf8, back;
    if (!TryCp932ToUtf8(text, utf8) || !TryUtf8ToCp932(utf8, back) || back != text) return false;
    // A top-level word "if" is refused, since CommandText writes conditions after " if", and so is
    // any "//".
    return FindTopLevelWord(text, "if") == std::string::npos && text.find("//") == std::string::npos;
}

// Declared ahead because StrText uses it before its definition.
std::string QuoteExact(const std::string& value);

// Strings print bare when IsBareSafe allows it and quoted otherwise.
std::string StrText(const std::string& value)
{
    return IsBareSafe(value) ? value : QuoteExact(value);
}

// Starts from Quote's output and rewrites each two-byte character that does not survive a UTF-8
// round trip as \x escapes of both bytes, lowercase hex, high nibble first. A failing pair with
// bytes 0x8A 0x5C prints as "\x8a\x5c". Single bytes are copied as Quote produced them.
std::string QuoteExact(const std::string& value)
{
    // Characters whose Unicode form maps back to another code are written as bytes.
    std::string out;
    std::string q = Quote(value);
    for (size_t pos = 0; pos < q.size();) {
        const size_t len = CharLength(q, pos);
        if (len == 2) {
            std::string ch = q.substr(pos, 2), utf8, back;
            if (!TryCp932ToUtf8(ch, utf8) || !TryUtf8ToCp932(utf8, back) || back != ch) {
                static const char digits[] = "0123456789abcdef";
                for (unsigned char b : ch) {
                    out += "\\x";
                    out += digits[b >> 4];
                    out += digits[b & 15];
                }
            } else {
                out += ch;
            }
        } else {
            out += q[pos];
        }
        pos += len;
    }
    return out;
}

// Deeper indents are written as an "[indent N]" marker with no leading spaces, instead of two
// spaces per level.
constexpr uint32_t MaxSpelledIndent = 40;

// Renders one page as source text. Run fills computed_ before any CommandText call reads it by
// command position, and out_ accumulates CP932 text that is converted to UTF-8 once at the end.
class TDumper
{
  public:
    // findPage is held by reference, so the function object must outlive the dumper; DumpPage
    // keeps it alive for the single Run call.
    TDumper(const TPage& page, const std::function<const TPage*(const std::string&)>& findPage, bool names)
        : page_(page), findPage_(findPage), names_(names)
    {
    }
    std::string Run();

  private:
    // lineNo_ is the source line the next emitted line will have, starting at 1; Run compares it
    // with each command's stored line.
    void Emit(const std::string& line)
    {
        out_ += line;
        out_ += "\n";
        ++lineNo_;
    }
    std::string RefText(const TCommand& c, const std::string& file, int32_t index) const;
    std::string CommandText(const TCommand& c, int position, std::vector<std::string>& textBlock);
    std::vector<int32_t> LoopTargets() const;

    const TPage& page_;
    const std::function<const TPage*(const std::string&)>& findPage_;
    bool names_;
    std::string out_;
    int lineNo_ = 1;
    std::vector<int32_t> computed_;
};

// On its own page (with a non-empty name) a reference has no page part. If the target index holds
// a label whose name looks up to this same index, it prints as "page:label"; a duplicate label
// name falls back to the number. Otherwise index 0 with a page part prints as just the page ("b"),
// and anything else as "page:#index" (":#5" on the own page).
std::string TDumper::RefText(const TCommand&, const std::string& file, int32_t index) const
{
    const bool own = file == page_.Name;
    // Without a findPage callback, references to other pages are never resolved, so they always
    // print numerically.
    const TPage* target = own ? &page_ : (findPage_ ? findPage_(file) : nullptr);
    std::string pageText = own && !file.empty() ? std::string() : StrText(file);
    if (const TCommand* c = target ? target->Commands.At(index) : nullptr)
        if (c->GetCode() == ccLabel &&
            target->Commands.FindLabel(c->StrAt(TComFields<ccLabel>::Name)) == index)
            return pageText + ":" + StrText(c->StrAt(TComFields<ccLabel>::Name));
    if (index == 0 && !pageText.empty()) return pageText;
    return pageText + ":#" + std::to_string(index);
}

// Indices the compiler would compute for while/loop/break/continue, -1 where it computes none.
std::vector<int32_t> TDumper::LoopTargets() const
{
    const int n = page_.Commands.Count();
    // Entries never paired with a loop keep INT32_MIN.
    std::vector<int32_t> targets(static_cast<size_t>(n), INT32_MIN);
    struct TOpen
    {
        int While;
        uint32_t Indent;
        std::vector<int> Jumps;
    };
    // Stack of open whiles. A loop end closes the innermost one only when its indent matches;
    // otherwise it is ignored.
    std::vector<TOpen> open;
    for (int i = 0; i < n; ++i) {
        const TCommand& c = page_.Commands[i];
        if (c.GetCode() == ccWhile) {
            open.push_back({i, c.Indent, {}});
        } else if (c.GetCode() == ccWhileLoop && !open.empty() && open.back().Indent == c.Indent) {
            // With a while at 2 and its loop end at 6: the while gets 7, the loop end gets 2, a
            // break at 4 gets 7 and a continue at 5 gets 6.
            targets[static_cast<size_t>(open.back().While)] = i + 1;
            targets[static_cast<size_t>(i)] = open.back().While;
            for (int j : open.back().Jumps)
                targets[static_cast<size_t>(j)] = page_.Commands[j].GetCode() == ccBreak ? i + 1 : i;
            open.pop_back();
        } else if ((c.GetCode() == ccBreak || c.GetCode() == ccContinue) && !open.empty()) {
            open.back().Jumps.push_back(i);
        }
    }
    return targets;
}

// Builds one command's line: the keyword, then ", "-joined positional parts, then " -> result",
// then " if condition", then the tail (explicit loop index, text marker). Heredoc lines go into
// textBlock for the caller to emit after the command.
std::string TDumper::CommandText(const TCommand& c, int position, std::vector<std::string>& textBlock)
{
    const TCommandDef& def = c.Def();
    std::string text = def.Keyword;
    // Skips empty parts so no doubled spaces appear.
    auto add = [&](const std::string& part) {
        if (!part.empty()) text += " " + part;
    };
    switch (c.GetCode()) {
    case ccLabel:
    case ccComment:
        add(StrText(c.StrAt(0)));
        return text;
    case ccCalc:
    case ccIf:
    case ccElseif:
    case ccWhileInit:
        add(ExpressionText(c.ExprAt(0), names_));
        return text;
    case ccVarNew: {
        using F = TComFields<ccVarNew>;
        // Besides IsBareSafe, a name with a space or '=' is quoted, since an initial value is
        // written after "= ".
        const std::string& stored = c.StrAt(F::Name);
        std::string name = IsBareSafe(stored) && stored.find(' ') == std::string::npos &&
                                   stored.find('=') == std::string::npos
                               ? stored
                               : QuoteExact(stored);
        add(TypeWord(c.NumAt(F::Type)));
        // Placement 0 is not written.
        if (c.NumAt(F::Placement) != 0) add(PlacementWord(c.NumAt(F::Placement)));
        add(name);
        if (!c.ExprAt(F::Initial).IsEmpty()) add("= " + ExpressionText(c.ExprAt(F::Initial), names_));
        return text;
    }
    default:
        break;
    }
    std::vector<std::string> positional;
    std::string tail, resultPart;
    std::string condition;
    bool hasCondition = false;
    for (size_t f = 0; f < def.Fields.size(); ++f) {
        const TFieldDef& fd = def.Fields[f];
        const TField& field = c.Fields[f];
        if (!field.Present) continue;
        switch (fd.Role) {
        case TFieldRole::Condition:
            hasCondition = true;
            condition = ExpressionText(field.Expr, names_);
            // For commands other than wait, a condition compiling the same as TRUE counts as
            // absent. For wait, only an empty condition does. A present but empty condition
            // elsewhere prints a bare " if".
            if (c.GetCode() != ccWait && field.Expr.Bytes() == CompileExpression("TRUE"))
                hasCondition = false;
            if (c.GetCode() == ccWait && field.Expr.IsEmpty()) hasCondition = false;
            continue;
        case TFieldRole::PageRef: {
            int32_t index = 0;
            // The page index comes from the following field when present; that field is then
            // skipped by the PageIndex case.
            if (f + 1 < def.Fields.size() && c.Fields[f + 1].Present) index = c.Fields[f + 1].Num;
            positional.push_back(RefText(c, field.Str, index));
            continue;
        }
        case TFieldRole::PageIndex:
            continue;
        case TFieldRole::LoopIndex:
            // The loop index is written only when it differs from what LoopTargets computes, as "
            // => #N".
            if (field.Num != computed_[static_cast<size_t>(position)])
                tail += " => #" + std::to_string(field.Num);
            continue;
        case TFieldRole::ResultVar:
            if (!field.Str.empty()) resultPart = " -> " + StrText(field.Str);
            continue;
        case TFieldRole::CallArgs: {
            std::string args;
            for (size_t i = 0; i < field.List.size(); ++i)
                args += (i ? ", " : "") + ExpressionText(field.List[i], names_);
            if (!field.List.empty()) {
                // A single argument with empty text is written as "{#00000000}" so the one-item
                // list is kept. The arguments attach to the last positional part, which must
                // already exist.
                if (field.List.size() == 1 && args.empty()) args = "{#00000000}";
                positional.back() += "(" + args + ")";
            }
            continue;
        }
        case TFieldRole::Flag:
            // A flag of 1 prints the field name, 0 an empty placeholder, and any other value "#N".
            positional.push_back(field.Num == 1   ? std::string(fd.Name)
                                 : field.Num == 0 ? std::string()
                                                  : "#" + std::to_string(field.Num));
            continue;
        case TFieldRole::Value:
            break;
        }
        switch (fd.Kind) {
        case TFieldKind::Expr:
            // Component-creating commands write named "name: value" parts and omit empty ones.
            // Others write every part in position so that later parts keep their place.
            if (def.CreatesComponent) {
                if (!field.Expr.IsEmpty())
                    positional.push_back(std::string(fd.Name) + ": " + ExpressionText(field.Expr, names_));
            } else {
                positional.push_back(ExpressionText(field.Expr, names_));
            }
            break;
        case TFieldKind::Str:
            positional.push_back(field.Str.empty() ? std::string("\"\"") : StrText(field.Str));
            break;
        case TFieldKind::Index:
        case TFieldKind::Byte:
            positional.push_back("#" + std::to_string(field.Num));
            break;
        case TFieldKind::ExprList: {
            std::string items;
            for (size_t i = 0; i < field.List.size(); ++i) {
                std::string item = ExpressionText(field.List[i], names_);
                if (field.List.size() == 1 && item.empty()) item = "{#00000000}";
                items += (i ? ", " : "") + item;
            }
            if (def.CreatesComponent) {
                if (!field.List.empty()) positional.push_back(std::string(fd.Name) + ": [" + items + "]");
            } else {
                positional.push_back("[" + items + "]");
            }
            break;
        }
        case TFieldKind::Text: {
            const std::string& body = field.Str;
            bool heredoc = true;
            std::vector<std::string> lines;
            size_t from = 0;
            // Splits the body on CR LF. A heredoc is used only if no line holds a stray CR or LF,
            // no line trims to ">>>" (the terminator), and every line survives UTF-8. Otherwise
            // the whole body is quoted after "<<".
            for (;;) {
                size_t crlf = body.find("\r\n", from);
                std::string line =
                    body.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from);
                std::string utf8, back;
                if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos ||
                    Trim(line) == ">>>" || !TryCp932ToUtf8(line, utf8) || !TryUtf8ToCp932(utf8, back) ||
                    back != line)
                    heredoc = false;
                lines.push_back(line);
                if (crlf == std::string::npos) break;
                from = crlf + 2;
            }
            // An empty body yields no lines, so the block holds only the terminator.
            if (body.empty()) lines.clear();
            if (heredoc) {
                textBlock = lines;
                textBlock.push_back(">>>");
                tail += " <<<";
            } else {
                tail += " << " + QuoteExact(body);
            }
            break;
        }
        case TFieldKind::Props:
            for (const TPropExpr& prop : c.Props)
                if (!prop.Expr.IsEmpty())
                    positional.push_back(std::string(PropertyNames[prop.Id]) + ": " +
                                         ExpressionText(prop.Expr, names_));
            break;
        }
    }
    // Trailing empty parts are dropped, for example flags at 0 at the end; empty parts in the
    // middle remain between commas.
    if (!def.CreatesComponent)
        while (!positional.empty() && positional.back().empty())
            positional.pop_back();
    std::string joined;
    for (size_t i = 0; i < positional.size(); ++i)
        joined += (i ? ", " : "") + positional[i];
    add(joined);
    text += resultPart;
    // The pieces combine as, for example, "keyword a, b -> r if cond => #7 <<<".
    if (hasCondition) text += " if" + (condition.empty() ? std::string() : " " + condition);
    return text + tail;
}

std::string TDumper::Run()
{
    // Must come before any CommandText call, which indexes computed_ by position.
    computed_ = LoopTargets();
    Emit("#version " + std::to_string(page_.Version));
    // Result type 1 and a mask count equal to CommandCodeCount are not written.
    if (page_.ResultType != 1) Emit("#result " + TypeWord(page_.ResultType));
    if (page_.MaskRecordCount != CommandCodeCount) Emit("#masks " + std::to_string(page_.MaskRecordCount));
    // Masks the commands' own properties do not explain are written out whole.
    TPage implied;
    for (int i = 0; i < page_.Commands.Count(); ++i) {
        const TCommand& c = page_.Commands[i];
        for (const TPropExpr& prop : c.Props)
            if (!prop.Expr.IsEmpty()) implied.SetMask(c.GetCode(), prop.Id, true);
    }
    for (int code = 0; code < page_.MaskRecordCount; ++code) {
        auto begin = page_.Masks.begin() + code * MaskRecordSize;
        if (!std::equal(begin, begin + MaskRecordSize, implied.Masks.begin() + code * MaskRecordSize))
            Emit("#maskhex " + std::to_string(code) + " " +
                 EncodeHex(std::vector<uint8_t>(begin, begin + MaskRecordSize)));
    }
    for (int i = 0; i < page_.Commands.Count(); ++i) {
        const TCommand& c = page_.Commands[i];
        std::vector<std::string> block;
        std::string body = CommandText(c, i, block);
        while (lineNo_ < static_cast<int>(c.Line) && static_cast<int>(c.Line) - lineNo_ < 200)
            Emit("");
        std::string markers;
        if (static_cast<int>(c.Line) != lineNo_) markers += "[line " + std::to_string(c.Line) + "] ";
        uint32_t indent = c.Indent;
        if (indent > MaxSpelledIndent) {
            markers += "[indent " + std::to_string(indent) + "] ";
            indent = 0;
        }
        if (c.Disabled) markers += "[off] ";
        // A command whose Continue is false is marked "[yield]".
        if (!c.Continue) markers += "[yield] ";
        // Indent is two spaces per level, with markers after the indent.
        Emit(std::string(indent * 2, ' ') + markers + body);
        // Heredoc lines are emitted unindented after their command and advance lineNo_.
        for (const std::string& line : block)
            Emit(line);
    }
    return Cp932ToUtf8(out_);
}

} // namespace

std::string ExpressionText(const TExpr& expr, bool names)
{
    if (expr.IsEmpty()) return std::string();
    const std::vector<uint8_t> bytes = expr.Bytes();
    if (std::optional<std::string> text = Decompile(expr.Program(), names);
        text && !text->empty() && RoundTrips(*text, bytes))
        return *text;
    return "{#" + EncodeHex(bytes) + "}";
}

std::string ProgramText(const TRukoParser& program)
{
    std::optional<std::string> text = Decompile(program, false);
    std::string utf8;
    return text && TryCp932ToUtf8(*text, utf8) ? utf8 : std::string();
}

// findPage may be empty, in which case only references to the page itself resolve labels.
std::string DumpPage(const TPage& page, const std::function<const TPage*(const std::string&)>& findPage,
                     bool names)
{
    return TDumper(page, findPage, names).Run();
}

} // namespace ruko
