/*
 * Compresses a whole buffer into one zlib stream with libdeflate, raising an error when no
 * compressor can be allocated or compression fails.
 */
#include "io/deflate.h"

#include "base/error.h"
#include "base/text.h"

#include <libdeflate.h>
#include <memory>

namespace ruko {

std::vector<uint8_t> DeflateWhole(const uint8_t* bytes, size_t size, int level)
{
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> deflater(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    if (!deflater) RaiseError(Utf8ToCp932("メモリが足りません"));
    // Sized to libdeflate's worst-case bound for this input; the unused tail is trimmed after
    // compression.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(deflater.get(), size));
    const size_t packed = libdeflate_zlib_compress(deflater.get(), bytes, size, out.data(), out.size());
    if (packed == 0) RaiseError(Utf8ToCp932("圧縮できません"));
    out.resize(packed);
    return out;
}

} // namespace ruko
