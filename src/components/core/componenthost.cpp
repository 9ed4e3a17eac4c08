/*
 * Gives the host's default services, each acting as absent: no file exists, loading any file
 * raises a missing-file error and no film is made, while warnings go to stderr; NoComponentHost
 * hands out one shared default instance.
 */
#include "components/componenthost.h"

#include <cstdio>

#include "base/error.h"
#include "base/text.h"
#include "components/component.h"

namespace ruko {

bool TComponentHost::FileExists(const std::string&)
{
    return false;
}

std::vector<uint8_t> TComponentHost::LoadFile(const std::string& name)
{
    RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), name.c_str()));
}

std::unique_ptr<TRukoMotion> TComponentHost::MakeMotion(TRukoControl&, const std::string&)
{
    return nullptr;
}

void TComponentHost::Warn(const std::string& text)
{
    std::string shown;
    // Text that fails to convert from CP932 is printed as its raw bytes.
    if (!TryCp932ToUtf8(text, shown)) shown = text;
    std::fprintf(stderr, "%s\n", shown.c_str());
}

TComponentHost& NoComponentHost()
{
    // Stateless: every service answers "absent".
    static TComponentHost none;
    return none;
}

} // namespace ruko
