#pragma once
// A container opened by libavformat over one of our streams through a custom AVIOContext. Only
// containers of sound and movies are probed, and nothing may open a second file or a network
// resource. FFmpeg logs nothing: we report our own errors.
extern "C" {
#include <libavformat/avformat.h>
}

namespace ruko {

class TKwBigStream;

class TFfmpegInput
{
  public:
    // Reads `stream` (which must outlive it) up to its stream information; throws
    // "サウンドデータが不正です" when no container we read holds it.
    explicit TFfmpegInput(TKwBigStream& stream);
    TFfmpegInput(const TFfmpegInput&) = delete;
    TFfmpegInput& operator=(const TFfmpegInput&) = delete;

    AVFormatContext* Format() const { return handles_.Format; }

  private:
    // Freed also when the constructor throws half-way.
    struct THandles
    {
        AVIOContext* Io = nullptr;
        AVFormatContext* Format = nullptr;
        THandles() = default;
        THandles(const THandles&) = delete;
        THandles& operator=(const THandles&) = delete;
        ~THandles();
    } handles_;
};

} // namespace ruko
