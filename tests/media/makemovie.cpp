// Test movies from FFmpeg's encoders: each picture shows its frame number as blocks, the sound is
// the test tone with a click at each whole second.
#include "makemedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace ruko::test {
namespace {

void Check(bool ok, const char* what)
{
    // Turns a failed step into a std::runtime_error that names it.
    if (!ok) throw std::runtime_error(std::string("makemedia: ") + what);
}

// The container, the two codec ids, the pixel format the video encoder is given and the audio rate
// for one TTestMovie kind.
struct TKindCodecs
{
    const char* Container;
    AVCodecID Video;
    AVCodecID Audio;
    AVPixelFormat Pixels;
    int Rate;
};

TKindCodecs CodecsOf(TTestMovie kind)
{
    // The RGB pixel formats of MS Video 1 and Cinepak make WriteTestMovie convert each painted YUV
    // picture.
    switch (kind) {
    case TTestMovie::Mpeg1:
        return {"mpeg", AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2, AV_PIX_FMT_YUV420P, 44100};
    case TTestMovie::Wmv2:
        return {"asf", AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, AV_PIX_FMT_YUV420P, 44100};
    case TTestMovie::AviMjpeg:
        return {"avi", AV_CODEC_ID_MJPEG, AV_CODEC_ID_PCM_S16LE, AV_PIX_FMT_YUVJ420P, 22050};
    case TTestMovie::Theora:
        return {"ogg", AV_CODEC_ID_THEORA, AV_CODEC_ID_VORBIS, AV_PIX_FMT_YUV420P, 48000};
    case TTestMovie::Wmv1:
        return {"asf", AV_CODEC_ID_WMV1, AV_CODEC_ID_WMAV1, AV_PIX_FMT_YUV420P, 44100};
    case TTestMovie::AviMsVideo1:
        return {"avi", AV_CODEC_ID_MSVIDEO1, AV_CODEC_ID_PCM_S16LE, AV_PIX_FMT_RGB555LE, 22050};
    case TTestMovie::AviCinepak:
        return {"avi", AV_CODEC_ID_CINEPAK, AV_CODEC_ID_PCM_S16LE, AV_PIX_FMT_RGB24, 22050};
    case TTestMovie::AviMpeg4:
        return {"avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_S16LE, AV_PIX_FMT_YUV420P, 22050};
    }
    return {};
}

// One encoder feeding one stream of the output.
struct TEncoder
{
    AVCodecContext* Codec = nullptr;
    AVStream* Stream = nullptr;
    ~TEncoder() { avcodec_free_context(&Codec); }

    // The order matters: setup fills in the context, the global-header flag is added before
    // avcodec_open2 creates the codec's extradata, and only then are the stream's parameters
    // copied from the open context.
    void Open(AVFormatContext* out, AVCodecID id, const std::function<void(AVCodecContext*)>& setup)
    {
        const AVCodec* codec = avcodec_find_encoder(id);
        Check(codec, "no encoder");
        Stream = avformat_new_stream(out, nullptr);
        Codec = avcodec_alloc_context3(codec);
        setup(Codec);
        if (out->oformat->flags & AVFMT_GLOBALHEADER) Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(Codec, codec, nullptr) >= 0, "encoder refused the format");
        avcodec_parameters_from_context(Stream->codecpar, Codec);
        Stream->time_base = Codec->time_base;
    }

    // Passing a null frame flushes the encoder. Every packet it has ready is rescaled from the
    // codec's time base to the stream's, which the muxer may have changed in
    // avformat_write_header.
    void Send(AVFormatContext* out, AVFrame* frame, AVPacket* packet)
    {
        Check(avcodec_send_frame(Codec, frame) >= 0, "encode");
        while (avcodec_receive_packet(Codec, packet) == 0) {
            av_packet_rescale_ts(packet, Codec->time_base, Stream->time_base);
            packet->stream_index = Stream->index;
            av_interleaved_write_frame(out, packet);
        }
    }
};

void PaintFrameNumber(AVFrame* frame, int number, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Eight equal vertical stripes, bit 7 on the left. At width 160, x 0..19 carries bit 7
            // and x 140..159 carries bit 0, so frame 5 lights x 100..119 and 140..159.
            const int bit = 7 - x * 8 / width;
            // 235 and 16 are video-range white and black. ReadFrameNumber samples the middle of
            // each stripe, far from the 64..192 band it rejects.
            frame->data[0][y * frame->linesize[0] + x] = (number >> bit) & 1 ? 235 : 16;
        }
    // The chroma planes of 4:2:0 are half size, rounded up, and are set to 128 so the picture is
    // grey-scale.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < (height + 1) / 2; ++y)
            std::fill_n(frame->data[p] + y * frame->linesize[p], (width + 1) / 2, uint8_t{128});
}

} // namespace

void WriteTestMovie(const std::string& path, const TMoviePlan& movie)
{
    // Limits FFmpeg's logging to errors.
    av_log_set_level(AV_LOG_ERROR);
    const TKindCodecs kind = CodecsOf(movie.Kind);
    AVFormatContext* out = nullptr;
    Check(avformat_alloc_output_context2(&out, nullptr, kind.Container, path.c_str()) >= 0, "no muxer");
    TEncoder video, audio;
    video.Open(out, kind.Video, [&](AVCodecContext* c) {
        c->width = movie.Width;
        c->height = movie.Height;
        c->pix_fmt = kind.Pixels;
        c->time_base = AVRational{1, movie.Fps};
        c->framerate = AVRational{movie.Fps, 1};
        c->gop_size = 12;
        // B-frames only for MPEG-1. They reorder the pictures, so the decoder tests see delayed
        // output.
        if (kind.Video == AV_CODEC_ID_MPEG1VIDEO) c->max_b_frames = 2;
        // A fixed quantiser: 3 in lambda units. Each frame repeats it through frame->quality
        // below.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        c->bit_rate = 2000000;
    });
    // The sound lasts as long as the pictures, e.g. 75 frames at 25 fps and 44100 Hz give 132300
    // sound frames.
    const int64_t soundFrames = int64_t{movie.Frames} * kind.Rate / movie.Fps;
    TTone tone;
    tone.Rate = kind.Rate;
    tone.Frames = soundFrames;
    // One click per whole second inside the movie. 75 frames at 25 fps click at 0, 1000 and 2000
    // ms; 3000 fails because 3000 * 25 is not below 75000.
    for (int64_t ms = 0; ms * movie.Fps < int64_t{movie.Frames} * 1000; ms += 1000)
        tone.ClicksAtMs.push_back(ms);
    if (movie.Sound)
        audio.Open(out, kind.Audio, [&](AVCodecContext* c) {
            c->sample_rate = kind.Rate;
            // Always stereo, matching TTone's default of 2 channels that ToneSamples renders and
            // FillSamples is told.
            av_channel_layout_default(&c->ch_layout, 2);
            c->sample_fmt = avcodec_find_encoder(kind.Audio)->sample_fmts[0];
            c->bit_rate = 128000;
            c->time_base = AVRational{1, kind.Rate};
        });
    Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "cannot create the file");
    Check(avformat_write_header(out, nullptr) >= 0, "header");

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const std::vector<float> samples = movie.Sound ? ToneSamples(tone) : std::vector<float>();
    const int audioFrameSize = audio.Codec && audio.Codec->frame_size > 0 ? audio.Codec->frame_size : 1024;
    int64_t soundDone = 0;
    // The pass with n equal to Frames only sends the remaining sound, then breaks before painting.
    for (int n = 0; n <= movie.Frames; ++n) {
        // Sound up to the picture's time, so the muxer gets both in order.
        const int64_t until = std::min(soundFrames, int64_t{n} * kind.Rate / movie.Fps);
        while (audio.Codec && soundDone < until) {
            const int count = static_cast<int>(std::min<int64_t>(audioFrameSize, soundFrames - soundDone));
            // As in WriteWithFfmpeg, a fixed-size codec gets its last frame padded with silence.
            frame->nb_samples = audio.Codec->frame_size > 0 ? audioFrameSize : count;
            frame->format = audio.Codec->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &audio.Codec->ch_layout);
            frame->sample_rate = kind.Rate;
            Check(av_frame_get_buffer(frame, 0) >= 0, "frame");
            FillSamples(frame, audio.Codec->sample_fmt, samples, soundDone, count, 2);
            frame->pts = soundDone;
            audio.Send(out, frame, packet);
            av_frame_unref(frame);
            soundDone += count;
        }
        if (n == movie.Frames) break;
        frame->width = movie.Width;
        frame->height = movie.Height;
        // The same AVFrame carries both sound and pictures. av_frame_unref after each send clears
        // it, so its fields are set again here.
        frame->format = kind.Pixels;
        Check(av_frame_get_buffer(frame, 0) >= 0, "frame");
        if (kind.Pixels == AV_PIX_FMT_YUV420P || kind.Pixels == AV_PIX_FMT_YUVJ420P) {
            PaintFrameNumber(frame, n, movie.Width, movie.Height);
        } else {
            // RGB codecs: the same picture, converted.
            AVFrame* yuv = av_frame_alloc();
            yuv->width = movie.Width;
            yuv->height = movie.Height;
            yuv->format = AV_PIX_FMT_YUV420P;
            Check(av_frame_get_buffer(yuv, 0) >= 0, "frame");
            PaintFrameNumber(yuv, n, movie.Width, movie.Height);
            SwsContext* convert =
                sws_getContext(movie.Width, movie.Height, AV_PIX_FMT_YUV420P, movie.Width, movie.Height,
                               kind.Pixels, SWS_POINT, nullptr, nullptr, nullptr);
            Check(convert, "conversion");
            // SWS_POINT copies the nearest pixel without filtering, so the stripe edges stay
            // sharp.
            sws_scale(convert, yuv->data, yuv->linesize, 0, movie.Height, frame->data, frame->linesize);
            sws_freeContext(convert);
            av_frame_free(&yuv);
        }
        frame->pts = n;
        // Needed in QSCALE mode, where each frame's quality sets its quantiser.
        frame->quality = video.Codec->global_quality;
        video.Send(out, frame, packet);
        av_frame_unref(frame);
    }
    // Video is flushed before audio. Each Send drains the packets its encoder still held.
    video.Send(out, nullptr, packet);
    if (audio.Codec) audio.Send(out, nullptr, packet);
    av_write_trailer(out);
    avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avformat_free_context(out);
}

} // namespace ruko::test
