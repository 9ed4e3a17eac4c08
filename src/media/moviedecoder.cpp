#include "media/moviedecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <span>
#include <utility>

#include "io/bigstream.h"
#include "media/decoder.h"
#include "media/ffinput.h"

namespace ruko {
namespace {

// A jump further ahead than this seeks instead of decoding every frame in between.
constexpr int64_t DecodeAheadMs = 3000;
// Packets tried for one frame before the stream counts as ended (damaged data).
constexpr int MaxAttempts = 4096;

} // namespace

struct TMovieDecoder::TState
{
    explicit TState(std::unique_ptr<TKwBigStream> s) : Stream(std::move(s)), Input(*Stream) {}
    ~TState()
    {
        sws_freeContext(Scaler);
        av_frame_free(&Pending);
        av_frame_free(&Current);
        av_packet_free(&Packet);
        avcodec_free_context(&Codec);
    }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    std::unique_ptr<TKwBigStream> Stream;
    TFfmpegInput Input;
    AVCodecContext* Codec = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Current = nullptr;
    AVFrame* Pending = nullptr; // decoded, not due yet
    SwsContext* Scaler = nullptr;
    std::vector<uint32_t> Pixels;
    int StreamIndex = -1;
    AVRational TimeBase{1, 1};
    int64_t StartPts = 0;
    int Width = 0, Height = 0;
    double Rate = 25;
    int64_t FrameMs = 40;
    int64_t LengthMs = 0;
    std::string Name;

    bool HasPending = false;
    int64_t PendingMs = -1;
    int64_t CurrentMs = -1;
    int64_t LastMs = -1; // start of the last frame decoded
    bool Converted = false;
    bool HasFrame = false;
    bool Ended = false; // no more frames after the pending one
    bool Draining = false;

    AVFormatContext* Format() const { return Input.Format(); }

    bool DecodeNext(AVFrame* into)
    {
        for (int attempts = 0; attempts < MaxAttempts; ++attempts) {
            int received = avcodec_receive_frame(Codec, into);
            if (received == 0) return true;
            if (received != AVERROR(EAGAIN) || Draining) return false;
            if (av_read_frame(Format(), Packet) < 0) {
                Draining = true;
                avcodec_send_packet(Codec, nullptr);
                continue;
            }
            // A damaged packet is dropped; the next one may decode again.
            if (Packet->stream_index == StreamIndex) avcodec_send_packet(Codec, Packet);
            av_packet_unref(Packet);
        }
        return false;
    }

    // Where a frame starts; frames without a stamp follow the one before.
    int64_t StartOf(const AVFrame* frame)
    {
        int64_t ms = LastMs < 0 ? 0 : LastMs + FrameMs;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            ms = av_rescale_q(frame->best_effort_timestamp - StartPts, TimeBase, AVRational{1, 1000});
        LastMs = ms;
        return ms;
    }

    bool FillPending()
    {
        if (HasPending) return true;
        if (Ended) return false;
        if (!DecodeNext(Pending)) {
            Ended = true;
            return false;
        }
        HasPending = true;
        PendingMs = StartOf(Pending);
        return true;
    }

    void TakePending()
    {
        std::swap(Current, Pending);
        av_frame_unref(Pending);
        HasPending = false;
        CurrentMs = PendingMs;
        HasFrame = true;
        Converted = false;
    }

    void Restart()
    {
        avcodec_flush_buffers(Codec);
        av_frame_unref(Pending);
        HasPending = false;
        Ended = false;
        Draining = false;
        CurrentMs = -1;
        LastMs = -1;
    }

    bool SeekTo(int64_t ts) { return av_seek_frame(Format(), StreamIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0; }

    // The end of the last picture, from the packets' own times (read through once, not decoded),
    // then back to the start. 0 when no packet has a time.
    int64_t ScanLengthMs()
    {
        int64_t end = AV_NOPTS_VALUE;
        while (av_read_frame(Format(), Packet) >= 0) {
            const int64_t at = Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts;
            if (Packet->stream_index == StreamIndex && at != AV_NOPTS_VALUE) {
                const int64_t packetEnd = at + std::max<int64_t>(Packet->duration, 0);
                if (end == AV_NOPTS_VALUE || packetEnd > end) end = packetEnd;
            }
            av_packet_unref(Packet);
        }
        if (!SeekTo(StartPts)) av_seek_frame(Format(), -1, 0, AVSEEK_FLAG_BYTE);
        if (end == AV_NOPTS_VALUE || end <= StartPts) return 0;
        return av_rescale_q(end - StartPts, TimeBase, AVRational{1, 1000});
    }

    // Positions the decoder so that the next frames lead up to `ms` exactly. A container whose
    // seek lands past the time (no index, rough byte seeks) or nowhere is read from its start.
    void Seek(int64_t ms)
    {
        const int64_t ts = StartPts + av_rescale_q(ms, AVRational{1, 1000}, TimeBase);
        if (!SeekTo(ts) && !SeekTo(StartPts)) av_seek_frame(Format(), -1, 0, AVSEEK_FLAG_BYTE);
        Restart();
        // A seek past the end may find nothing at all: the last frames are then read from the start.
        if (!FillPending() || (PendingMs > ms && ms > 0)) {
            if (!SeekTo(StartPts)) av_seek_frame(Format(), -1, 0, AVSEEK_FLAG_BYTE);
            Restart();
        }
    }
};

TMovieDecoder::TMovieDecoder(std::unique_ptr<TKwBigStream> stream, int threads)
{
    if (!stream || stream->GetSize() <= 0) RaiseBadSoundData();
    state_ = std::make_unique<TState>(std::move(stream));
    TState& s = *state_;
    AVFormatContext* format = s.Format();
    const AVCodec* codec = nullptr;
    s.StreamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (s.StreamIndex < 0 || !codec) RaiseBadSoundData();
    AVStream* video = format->streams[s.StreamIndex];
    s.Codec = avcodec_alloc_context3(codec);
    if (!s.Codec || avcodec_parameters_to_context(s.Codec, video->codecpar) < 0) RaiseBadSoundData();
    s.Codec->thread_count = threads;
    if (avcodec_open2(s.Codec, codec, nullptr) < 0) RaiseBadSoundData();
    s.Width = s.Codec->width;
    s.Height = s.Codec->height;
    if (s.Width <= 0 || s.Height <= 0 || s.Width > MaxMovieSide || s.Height > MaxMovieSide)
        RaiseBadSoundData();
    for (AVStream* other : std::span(format->streams, format->nb_streams))
        if (other != video) other->discard = AVDISCARD_ALL;
    s.TimeBase = video->time_base;
    if (s.TimeBase.num <= 0 || s.TimeBase.den <= 0) RaiseBadSoundData();
    // Pictures and sound count from the container's start, so a movie whose sound starts a little
    // later keeps them together.
    s.StartPts = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    if (format->start_time != AV_NOPTS_VALUE)
        s.StartPts = av_rescale_q(format->start_time, AV_TIME_BASE_Q, s.TimeBase);
    const AVRational rate = av_guess_frame_rate(format, video, nullptr);
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) <= 1000) s.Rate = av_q2d(rate);
    s.FrameMs = std::max<int64_t>(1, static_cast<int64_t>(1000 / s.Rate + 0.5));
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        s.LengthMs = av_rescale(format->duration, 1000, AV_TIME_BASE);
    else if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        s.LengthMs = av_rescale_q(video->duration, s.TimeBase, AVRational{1, 1000});
    s.Name = std::string(format->iformat->name) + " " + codec->name;
    s.Packet = av_packet_alloc();
    s.Current = av_frame_alloc();
    s.Pending = av_frame_alloc();
    if (!s.Packet || !s.Current || !s.Pending) RaiseBadSoundData();
    // A stream without a container's times (an MPEG-1 elementary stream) has only a length
    // guessed from its bit rate, which writers often leave at its maximum: a few milliseconds.
    if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) s.LengthMs = s.ScanLengthMs();
    s.Pixels.assign(static_cast<size_t>(s.Width) * static_cast<size_t>(s.Height), 0);
}

TMovieDecoder::~TMovieDecoder() = default;

int TMovieDecoder::Width() const
{
    return state_->Width;
}

int TMovieDecoder::Height() const
{
    return state_->Height;
}

int64_t TMovieDecoder::LengthMs() const
{
    return state_->LengthMs;
}

double TMovieDecoder::FrameRate() const
{
    return state_->Rate;
}

std::string TMovieDecoder::FormatName() const
{
    return state_->Name;
}

bool TMovieDecoder::ShowAt(int64_t ms)
{
    TState& s = *state_;
    bool changed = false;
    // Past the last frame there is nothing to look for.
    if (s.HasFrame && s.CurrentMs >= 0 && ms >= s.CurrentMs && AtEnd()) return false;
    if (s.HasFrame && (ms < s.CurrentMs || ms > s.CurrentMs + DecodeAheadMs)) s.Seek(ms);
    while (s.FillPending() && (s.CurrentMs < 0 || s.PendingMs <= ms)) {
        s.TakePending();
        changed = true;
    }
    return changed;
}

int64_t TMovieDecoder::CurrentMs() const
{
    return state_->CurrentMs;
}

bool TMovieDecoder::AtEnd() const
{
    return state_->Ended && !state_->HasPending;
}

int64_t TMovieDecoder::EndMs() const
{
    return state_->LastMs < 0 ? 0 : state_->LastMs + state_->FrameMs;
}

const uint32_t* TMovieDecoder::Pixels()
{
    TState& s = *state_;
    if (!s.HasFrame) return nullptr;
    if (!s.Converted) {
        s.Converted = true;
        const AVFrame* f = s.Current;
        // A damaged frame of another size keeps the picture shown before.
        if (f->width == s.Width && f->height == s.Height && f->format >= 0) {
            s.Scaler = sws_getCachedContext(s.Scaler, f->width, f->height,
                                            static_cast<AVPixelFormat>(f->format), s.Width, s.Height,
                                            AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (s.Scaler) {
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(s.Pixels.data())};
                const int strides[1] = {s.Width * 4};
                sws_scale(s.Scaler, f->data, f->linesize, 0, f->height, planes, strides);
            }
        }
    }
    return s.Pixels.data();
}

} // namespace ruko
