/*
 * Parses command-line option values. OptionValue moves the shared index onto the value that
 * follows an option, and Int32Option checks that value as a whole number within an inclusive range
 * before narrowing it to 32 bits.
 */
#include "command.h"

#include "base/numtext.h"

namespace ruko::tool {

std::optional<int64_t> ParseNumber(std::string_view text)
{
    return ParseWholeNumber(text);
}

const std::string& OptionValue(const std::vector<std::string>& args, size_t& i)
{
    // With no value after the option, i is left on the option itself.
    if (i + 1 >= args.size()) throw EUsage{args[i] + " needs a value"};
    return args[++i];
}

int32_t Int32Option(const std::vector<std::string>& args, size_t& i, int64_t low, int64_t high)
{
    const std::string& option = args[i];
    const std::string& text = OptionValue(args, i);
    const std::optional<int64_t> value = ParseNumber(text);
    if (!value || *value < low || *value > high)
        throw EUsage{option + ": '" + text + "' is not a number in " + std::to_string(low) + ".." +
                     std::to_string(high)};
    return int32_t(*value);
}

} // namespace ruko::tool
