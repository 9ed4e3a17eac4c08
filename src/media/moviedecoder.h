#pragma once
// A movie's pictures: the video stream of a movie (MPEG-1, WMV1/2/3 in ASF, AVI with MJPEG,
// MS Video 1, Cinepak or MPEG-4, Theora in Ogg, whatever FFmpeg decodes in the containers it
// reads) decoded by libavcodec, the frame shown converted by libswscale to 32-bit XRGB
// (0x00RRGGBB) pixels. Times are milliseconds from the movie's start.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruko {

class TKwBigStream;

// The largest picture a movie may have on either side.
constexpr int MaxMovieSide = 4096;

class TMovieDecoder
{
  public:
    // Opens the first video stream of `stream`; `threads` decoding threads (0: as many as the
    // codec likes). Throws "サウンドデータが不正です" when there is none we decode, or when its
    // picture is empty or larger than MaxMovieSide on a side.
    explicit TMovieDecoder(std::unique_ptr<TKwBigStream> stream, int threads = 1);
    ~TMovieDecoder();
    TMovieDecoder(const TMovieDecoder&) = delete;
    TMovieDecoder& operator=(const TMovieDecoder&) = delete;

    int Width() const;
    int Height() const;
    // The container's length (0 when it does not say) and the frame rate it guesses.
    int64_t LengthMs() const;
    double FrameRate() const;
    // Container and codec, e.g. "mpeg mpeg1video".
    std::string FormatName() const;

    // Makes the frame due at `ms` current: the last one starting at or before it (the first frame
    // for earlier times). Frames passed over are decoded but not converted; a time before the
    // current frame or far beyond it seeks, and seeks are exact. True when the frame changed.
    bool ShowAt(int64_t ms);
    // Start of the current frame (-1 before the first).
    int64_t CurrentMs() const;
    // The stream has no frame after the current one; then EndMs is where the last one ends.
    bool AtEnd() const;
    int64_t EndMs() const;
    // The current frame as Width × Height pixels, rows packed; null before the first frame.
    const uint32_t* Pixels();

  private:
    struct TState;
    std::unique_ptr<TState> state_;
};

} // namespace ruko
