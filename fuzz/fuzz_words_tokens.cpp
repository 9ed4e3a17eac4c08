// The markup tokenizer and tag parser alone, fast enough to reach deep into their scans: every
// token of any bytes is parsed and looked up, and the bytes themselves are parsed as one tag.
#include "words/markup.h"

#include <cstdlib>

using namespace ruko;

namespace {

void ParseAndLook(TTag& tag, std::string_view token)
{
    tag.Parse(token);
    // A token the tokenizer cut is never empty.
    if (tag.Name().empty() && !token.empty()) std::abort();
    for (const std::string& item : tag.Items()) {
        const std::string name = item.substr(0, item.find('\r'));
        if (!tag.Has(name)) std::abort();
        tag.Value(name);
    }
    tag.Value("HREF", "none");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    TTag tag, handed;
    const TMarkupTokens tokens = SplitMarkup(source);
    for (size_t k = 0; k < tokens.Tokens.size(); ++k) {
        const std::string_view token = tokens.Tokens[k];
        if (token.empty()) std::abort();
        ParseAndLook(tag, token);
        // What the tokenizer hands over must not change any answer.
        handed.Parse(tokens, k);
        if (handed.Code() != tag.Code() || handed.Name() != tag.Name() || handed.Items() != tag.Items())
            std::abort();
    }
    ParseAndLook(tag, source);
    return 0;
}
