// rukotool: authoring and inspection of RukoPlayer titles.
#include "command.h"

#include "base/error.h"
#include "base/text.h"
#include "base/version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace ruko::tool {

namespace {

// A function-local static is created on first use. Registrars running in other files' static
// initializers can therefore append to it whatever order those files are initialized in.
std::vector<TToolCommand>& Registry()
{
    static std::vector<TToolCommand> commands;
    return commands;
}

void PrintHelp(FILE* out)
{
    std::fprintf(out, "usage: rukotool COMMAND [ARGS...]\n\ncommands:\n");
    // The help works on a copy, so sorting by name never reorders the registry itself.
    std::vector<TToolCommand> commands = Registry();
    std::sort(commands.begin(), commands.end(),
              [](const TToolCommand& a, const TToolCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const TToolCommand& command : commands)
        std::fprintf(out, "  %-44s %s\n", command.usage, command.summary);
    std::fprintf(
        out, "\n'rukotool COMMAND --help' shows one command's usage; 'rukotool --version' the version.\n");
}

} // namespace

const std::vector<TToolCommand>& ToolCommands()
{
    return Registry();
}

TToolCommandRegistrar::TToolCommandRegistrar(const TToolCommand& command)
{
    Registry().push_back(command);
}

} // namespace ruko::tool

int main(int argc, char** argv)
{
    using namespace ruko::tool;
    // With no command the help goes to stderr and the exit code is 2. An explicit help request
    // prints to stdout and exits 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        PrintHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("rukotool %s\n", ruko::RukoVersionText());
        return 0;
    }
    const TToolCommand* command = nullptr;
    for (const TToolCommand& candidate : ToolCommands())
        if (!std::strcmp(candidate.name, argv[1])) command = &candidate;
    if (!command) {
        std::fprintf(stderr, "rukotool: unknown command '%s' (see 'rukotool --help')\n", argv[1]);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // --help anywhere among the command's arguments prints its usage and does not run it.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::printf("usage: rukotool %s\n  %s\n", command->usage, command->summary);
        return 0;
    }
    // Exit codes: 2 for a usage error (message plus usage line), 1 for a failure. ERukoError
    // messages are CP932 and are converted to UTF-8 before printing.
    try {
        return command->run(args);
    } catch (const EUsage& usage) {
        std::fprintf(stderr, "rukotool %s: %s\nusage: rukotool %s\n", command->name, usage.message.c_str(),
                     command->usage);
        return 2;
    } catch (const ruko::ERukoError& error) {
        std::fprintf(stderr, "rukotool %s: %s\n", command->name, ruko::Cp932ToUtf8(error.what()).c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rukotool %s: %s\n", command->name, error.what());
        return 1;
    }
}
