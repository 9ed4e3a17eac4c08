#include "media/resampler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "base/error.h"
#include "media/decoder.h"
#include "platform/audio.h"

namespace ruko {
namespace {

// A libswresample built without libsoxr falls back to its own filter (and says so once) rather than
// refusing every sound at another rate.
int ChooseEngine()
{
    static const int engine = [] {
        if (std::strstr(swresample_configuration(), "libsoxr")) return int(SWR_ENGINE_SOXR);
        std::fprintf(stderr,
                     "rukoplay: libswresample lacks libsoxr; sounds are resampled by its own filter\n");
        return int(SWR_ENGINE_SWR);
    }();
    return engine;
}

} // namespace

TResampler::TResampler(AVSampleFormat format, int rate, const AVChannelLayout& layout) : rate_(rate)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout input{};
    if (av_channel_layout_copy(&input, &layout) < 0) RaiseBadSoundData();
    int made = rate > 0 && input.nb_channels > 0
                   ? swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, AudioRate, &input, format, rate,
                                         0, nullptr)
                   : -1;
    av_channel_layout_uninit(&input);
    // libsoxr at 20 bits is sox's own default rate conversion: flat to 20 kHz and images and
    // aliases some 130 dB down, where libswresample's default filter lets a 23 kHz tone alias at
    // -20 dB and is 1.3 dB down at 20 kHz.
    if (made >= 0) made = av_opt_set_int(swr_, "resampler", ChooseEngine(), 0);
    if (made >= 0) made = av_opt_set_double(swr_, "precision", 20, 0);
    // At 20 bits libsoxr filters in single-precision floats: handing it 16-bit samples only adds
    // conversions on its side (a third of the time for 22.05 kHz mono).
    if (made >= 0 && rate != AudioRate)
        made = av_opt_set_sample_fmt(swr_, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    if (made < 0 || swr_init(swr_) < 0) {
        swr_free(&swr_);
        RaiseBadSoundData();
    }
}

TResampler::~TResampler()
{
    swr_free(&swr_);
}

void TResampler::Convert(const uint8_t* const* planes, int frames)
{
    int room = swr_get_out_samples(swr_, frames);
    if (room <= 0) return;
    if (start_ > 0 && start_ * 2 >= queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    size_t used = queue_.size();
    queue_.resize(used + static_cast<size_t>(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(queue_.data() + used);
    int made = swr_convert(swr_, &out, room, const_cast<const uint8_t**>(planes), frames);
    queue_.resize(used + static_cast<size_t>(std::max(made, 0)) * 2);
}

void TResampler::Push(const uint8_t* const* planes, int frames)
{
    if (frames > 0) Convert(planes, frames);
}

void TResampler::Flush()
{
    Convert(nullptr, 0);
}

void TResampler::Reset()
{
    queue_.clear();
    start_ = 0;
    // Closing and initialising again clears the filter's history.
    swr_close(swr_);
    swr_init(swr_);
}

int TResampler::Take(int16_t* out, int frames)
{
    int n = std::min(frames, Available());
    if (n <= 0) return 0; // an empty queue has no storage to copy from
    std::memcpy(out, queue_.data() + start_, sizeof(int16_t) * 2 * static_cast<size_t>(n));
    start_ += static_cast<size_t>(n) * 2;
    return n;
}

int TResampler::Drop(int frames)
{
    int n = std::min(frames, Available());
    start_ += static_cast<size_t>(n) * 2;
    return n;
}

} // namespace ruko
