// The text commands: putting a text block into a message window (waiting until it is cleared),
// clearing it, and forgetting the read marks.
#include "base/error.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/message.h"
#include "engine/callman.h"
#include "engine/comfactory.h"
#include "engine/commands.h"
#include "engine/objcommands.h"
#include "io/fields.h"
#include "records/readmarks.h"

namespace ruko {

namespace {

TRukoMes* FindMessage(const std::string& name)
{
    // Null when Bases is not set, the name is empty, or the container found is not a message
    // window.
    if (!Bases || name.empty()) return nullptr;
    return dynamic_cast<TRukoMes*>(Bases->FindContainer(name));
}

int32_t PositionInPage(const TCommand& command)
{
    // Found by address in the owner list; -1 if the command is not in it.
    const TComList& list = command.Owner();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (&list[i] == &command) return i;
    return -1;
}

class TComTextIns final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccTextIns>;

    void Enter(TCallMan&) override
    {
        // Target is reset on each entry so that an empty text or a missing window leaves no handle
        // from an earlier run; the window is then not touched, yet Wait is still read.
        Target = 0;
        NoEvents = Has(F::NoEvents) && ExprAt(F::NoEvents).Flag().value_or(false);
        const std::string& text = StrAt(F::Text);
        TRukoMes* message =
            text.empty() ? nullptr : FindMessage(ExprAt(F::Target).Str().value_or(std::string()));
        if (message) {
            // The handle is kept instead of the pointer, and Execute resolves it anew each time,
            // so a window removed in the meantime ends the wait.
            Target = message->Handle;
            const bool record = ExprAt(F::Record).Flag().value_or(false);
            message->InsertText(OwnerPage().Name, PositionInPage(*this), record);
        }
        Waiting = ExprAt(F::Wait).Flag().value_or(false);
    }

    void Execute(TCallMan&, TRunPoint& at) override
    {
        auto* message = Target && Bases ? dynamic_cast<TRukoMes*>(Bases->Resolve(Target)) : nullptr;
        // Leaving the index alone keeps the page on this command: with Wait set it stays until the
        // window's count drops to zero.
        if (!message || !Waiting || message->GetCount() == 0) ++at.Index;
    }

    bool WaitsForEvents() const override { return Waiting; }
    bool BlocksEvents() const override { return NoEvents; }

    void SaveState(TKwBigStream& s) override { WriteTargetState(s, Target, Waiting, NoEvents); }
    void LoadState(TKwBigStream& s) override
    {
        // The target is stored by name and looked up again on load; a window that no longer exists
        // leaves Target 0, so Execute moves on.
        TRukoMes* message = FindMessage(ReadTargetState(s, Waiting, NoEvents));
        Target = message ? message->Handle : 0;
    }

    TComponentHandle Target = 0;
    bool Waiting = false;
    bool NoEvents = false;
};

class TComTextClr final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        // The index moves on whether or not the window exists.
        ++at.Index;
        if (TRukoMes* message =
                FindMessage(ExprAt(TComFields<ccTextClr>::Target).Str().value_or(std::string()))) {
            message->ReadRecord = false;
            message->SetText("");
        }
    }
};

class TComClrRead final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        if (TextRead) TextRead->Clear();
    }
};

} // namespace

void RegisterTextCommands()
{
    RegisterCommand<TComTextIns>(ccTextIns);
    RegisterCommand<TComTextClr>(ccTextClr);
    RegisterCommand<TComClrRead>(ccClrRead);
}

} // namespace ruko
