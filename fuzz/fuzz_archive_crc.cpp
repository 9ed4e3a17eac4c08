// The CRC-32 check of archive members: whatever the directory claims, checking every member
// answers (a match, a named mismatch or a named damaged member) without a fault or a read past
// the data.
#include "archive/vrarchive.h"
#include "base/error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    auto source = std::make_shared<TMemoryRangeSource>(std::vector<uint8_t>(data, data + size));
    TVrFileCollection archive;
    try {
        archive.OpenSource(source, 0, "fuzz");
    } catch (const ERukoError&) {
        return 0;
    }
    for (int i = 0; i < archive.MemberCount(); ++i) {
        const TVrFile& file = archive.FileAt(i);
        const std::optional<std::string> mismatch = archive.TryChecksumMismatch(file);
        // The report and the plain answer agree, and a report names the member.
        if (mismatch.has_value() == archive.ChecksumMatches(file)) std::abort();
        if (mismatch && mismatch->find(file.Name()) == std::string::npos) std::abort();
    }
    return 0;
}
