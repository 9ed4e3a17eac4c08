#include "command.h"

#include "base/numtext.h"

namespace ruko::tool {

std::optional<int64_t> ParseNumber(std::string_view text)
{
    return ParseWholeNumber(text);
}

} // namespace ruko::tool
