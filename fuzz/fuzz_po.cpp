// The PO reader of rukotool translate, given any bytes: it never crashes, and what it reads
// written out and read again is the same entries.
#include "translatepo.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko::tool;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TPoEntry> entries;
    std::string error;
    if (!ReadPo(text, entries, error, 10000)) {
        if (error.empty() || !entries.empty()) std::abort();
        return 0;
    }
    std::vector<TPoEntry> again;
    if (!ReadPo(WritePo(entries, {"Content-Type: text/plain; charset=UTF-8"}), again, error)) std::abort();
    if (again.size() != entries.size()) std::abort();
    for (size_t i = 0; i < entries.size(); ++i) {
        const TPoEntry &a = entries[i], &b = again[i];
        if (a.Context != b.Context || a.HasContext != b.HasContext || a.Id != b.Id || a.Str != b.Str ||
            a.Fuzzy != b.Fuzzy || a.References != b.References)
            std::abort();
    }
    return 0;
}
