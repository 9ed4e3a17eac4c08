#pragma once
// Deflating bytes that are wholly in memory into a zlib stream, in one pass (libdeflate).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruko {

// The zlib stream of `bytes` at zlib's default level. The same bytes always give the same stream.
std::vector<uint8_t> DeflateWhole(const uint8_t* bytes, size_t size);

} // namespace ruko
