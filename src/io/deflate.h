#pragma once
// Deflating bytes that are wholly in memory into a zlib stream, in one pass (libdeflate).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruko {

// zlib's default level, and the fastest.
constexpr int DefaultDeflateLevel = 6;
constexpr int FastDeflateLevel = 1;

// The zlib stream of `bytes` at `level` (1..12). The same bytes and level always give the same
// stream.
std::vector<uint8_t> DeflateWhole(const uint8_t* bytes, size_t size, int level = DefaultDeflateLevel);

} // namespace ruko
