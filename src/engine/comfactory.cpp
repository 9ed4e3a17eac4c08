/*
 * Maps each command code to the function that builds its class and to the component kind it
 * creates. The first lookup fills both tables by calling the command files' registration
 * functions. MakeCommand builds the registered class, or a bodiless command that only advances.
 */
#include "engine/comfactory.h"

#include "engine/callman.h"
#include "engine/page.h"

#include <array>

namespace ruko {
namespace {

// Read and written like every command; running it only advances, and says so once per code.
class TComWithoutBody final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan& cm, TRunPoint& at) override
    {
        cm.NoteMissingBody(*this);
        ++at.Index;
    }
};

std::array<TCommandMaker, CommandCodeCount> Makers{};
std::array<int, CommandCodeCount> CreatedKinds{};

const std::array<TCommandMaker, CommandCodeCount>& Table()
{
    // A function-local static, so the registrations run once, on the first lookup of any kind.
    static const bool registered = [] {
        RegisterFlowCommands();
        RegisterObjectCommands();
        return true;
    }();
    (void)registered;
    return Makers;
}

} // namespace

void RegisterCommand(int code, TCommandMaker make, int createdKind)
{
    Makers.at(static_cast<size_t>(code)) = make;
    CreatedKinds.at(static_cast<size_t>(code)) = createdKind;
}

bool CommandHasBody(int code)
{
    return Table().at(static_cast<size_t>(code)) != nullptr;
}

int CommandCreatedKind(int code)
{
    // Called only to trigger the registrations, which fill the kinds along with the makers.
    Table();
    return CreatedKinds.at(static_cast<size_t>(code));
}

std::unique_ptr<TCommand> MakeCommand(TComList& list, int code)
{
    if (TCommandMaker make = Table().at(static_cast<size_t>(code))) return make(list, code);
    return std::make_unique<TComWithoutBody>(list, code);
}

} // namespace ruko
