// Headless input scripts: any bytes parse or are refused with a one-line message; quoted texts
// come out as well-formed UTF-8 and split into pieces SDL could have sent.
#include "base/text.h"
#include "platform/inputscript.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    TInputScript script;
    try {
        script = ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EInputScript& e) {
        if (e.Message.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    for (const TScriptEvent& event : script) {
        for (size_t pos = 0; pos < event.Text.size();) {
            const size_t length = Utf8ScalarLength(event.Text, pos);
            if (length == 0) std::abort();
            pos += length;
        }
        std::string joined;
        for (const std::string& piece : TextPieces(event.Text)) {
            if (piece.empty() || piece.size() > TextPieceBytes) std::abort();
            joined += piece;
        }
        if (joined != event.Text) std::abort();
    }
    return 0;
}
