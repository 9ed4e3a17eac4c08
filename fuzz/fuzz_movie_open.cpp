// Movie files: whatever opens must decode ten frames into a picture and seek without a fault or a
// hang.
#include "base/error.h"
#include "io/bigstream.h"
#include "media/moviedecoder.h"

#include <cstdlib>
#include <cstring>

using namespace ruko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<TMovieDecoder> movie;
    try {
        movie =
            std::make_unique<TMovieDecoder>(TRangeStream::OverBytes(std::vector<uint8_t>(data, data + size)));
    } catch (const ERukoError&) {
        return 0;
    }
    const int w = movie->Width(), h = movie->Height();
    if (w <= 0 || h <= 0 || w > MaxMovieSide || h > MaxMovieSide) std::abort();
    std::vector<uint32_t> surface(static_cast<size_t>(w) * static_cast<size_t>(h));
    const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(1000 / movie->FrameRate()));
    for (int i = 0; i < 10; ++i) {
        movie->ShowAt(i * step);
        if (const uint32_t* pixels = movie->Pixels()) std::memcpy(surface.data(), pixels, surface.size() * 4);
    }
    // Back to the start, far ahead, and into the middle.
    movie->ShowAt(0);
    movie->ShowAt(60000);
    movie->ShowAt(movie->LengthMs() / 2);
    if (const uint32_t* pixels = movie->Pixels()) std::memcpy(surface.data(), pixels, surface.size() * 4);
    return 0;
}
