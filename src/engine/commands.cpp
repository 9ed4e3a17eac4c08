/*
 * Implements the control-flow, variable, wait, save and load, reset and property commands, and
 * registers them by code. Each Execute reads its fields and then moves the run point: most advance
 * at.Index first, jumps and loops overwrite it with a target index held in their fields, and
 * ending a page sets at.Page to null. If, Elseif and Else find each other by indent rather than by
 * stored targets. The file also writes and reads the versioned header that saved command states
 * begin with.
 */
#include "engine/commands.h"

#include "base/debugreport.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "engine/callman.h"
#include "engine/comfactory.h"
#include "io/fields.h"
#include "params/functable.h"
#include "params/paramcollection.h"
#include "params/steprules.h"

#include <cstring>

namespace ruko {

namespace {

bool IsTrue(const TExpr& e)
{
    // An expression that yields no flag counts as false, so an empty condition never passes.
    return e.Flag().value_or(false);
}

class TComIf final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        // True: at.Index already points at the first command of the body, which runs next.
        if (IsTrue(ExprAt(TComFields<ccIf>::Condition))) return;
        const TComList& list = Owner();
        // False: scan forward. Deeper-indented commands are the body and are skipped. A shallower
        // command, or the end of the list, ends the chain with nothing run.
        while (TCommand* c = list.At(at.Index)) {
            if (c->Indent < Indent) return;
            if (c->Indent == Indent) {
                if (c->GetCode() == ccElse) {
                    ++at.Index;
                    return;
                }
                // Any same-indent command other than Else or Elseif ends the chain. For example,
                // If at 5 with body 6..7, Elseif at 8 with body 9, and Else at 10: a false If
                // skips 6 and 7, and a false Elseif skips 9 and enters 11.
                if (c->GetCode() != ccElseif) return;
                ++at.Index;
                // A true Elseif leaves at.Index on its body. A false one keeps scanning past its
                // body.
                if (IsTrue(c->ExprAt(TComFields<ccElseif>::Condition))) return;
                continue;
            }
            ++at.Index;
        }
    }
};

// Reached after a branch ran: skip the rest of the chain, block by block.
class TComChainEnd final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        // Registered for both Elseif and Else. Running into one means the branch above it
        // finished, so this skips every later branch and its body. It stops at the first
        // same-indent command that is not a branch, or at a shallower command.
        ++at.Index;
        const TComList& list = Owner();
        while (TCommand* c = list.At(at.Index)) {
            if (c->Indent < Indent) return;
            if (c->Indent == Indent && c->GetCode() != ccElseif && c->GetCode() != ccElse) return;
            ++at.Index;
        }
    }
};

class TComLabel final : public TCommand
{
  public:
    using TCommand::TCommand;
    bool IsLabel(std::string_view name) const override { return StrAt(TComFields<ccLabel>::Name) == name; }
};

// Always disabled: never entered, never run.
class TComComment final : public TCommand
{
  public:
    using TCommand::TCommand;
};

class TComJump final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccJump>;
    void Execute(TCallMan& cm, TRunPoint& at) override
    {
        ++at.Index;
        const std::string& file = StrAt(F::Page);
        // The jump needs a true condition, a host FileAvailable hook and that hook's approval of
        // the page. Otherwise execution just moves past the jump.
        if (IsTrue(ExprAt(F::Condition)) && cm.Host().FileAvailable && cm.Host().FileAvailable(file)) {
            at.Page = cm.GetPage(file, true);
            at.Index = NumAt(F::Target);
        }
    }
};

class TComCall final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccCall>;
    void Execute(TCallMan& cm, TRunPoint& at) override
    {
        // Advanced before the frame saves it, so returning resumes after the Call.
        ++at.Index;
        const std::string& file = StrAt(F::Page);
        if (!IsTrue(ExprAt(F::Condition)) || !cm.Host().FileAvailable || !cm.Host().FileAvailable(file))
            return;
        // Arguments pushed beforehand come first, then this command's own argument fields; an
        // argument with no string value becomes an empty string.
        std::vector<std::string> args = cm.TakeArgList();
        for (const TExpr& e : Fields[F::Args].List)
            args.push_back(e.Str().value_or(std::string()));
        TCallFrame& frame = cm.PushFrame();
        frame.PageName = at.Page->Name;
        frame.Index = at.Index;
        frame.ResultVar = StrAt(F::Result);
        // The result variable's place in the store's index, looked up once for every run.
        if (!frame.ResultVar.empty() && !steprules::IsTempName(frame.ResultVar) && ParamMan) {
            ParamMan->FindIndexed(frame.ResultVar, resultPlace_);
            frame.ResultPlace = resultPlace_;
        }
        // The frame keeps the caller's running flag, sender and arguments, and the callee takes
        // the new argument list.
        frame.Continue = at.Running;
        frame.Sender = at.Sender;
        frame.Args = std::move(at.Args);
        at.Args = std::move(args);
        at.Page = cm.GetPage(file, true);
        at.Index = NumAt(F::Target);
        // The result holder follows the page's result type, falling back to an integer holder.
        // With no page, the frame gets no result.
        if (at.Page) {
            auto result = cm.TakeResultValue(at.Page->ResultType);
            frame.Result = result ? std::move(result) : cm.TakeResultValue(ptInt);
        }
    }

  private:
    TNameRef resultPlace_;
};

class TComExit final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        // A true condition ends the page. at.Index is not advanced in that case.
        if (IsTrue(ExprAt(TComFields<ccExit>::Condition)))
            at.Page = nullptr;
        else
            ++at.Index;
    }
};

class TComCalc : public TCommand
{
  public:
    using TCommand::TCommand;
    // The loop's initial expression stands where a Calc's does.
    static_assert(int(TComFields<ccCalc>::Expression) == int(TComFields<ccWhileInit>::Expression));
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        // Run for its side effects; the value is discarded.
        ExprAt(TComFields<ccCalc>::Expression).Run();
    }
};

class TComVarNew final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccVarNew>;
    void Execute(TCallMan& cm, TRunPoint& at) override
    {
        ++at.Index;
        const std::string& name = StrAt(F::Name);
        // An empty name stops the script with an error.
        if (name.empty()) RaiseError(Utf8ToCp932("変数名がありません"));
        const uint8_t type = static_cast<uint8_t>(NumAt(F::Type));
        const int placement = NumAt(F::Placement);
        TParamCollection& store = *ParamMan;
        // Placement 2 searches for a local declaration, other placements for any declaration.
        TParamCollectionItem* item = store.FindDeclared(name, placement == 2);
        if (!item) {
            // A new variable is created only for types ptInt..ptStr. Any other type does nothing.
            if (type < ptInt || type > ptStr) return;
            item = &store.AddVariable(type, name);
            // Placements 1 and 2 tie the variable to the current stack depth, 2 also makes it
            // local, and 3 makes it persistent.
            if (placement == 1 || placement == 2) item->ScopeId = cm.StackCount();
            if (placement == 2) item->Local = 1;
            if (placement == 3) item->Persistent = 1;
        } else if (item->Persistent) {
            // A persistent variable that already exists keeps its value; the initial value is not
            // applied again.
            return;
        }
        // A fresh or existing non-persistent variable takes the initial value, converted to its
        // own type, whenever the initial expression yields one.
        if (const TCustomParam* v = ExprAt(F::Initial).Run()) item->ConvertFrom(*v);
    }
};

class TComVarDel final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        // System variables are part of the store's fixed head and are never freed.
        if (TParamCollectionItem* item = ParamMan->Find(StrAt(TComFields<ccVarDel>::Name));
            item && !item->IsSystem())
            ParamMan->Remove(*item);
    }
};

class TComWhile final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccWhile>;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        // A false condition jumps to the stored index past the loop.
        if (!IsTrue(ExprAt(F::Condition))) at.Index = NumAt(F::End);
    }
};

// Runs its expression once before the loop, as a Calc does.
class TComWhileInit final : public TComCalc
{
  public:
    using TComCalc::TComCalc;
};

class TComWhileLoop final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccWhileLoop>;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        // The index is set back to the loop head first, then the step expression runs, and the
        // head re-tests the condition next.
        at.Index = NumAt(F::Head);
        ExprAt(F::Expression).Run();
    }
};

class TComBreak final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccBreak>;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        if (!IsTrue(ExprAt(F::Condition))) {
            ++at.Index;
            return;
        }
        // A negative target means the loop has no index to leave to, so the page ends.
        if (NumAt(F::Target) < 0)
            at.Page = nullptr;
        else
            at.Index = NumAt(F::Target);
    }
};

class TComContinue final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccContinue>;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        // Unlike Break, the index advances before the condition is tested, so a false Continue
        // simply moves on.
        ++at.Index;
        if (!IsTrue(ExprAt(F::Condition))) return;
        if (NumAt(F::Target) < 0)
            at.Page = nullptr;
        else
            at.Index = NumAt(F::Target);
    }
};

class TComDoEvent final : public TCommand
{
  public:
    using TCommand::TCommand;
    bool WaitsForEvents() const override { return true; }
};

class TComTerminate final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan& cm, TRunPoint&) override
    {
        // The index is not advanced, so this command stays current.
        TerminateRequested = true;
        if (cm.Host().RequestClose) cm.Host().RequestClose();
    }
};

class TComPCReset final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccPCReset>;
    void Execute(TCallMan& cm, TRunPoint&) override
    {
        // The run point is left untouched here; the call manager handles the reset from the page
        // name, target and all-flag.
        cm.PCReset(StrAt(F::Page), NumAt(F::Target), NumAt(F::All) != 0);
    }
};

class TComReset final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccReset>;
    void Execute(TCallMan& cm, TRunPoint&) override { cm.ResetAll(StrAt(F::Page), NumAt(F::Target)); }
};

class TComGameSave final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccGameSave>;
    void Execute(TCallMan& cm, TRunPoint& at) override
    {
        ++at.Index;
        // A slot expression that yields nothing means slot 0.
        int32_t slot = ExprAt(F::Slot).Int().value_or(0);
        // Without a host save hook nothing happens. A missing caption becomes an empty string, and
        // a missing target becomes 0.
        if (cm.Host().RequestSave)
            cm.Host().RequestSave(slot, ExprAt(F::Caption).Str().value_or(std::string()), StrAt(F::Page),
                                  Has(F::Target) ? NumAt(F::Target) : 0);
    }
};

class TComGameLoad final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan& cm, TRunPoint& at) override
    {
        ++at.Index;
        int32_t slot = ExprAt(TComFields<ccGameLoad>::Slot).Int().value_or(0);
        if (cm.Host().RequestLoad) cm.Host().RequestLoad(slot);
    }
};

// Reads and writes component properties by id through the component list.
class TComGetProp final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccGetProp>;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        std::string object = ExprAt(F::Object).Str().value_or(std::string());
        int32_t id = PropertyId(ExprAt(F::Property));
        // Ids outside 0..PropertyCount-1 stop the script with an error.
        if (id < 0 || id >= PropertyCount) RaiseError(Utf8ToCp932("GetPropエラー"));
        TParamCollectionItem* var = ParamMan->Find(StrAt(F::Variable));
        // A missing variable is only reported under debug reporting; the read is then skipped.
        if (!var && DebugReporting())
            DebugReport("variable \"" + Cp932ToUtf8(StrAt(F::Variable)) + "\" does not exist");
        TPropertyAccess* access = CurrentSysFuncs().Properties;
        // The property is read only when the variable, the property access and a non-empty object
        // name are all present.
        if (var && access && !object.empty()) access->GetProperty(object, id, *var->Value);
    }
};

class TComSetProp final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccSetProp>;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        std::string object = ExprAt(F::Object).Str().value_or(std::string());
        int32_t id = PropertyId(ExprAt(F::Property));
        if (id < 0 || id >= PropertyCount) RaiseError(Utf8ToCp932("SetPropエラー"));
        const TCustomParam* value = ExprAt(F::Value).Run();
        TPropertyAccess* access = CurrentSysFuncs().Properties;
        // The write is skipped when the value expression yields nothing, when no property access
        // is set, or when the object name is empty.
        if (value && access && !object.empty()) access->SetProperty(object, id, *value);
    }
};

} // namespace

int32_t PropertyId(const TExpr& e)
{
    std::optional<int32_t> id = e.Int();
    // Raises when the expression yields no integer. Range checks are left to the callers.
    if (!id) RaiseError(Utf8ToCp932("プロパティ指定が不正です"));
    return *id;
}

// --- TComWait --------------------------------------------------------------------------------

void TComWait::Enter(TCallMan&)
{
    // A missing time gives 0, which makes the wait last until its condition turns false.
    Remaining = ExprAt(F::Time).Int().value_or(0);
    FirstFrame = 1;
    NoEvents = Has(F::NoEvents) && ExprAt(F::NoEvents).Flag().value_or(false);
}

void TComWait::Execute(TCallMan&, TRunPoint& at)
{
    std::optional<bool> condition = ExprAt(F::Condition).Flag();
    // Only a condition that exists and is false ends the wait; one yielding no flag keeps waiting,
    // unlike IsTrue.
    if (condition && !*condition) {
        ++at.Index;
        return;
    }
    if (Remaining != 0) {
        // The entry frame is not counted. With Time 50 and FrameDelta 16, the calls go: entry
        // frame, 34, 18, 2, and then -14, which advances on the fifth call.
        if (FirstFrame > 0) {
            --FirstFrame;
        } else {
            Remaining -= FrameDelta;
            if (Remaining <= 0) {
                ++at.Index;
                return;
            }
        }
    }
    // Staying on the same index with Running false hands the frame back, and the wait resumes on
    // the next one.
    at.Running = false;
}

void TComWait::SaveState(TKwBigStream& s)
{
    WriteStateHeader(s);
    WriteInt(s, Remaining);
    WriteInt(s, FirstFrame);
    WriteByte(s, NoEvents ? 1 : 0);
}

void TComWait::LoadState(TKwBigStream& s)
{
    int version = ReadStateVersion(s);
    Remaining = ReadInt(s);
    FirstFrame = ReadInt(s);
    // States older than version 100 carry no NoEvents byte, so the value set on entry stands.
    if (version >= 100) NoEvents = ReadByte(s) != 0;
}

int ReadStateVersion(TKwBigStream& s)
{
    const int64_t start = s.GetPosition();
    char tag[7];
    // A header is "ruko" and three digits; "ruko100" gives 100.
    if (s.Remaining() >= 7) {
        ReadExact(s, tag, 7);
        if (std::memcmp(tag, "ruko", 4) == 0 && std::isdigit(static_cast<unsigned char>(tag[4])) &&
            std::isdigit(static_cast<unsigned char>(tag[5])) &&
            std::isdigit(static_cast<unsigned char>(tag[6])))
            return (tag[4] - '0') * 100 + (tag[5] - '0') * 10 + (tag[6] - '0');
    }
    // With no header, the stream rewinds to where it started and version 0 is returned, so
    // headerless data is read from its first byte.
    s.SetPosition(start);
    return 0;
}

void WriteStateHeader(TKwBigStream& s)
{
    WriteExact(s, "ruko100", 7);
}

void RegisterFlowCommands()
{
    RegisterCommand<TComIf>(ccIf);
    // Elseif and Else share one class, since running into either means skipping to the chain's
    // end.
    RegisterCommand<TComChainEnd>(ccElseif);
    RegisterCommand<TComChainEnd>(ccElse);
    RegisterCommand<TComLabel>(ccLabel);
    RegisterCommand<TComJump>(ccJump);
    RegisterCommand<TComCall>(ccCall);
    RegisterCommand<TComExit>(ccExit);
    RegisterCommand<TComWait>(ccWait);
    RegisterCommand<TComCalc>(ccCalc);
    RegisterCommand<TComVarNew>(ccVarNew);
    RegisterCommand<TComVarDel>(ccVarDel);
    RegisterCommand<TComGetProp>(ccGetProp);
    RegisterCommand<TComSetProp>(ccSetProp);
    RegisterCommand<TComComment>(ccComment);
    RegisterCommand<TComWhile>(ccWhile);
    // WhileInit is a Calc, which the static_assert on the field index allows.
    RegisterCommand<TComWhileInit>(ccWhileInit);
    RegisterCommand<TComWhileLoop>(ccWhileLoop);
    RegisterCommand<TComBreak>(ccBreak);
    RegisterCommand<TComContinue>(ccContinue);
    RegisterCommand<TComGameSave>(ccGameSave);
    RegisterCommand<TComGameLoad>(ccGameLoad);
    RegisterCommand<TComPCReset>(ccPCReset);
    RegisterCommand<TComReset>(ccReset);
    RegisterCommand<TComTerminate>(ccTerminate);
    RegisterCommand<TComDoEvent>(ccDoEvent);
}

} // namespace ruko
