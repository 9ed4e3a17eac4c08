// record_bounds PAGE.rsb...: prints, one line per page, the page's name and the byte offsets where
// its records end (the header fields, each mask record, the command count, each command), for
// scripts/damage-sweep to cut the page there. A page the reader refuses prints its name alone.
#include "base/error.h"
#include "engine/page.h"
#include "io/bigstream.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

using namespace ruko;

namespace {

// The writer gives back the reader's bytes, so the records' sizes are those it writes.
std::vector<int64_t> PageBounds(const TPage& page)
{
    std::vector<int64_t> bounds{4};
    if (page.Version > NewestPageVersion) return bounds;
    int64_t at = 4 + 1;
    bounds.push_back(at);
    bounds.push_back(at += 4);
    bounds.push_back(at += 4);
    for (int i = 0; i < page.MaskRecordCount; ++i)
        bounds.push_back(at += MaskRecordSize);
    bounds.push_back(at += 4);
    for (int i = 0; i < page.Commands.Count(); ++i) {
        TKwBigMemoryStream record;
        page.Commands[i].SaveToStream(record);
        bounds.push_back(at += 1 + record.GetSize());
    }
    return bounds;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::printf("%s", argv[i]);
        TPage page;
        try {
            page.LoadFromBytes(argv[i], bytes);
            for (int64_t bound : PageBounds(page))
                std::printf(" %lld", static_cast<long long>(bound));
        } catch (const ERukoError&) {
        }
        std::printf("\n");
    }
    return 0;
}
