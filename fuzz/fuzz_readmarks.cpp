// The read-mark record of the status: any bytes either load completely into a fresh list or
// raise and leave the running list as it was; what loads saves and loads again to the same bytes.
#include "base/error.h"
#include "io/bigstream.h"
#include "records/readmarks.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    if (size < 1) return 0;
    // The first byte picks the status version, below 100 included.
    const int32_t version = 95 + data[0] % 12;
    TRukoReadList list;
    list.SetPending("m", "kept.rsb", 0, 0);
    list.Commit("m");
    TKwBigMemoryStream in(std::vector<uint8_t>(data + 1, data + size));
    try {
        list.LoadFromStream(in, version);
    } catch (const ERukoError&) {
        if (!list.IsRead("kept.rsb", 0, 0) || list.Count() != 1) std::abort();
        return 0;
    }
    TKwBigMemoryStream first;
    list.SaveToStream(first);
    first.SetPosition(0);
    TRukoReadList again;
    again.LoadFromStream(first, 103);
    TKwBigMemoryStream second;
    again.SaveToStream(second);
    if (first.Bytes() != second.Bytes()) std::abort();
    for (int i = 0; i < again.Count() && i < 16; ++i) {
        const auto& item = again.ItemAs<TRukoRead>(i);
        for (size_t k = 0; k < item.Commands.size() && k < 16; ++k)
            if (!again.IsRead(item.Name(), item.Commands[k], item.PageNumbers[k])) std::abort();
    }
    again.Commit(again.PendingMes);
    return 0;
}
