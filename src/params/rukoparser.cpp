/*
 * Keeps a compiled expression as a list of steps (operator, target name, operands, and a builtin
 * function row for ocFunc), reads and writes that list, and runs it against a TParamCollection.
 * Running a step binds each reference operand to the variable its name finds, using a per-step
 * cache checked against the store's generation and scope, then finds or creates the target and
 * writes the operator's result into its value. Execute runs through a cached TRunForm unless that
 * form is already running, in which case it takes ExecutePlain. ExecutePlain runs the steps inside
 * a temporaries frame, stops at the first exception, keeps its message in LastError and takes
 * Result from "____arg" when the last step assigns it.
 */
#include "params/rukoparser.h"

#include "base/debugreport.h"

#include "base/error.h"
#include "base/numtext.h"
#include "base/text.h"
#include "io/fields.h"
#include "params/buildparser.h"
#include "params/functable.h"
#include "params/paramcollection.h"
#include "params/runform.h"
#include "params/steprules.h"

#include <cmath>

namespace ruko {

namespace {

using namespace steprules;

// Indexed by op code, so the entries must keep the enum's order and end at ocNEqual, the bound
// OpCodeName checks.
const char* const OpCodeNames[] = {
    "ocNone",  "ocTo",   "ocPlus",   "ocMinus",  "ocMul",    "ocDiv",      "ocMod",
    "ocOr",    "ocAnd",  "ocXor",    "ocDimTo",  "ocFunc",   "ocEqual",    "ocBig",
    "ocSmall", "ocEBig", "ocESmall", "ocShiftL", "ocShiftR", "ocComboStr", "ocNEqual",
};

TParamVar* AsReference(TCustomParam* value)
{
    // The static_cast relies on StorageKind: only reference objects answer ptVar.
    return value && value->StorageKind() == ptVar ? static_cast<TParamVar*>(value) : nullptr;
}

// Operand count a stored step must carry; -1 when any count is accepted.
int FixedOperandCount(uint8_t op)
{
    // ocDimTo and ocFunc are not fixed here: OperandsFit checks them on their own.
    switch (op) {
    case ocTo:
        return 1;
    case ocPlus:
    case ocMinus:
    case ocMul:
    case ocDiv:
    case ocMod:
    case ocOr:
    case ocAnd:
    case ocXor:
    case ocEqual:
    case ocBig:
    case ocSmall:
    case ocEBig:
    case ocESmall:
    case ocShiftL:
    case ocShiftR:
    case ocComboStr:
    case ocNEqual:
        return 2;
    default:
        return -1;
    }
}

std::unique_ptr<TCustomParam> ReadOperand(TKwBigStream& s)
{
    // Any kind byte other than the four constant kinds, ptVar included, reads as a reference name.
    uint8_t kind = ReadByte(s);
    switch (kind) {
    case ptInt: {
        auto value = std::make_unique<TParamInt>();
        value->Data[0] = ReadInt(s);
        return value;
    }
    case ptFloat: {
        auto value = std::make_unique<TParamFloat>();
        value->Data[0] = ReadExtended(s);
        return value;
    }
    case ptFlag: {
        auto value = std::make_unique<TParamFlag>();
        value->Data[0] = ReadByte(s) != 0;
        return value;
    }
    case ptStr: {
        auto value = std::make_unique<TParamStr>();
        value->Data[0] = ReadStr(s);
        return value;
    }
    default: {
        auto value = std::make_unique<TParamVar>();
        value->Name = ReadStr(s);
        return value;
    }
    }
}

void WriteOperand(TKwBigStream& s, const TCustomParam& operand)
{
    // A reference stays a reference even while bound: its forwarded kind would save a stale constant.
    if (auto* ref = dynamic_cast<const TParamVar*>(&operand)) {
        WriteByte(s, ptVar);
        WriteStr(s, ref->Name);
        return;
    }
    uint8_t kind = operand.GetVarType();
    switch (kind) {
    case ptInt:
        WriteByte(s, kind);
        WriteInt(s, operand.GetInt());
        break;
    case ptFloat:
        WriteByte(s, kind);
        WriteExtended(s, operand.GetFloat());
        break;
    case ptFlag:
        WriteByte(s, kind);
        WriteByte(s, operand.GetFlag() ? 1 : 0);
        break;
    case ptStr:
        WriteByte(s, kind);
        WriteStr(s, operand.GetStr());
        break;
    // A value of any other kind goes out as a reference with an empty name, which DumpOperand
    // shows as "<empty>".
    default:
        WriteByte(s, ptVar);
        WriteStr(s, std::string());
        break;
    }
}

void ValidateStep(const TOpeData& step)
{
    // Used by the loader so a damaged step fails as damaged input, where RunStep fails as a bad
    // step.
    if (!OperandsFit(step)) RaiseDamaged();
}

} // namespace

bool OperandsFit(const TOpeData& step)
{
    size_t count = step.Operands.size();
    int fixed = FixedOperandCount(step.Op);
    // Examples: ocPlus with three operands fails; ocDimTo needs the array and at least one
    // subscript, so one operand fails.
    if (fixed >= 0 && count != static_cast<size_t>(fixed)) return false;
    if (step.Op == ocDimTo && count < 2) return false;
    // A row outside the table and a constant property number GetProp does not know still load:
    // they stop their own expression when it runs, so a page holding one in a branch never taken
    // works as it did for its author.
    if (step.Op == ocFunc && step.FuncIndex < BuiltinFunctionCount) {
        // A negative MaxArgs means no upper limit; with MinArgs 1 and MaxArgs 2, three operands
        // fail.
        const TBuiltinFunction& function = BuiltinFunctions[step.FuncIndex];
        if (count < static_cast<size_t>(function.MinArgs) ||
            (function.MaxArgs >= 0 && count > static_cast<size_t>(function.MaxArgs)))
            return false;
    }
    return true;
}

namespace {

std::unique_ptr<TCustomParam> NewTemporary(TParamCollection& store, TOpeData& step)
{
    auto& ops = step.Operands;
    // TemporaryKind sees operand kinds and the second operand's integer only through these
    // callbacks, and reports a kind it cannot decide through RaiseBadStep.
    uint8_t kind = TemporaryKind(
        step.Op, step.FuncIndex, [&](size_t k) { return ops[k]->GetVarType(); },
        [&] { return ops.size() > 1 ? ops[1]->GetInt() : -1; }, [&] { RaiseBadStep(step); });
    // Only an element target of ocDimTo needs more than a fresh value of the kind.
    if (kind != ptVar || step.Op != ocDimTo) return CreateParamByType(kind);
    auto* array = AsReference(ops[0].get());
    // The array operand must be a reference; a constant there raises as a missing variable under
    // its text.
    if (!array) RaiseMissing(ops[0]->GetStr());
    std::vector<int32_t> subscripts;
    for (size_t i = 1; i < ops.size(); ++i)
        subscripts.push_back(ops[i]->GetInt());
    // Example: ops [A, 2, 3] build a reference named after the target and bound to element [2, 3]
    // of A.
    auto element = std::make_unique<TParamVar>();
    element->Name = step.Target;
    element->BindElement(store, array->Name, subscripts);
    return element;
}

void ApplyArithmetic(uint8_t op, TCustomParam& target, const TCustomParam& a, const TCustomParam& b)
{
    // The target's kind picks the arithmetic: a float target reads both operands as floats, and
    // every other kind, flag and string included, goes through the integer path.
    if (target.GetVarType() == ptFloat) {
        Extended x = a.GetFloat();
        Extended y = b.GetFloat();
        target.SetFloat(FloatArithmetic(op, x, y));
    } else {
        int32_t x = a.GetInt();
        int32_t y = b.GetInt();
        target.SetInt(IntArithmetic(op, x, y));
    }
}

// Find, remembered per step for names that are not temporaries.
TParamCollectionItem* FindCached(TParamCollection& store, const std::string& name, TLookupCache& cache)
{
    // Temporaries change from frame to frame, so they are never cached.
    if (IsTempName(name)) return store.Find(name);
    // A cached miss is never served, so a missing name is looked up again on every run.
    if (cache.Item && cache.Generation == store.Generation() && cache.Scope == store.CurrentScope)
        return cache.Item;
    TParamCollectionItem* item = store.Find(name);
    cache = {store.Generation(), store.CurrentScope, item};
    return item;
}

void RunStep(TParamCollection& store, TOpeData& step)
{
    // A step put together in memory without the operands its operator reads fails as a bad one
    // instead of reading past them (the loader refuses such steps).
    if (!OperandsFit(step)) RaiseBadStep(step);
    auto& ops = step.Operands;
    TOperandBindings bindings{ops};
    // One cache per operand plus a last one for the target; a change in operand count resets all
    // of them.
    if (step.Lookups.size() != ops.size() + 1) step.Lookups.assign(ops.size() + 1, TLookupCache());
    for (size_t k = 0; k < ops.size(); ++k) {
        auto* ref = AsReference(ops[k].get());
        if (!ref) continue;
        TParamCollectionItem* item = FindCached(store, ref->Name, step.Lookups[k]);
        if (!item) RaiseMissing(ref->Name);
        ref->Target = item->shared_from_this();
        auto* element = AsReference(item->Value.get());
        // When the found variable is itself a reference, its element Index carries over; otherwise
        // the operand reads element 0.
        ref->Index = element ? element->Index : 0;
    }

    // Checked after the operands are bound, so a missing variable reports before an unknown
    // function row.
    if (step.Op == ocFunc && step.FuncIndex >= BuiltinFunctionCount) RaiseBadStep(step);

    TParamCollectionItem* targetItem = FindCached(store, step.Target, step.Lookups.back());
    if (!targetItem && IsTempName(step.Target))
        targetItem = &store.AddTemporary(NewTemporary(store, step), step.Target);
    if (!targetItem) RaiseMissing(step.Target);
    // A function may free the very variable it writes its result to (PopVar replacing a variable
    // of another kind); the step keeps it alive until it is done with it.
    TParamItemPtr keepTarget = targetItem->shared_from_this();
    TCustomParam& target = *targetItem->Value;

    switch (step.Op) {
    case ocTo: {
        const TCustomParam& a = *ops[0];
        // The target's kind decides how the single operand is converted; a target of any other
        // kind is left unchanged.
        switch (target.GetVarType()) {
        case ptInt:
            target.SetInt(a.GetInt());
            break;
        case ptFloat:
            target.SetFloat(a.GetFloat());
            break;
        case ptFlag:
            target.SetFlag(a.GetFlag());
            break;
        case ptStr:
            target.SetStr(a.GetStr());
            break;
        default:
            break;
        }
        break;
    }
    case ocPlus:
    case ocMinus:
    case ocMul:
    case ocDiv:
        ApplyArithmetic(step.Op, target, *ops[0], *ops[1]);
        break;
    case ocMod:
    case ocOr:
    case ocAnd:
    case ocXor:
    case ocShiftL:
    case ocShiftR: {
        // Operands are read first to last, so of two failing reads the first one reports.
        int32_t x = ops[0]->GetInt();
        int32_t y = ops[1]->GetInt();
        target.SetInt(IntArithmetic(step.Op, x, y));
        break;
    }
    case ocComboStr: {
        std::string x = ops[0]->GetStr();
        target.SetStr(x + ops[1]->GetStr());
        break;
    }
    case ocEqual:
    case ocBig:
    case ocSmall:
    case ocEBig:
    case ocESmall:
    case ocNEqual: {
        const TCustomParam& a = *ops[0];
        const TCustomParam& b = *ops[1];
        bool outcome;
        // The first operand's kind picks the comparison and the second is read in that kind; int,
        // reference and any other kind compare as integers.
        switch (a.GetVarType()) {
        case ptStr: {
            // Ordinal, byte for byte (char_traits<char> compares as unsigned bytes).
            std::string x = a.GetStr();
            outcome = Compare(step.Op, x, b.GetStr());
            break;
        }
        case ptFloat: {
            Extended x = a.GetFloat();
            outcome = Compare(step.Op, x, b.GetFloat());
            break;
        }
        case ptFlag: {
            bool x = a.GetFlag();
            outcome = Compare(step.Op, x, b.GetFlag());
            break;
        }
        default: {
            int32_t x = a.GetInt();
            outcome = Compare(step.Op, x, b.GetInt());
            break;
        }
        }
        target.SetFlag(outcome);
        break;
    }
    case ocFunc: {
        TFuncCall call{store, *targetItem, ops, step.FuncIndex};
        CurrentSysFuncs().CallFunction(call);
        break;
    }
    default:
        break;
    }
}

std::string QuoteText(const std::string& text)
{
    std::string quoted = "\"";
    // Two-byte characters are copied unchanged, so a trail byte equal to '"' or '\\' is not
    // escaped.
    for (size_t pos = 0; pos < text.size();) {
        size_t length = CharLength(text, pos);
        if (length == 2) {
            quoted.append(text, pos, 2);
        } else if (text[pos] == '"' || text[pos] == '\\') {
            quoted += '\\';
            quoted += text[pos];
        } else if (text.compare(pos, 2, "\r\n") == 0) {
            quoted += "\\n";
            length = 2;
        } else if (text[pos] == '\r') {
            quoted += "\\r";
        } else if (text[pos] == '\n') {
            quoted += "\\x0a";
        } else {
            quoted += text[pos];
        }
        pos += length;
    }
    return quoted + "\"";
}

std::string DumpOperand(const TCustomParam& operand)
{
    // References print their name, never the value they are bound to.
    if (auto* ref = dynamic_cast<const TParamVar*>(&operand))
        return ref->Name.empty() ? std::string("<empty>") : ref->Name;
    switch (operand.GetVarType()) {
    case ptInt:
        return IntToStr(operand.GetInt());
    case ptFloat: {
        std::string text = FloatToStr(operand.GetFloat());
        // Adds ".0" when the text has no '.', 'E' or 'N', so 3 prints as "3.0" and cannot be read
        // as an integer.
        if (text.find_first_of(".EN") == std::string::npos) text += ".0";
        return text;
    }
    case ptFlag:
        return operand.GetFlag() ? "TRUE" : "FALSE";
    default:
        return QuoteText(operand.GetStr());
    }
}

} // namespace

const char* OpCodeName(uint8_t op)
{
    return op <= ocNEqual ? OpCodeNames[op] : "";
}

TRukoParser::TRukoParser() = default;
TRukoParser::~TRukoParser() = default;
TRukoParser::TRukoParser(TRukoParser&&) noexcept = default;
TRukoParser& TRukoParser::operator=(TRukoParser&&) noexcept = default;

void TRukoParser::Clear()
{
    // Dropping the form makes the next Execute build one for the new steps.
    form_.reset();
    Steps.clear();
}

void TRukoParser::LoadFromStream(TKwBigStream& s)
{
    uint32_t count = ReadU32(s);
    CheckCount(s, count, 1 + 4 + 4);
    // Steps are built in a local vector; Steps and form_ change only after every step has been
    // read and validated, so a damaged stream leaves the program as it was.
    std::vector<TOpeData> steps(count);
    for (TOpeData& step : steps) {
        step.Op = ReadByte(s);
        step.Target = ReadStr(s);
        uint32_t operandCount = ReadU32(s);
        // Step layout: op byte, target string, u32 operand count, FuncIndex byte only for ocFunc,
        // then the operands; SaveToStream writes the same order.
        if (step.Op == ocFunc) step.FuncIndex = ReadByte(s);
        // Each operand takes at least two bytes, its kind byte and a minimal value.
        CheckCount(s, operandCount, 1 + 1);
        for (uint32_t i = 0; i < operandCount; ++i)
            step.Operands.push_back(ReadOperand(s));
        ValidateStep(step);
    }
    form_.reset();
    Steps = std::move(steps);
}

void TRukoParser::SaveToStream(TKwBigStream& s) const
{
    WriteU32(s, static_cast<uint32_t>(Steps.size()));
    for (const TOpeData& step : Steps) {
        WriteByte(s, step.Op);
        WriteStr(s, step.Target);
        WriteU32(s, static_cast<uint32_t>(step.Operands.size()));
        if (step.Op == ocFunc) WriteByte(s, step.FuncIndex);
        for (const auto& operand : step.Operands)
            WriteOperand(s, *operand);
    }
}

void TRukoParser::Assign(const TRukoParser& other)
{
    if (&other == this) return;
    std::vector<TOpeData> steps;
    for (const TOpeData& source : other.Steps) {
        TOpeData& step = steps.emplace_back();
        step.Op = source.Op;
        step.Target = source.Target;
        step.FuncIndex = source.FuncIndex;
        for (const auto& operand : source.Operands) {
            step.Operands.push_back(operand->Clone());
            // Clones drop their binding so the copy does not hold variables the other program
            // bound; Lookups are not copied and are sized on the copy's first run.
            if (auto* ref = dynamic_cast<TParamVar*>(step.Operands.back().get())) ref->Target.reset();
        }
    }
    form_.reset();
    Steps = std::move(steps);
}

// When set and non-empty, its text replaces the step dump in failure reports.
std::string (*ProgramTextHook)(const TRukoParser&) = nullptr;

namespace {

// Under --debug: what stopped, and the expression (its steps when it has no text form).
void ReportFailure(const TRukoParser& program)
{
    std::string error = Cp932ToUtf8(program.LastError);
    const std::string missing = " 変数がありません";
    // A message ending in the missing-variable suffix is rewritten as "variable X does not exist",
    // X being the text in front of the suffix.
    if (error.ends_with(missing))
        error = "variable " + error.substr(0, error.size() - missing.size()) + " does not exist";
    else
        error = "expression stopped (the rest of its steps skipped): " + error;
    std::string text = ProgramTextHook ? ProgramTextHook(program) : std::string();
    if (text.empty()) {
        text = Cp932ToUtf8(DumpProgram(program));
        // Newlines become ';' so the report stays on one line.
        std::replace(text.begin(), text.end(), '\n', ';');
    }
    DebugReport(error + ": " + text);
}

} // namespace

bool TRukoParser::Execute(TParamCollection& store)
{
    bool ok;
    // A function running this same program again takes the plain path: the form's temporaries
    // belong to the outer run.
    if (form_ && form_->Running()) {
        ok = ExecutePlain(store);
    } else {
        // The form is rebuilt whenever it no longer matches Steps, so edited steps never run
        // through a stale form.
        if (!form_ || !form_->Matches(Steps)) form_ = std::make_unique<TRunForm>(Steps);
        ok = form_->Run(store, *this);
    }
    if (!ok && DebugReporting()) ReportFailure(*this);
    return ok;
}

bool TRukoParser::ExecutePlain(TParamCollection& store)
{
    Result.reset();
    LastError.clear();
    // The nesting limit is checked before a frame is opened, so a refused run adds no frame.
    if (store.TempDepth() >= MaxEvalNesting) {
        LastError = Utf8ToCp932("スタックエラー");
        return false;
    }
    // Temporaries live until this frame is destroyed at the end of the function, after Result has
    // been taken.
    TParamCollection::TTempFrame frame(store);
    bool ok = true;
    try {
        for (TOpeData& step : Steps)
            RunStep(store, step);
    } catch (const std::exception& error) {
        ok = false;
        LastError = error.what();
    }
    // Result is taken even after a failure, while the frame is still open, so a temporary
    // "____arg" is still found.
    if (!Steps.empty() && Steps.back().Op == ocTo && Steps.back().Target == "____arg") {
        // A "____arg" that stands for nothing (an unset "@Temp" or "@Result") yields no Result.
        try {
            Result = store.Snapshot("____arg");
        } catch (const std::exception&) {
            Result.reset();
        }
    }
    return ok;
}

bool TRukoParser::Execute()
{
    if (!ParamMan) return false;
    return Execute(*ParamMan);
}

void CompileText(std::string_view text, TRukoParser& program)
{
    TBuildRukoParser builder;
    builder.Parse(text);
    TKwBigMemoryStream stream;
    builder.WriteTo(stream);
    stream.SetPosition(0);
    // Compiled text is loaded through LoadFromStream, so it gets the same checks as stored steps;
    // errors from parsing or loading propagate.
    program.LoadFromStream(stream);
}

bool EvalText(std::string_view text, TParamCollection& store)
{
    text = TrimText(text);
    // Blank text counts as not evaluated.
    if (text.empty()) return false;
    TRukoParser program;
    try {
        CompileText(text, program);
    } catch (const std::exception&) {
        return false;
    }
    // The return value reports only that the text compiled, not whether the run succeeded.
    program.ExecutePlain(store); // run once: not worth a run-time form
    return true;
}

std::string DumpProgram(const TRukoParser& program)
{
    std::string out;
    for (const TOpeData& step : program.Steps) {
        // Example: target x, ocPlus, operands y and 1 gives "x := ocPlus y, 1"; an op past the
        // table prints as "op" plus its number.
        out += step.Target + " := " + (step.Op <= ocNEqual ? OpCodeName(step.Op) : "op" + IntToStr(step.Op));
        size_t first = 0;
        if (step.Op == ocFunc) {
            out += ' ';
            // A function row past the table prints as "#" and its number, so dumps of damaged
            // steps still show the row.
            out += step.FuncIndex < BuiltinFunctionCount ? BuiltinFunctions[step.FuncIndex].Name
                                                         : ("#" + IntToStr(step.FuncIndex)).c_str();
            out += '(';
        } else if (!step.Operands.empty()) {
            out += ' ';
        }
        for (size_t i = first; i < step.Operands.size(); ++i)
            out += (i ? ", " : "") + DumpOperand(*step.Operands[i]);
        if (step.Op == ocFunc) out += ')';
        out += '\n';
    }
    return out;
}

} // namespace ruko
