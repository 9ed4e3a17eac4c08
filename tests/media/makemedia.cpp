/*
 * Builds the test sounds and the MIDI song that the media tests decode. ToneSamples renders one
 * interleaved float signal: a sine with square-wave clicks laid over it at the given times.
 * FillSamples copies that signal into FFmpeg frames. Vorbis goes through libvorbisenc; every other
 * kind goes through an FFmpeg encoder and muxer. MakeTestSound writes a temporary file and returns
 * its bytes, because both encoder paths write only to a path.
 */
#include "makemedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <unistd.h>

namespace ruko::test {

std::vector<float> ToneSamples(const TTone& tone)
{
    // Frames * Channels floats, interleaved: the sample of frame f and channel c is at f *
    // Channels + c.
    std::vector<float> out(static_cast<size_t>(tone.Frames * tone.Channels));
    // A click lasts 2 ms, e.g. 44100 / 500 = 88 frames, or 22050 / 500 = 44.
    const int64_t clickFrames = tone.Rate / 500;
    for (int64_t f = 0; f < tone.Frames; ++f) {
        double v = tone.Frequency > 0
                       ? tone.Level * std::sin(2 * std::numbers::pi * tone.Frequency * f / tone.Rate)
                       : 0;
        for (int64_t ms : tone.ClicksAtMs) {
            // Truncating integer math: a click at 250 ms at 22050 Hz starts at frame 5512.
            int64_t at = ms * tone.Rate / 1000;
            // The click replaces the tone rather than adding to it. It is a square wave of period
            // 8 frames, 4 frames at +0.9 then 4 at -0.9, so it stays above the 16000 threshold
            // that the decoder tests look for.
            if (f >= at && f < at + clickFrames) v = (f - at) % 8 < 4 ? 0.9 : -0.9;
        }
        // With OnlyChannel set, only that channel carries v and the rest are silent. Otherwise
        // channel 0 gets v and every other channel gets half, so a swap of left and right shows
        // up.
        for (int c = 0; c < tone.Channels; ++c)
            out[static_cast<size_t>(f * tone.Channels + c)] =
                static_cast<float>(tone.OnlyChannel >= 0 ? (c == tone.OnlyChannel ? v : 0)
                                   : c == 0              ? v
                                                         : v * 0.5);
    }
    return out;
}

void FillSamples(AVFrame* frame, int format, const std::vector<float>& samples, int64_t done, int n,
                 int channels)
{
    const auto sampleFormat = static_cast<AVSampleFormat>(format);
    const bool planar = av_sample_fmt_is_planar(sampleFormat);
    for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < channels; ++c) {
            // Positions at or past n are written as silence, which pads a fixed-size codec's last
            // frame.
            float v = i < n ? samples[static_cast<size_t>((done + i) * channels + c)] : 0.0f;
            // Planar formats keep one plane per channel, indexed by i. Interleaved formats use
            // plane 0 with i * channels + c.
            int k = planar ? i : i * channels + c;
            uint8_t* plane = frame->extended_data[planar ? c : 0];
            switch (sampleFormat) {
            case AV_SAMPLE_FMT_U8:
                // Unsigned 8-bit centres on 128, e.g. 0.25 becomes lround(31.75) + 128 = 160.
                plane[k] = static_cast<uint8_t>(std::lround(v * 127) + 128);
                break;
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(plane)[k] = static_cast<int16_t>(std::lround(v * 32767));
                break;
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(plane)[k] = v;
                break;
            // Only the formats the encoders used here ask for are handled. Any other format throws
            // rather than writing garbage.
            default:
                throw std::runtime_error("makemedia: sample format");
            }
        }
}

namespace {

void Check(bool ok, const char* what)
{
    // Every encoder failure becomes a std::runtime_error, so a test fails with the step that went
    // wrong.
    if (!ok) throw std::runtime_error(std::string("makemedia: ") + what);
}

void WriteVorbis(const std::string& path, const TTone& tone)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // VBR quality 0.6. A nonzero return means libvorbisenc has no mode for this rate and channel
    // count.
    Check(vorbis_encode_init_vbr(&info, tone.Channels, tone.Rate, 0.6f) == 0, "vorbis setup");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state os;
    // The single logical stream has serial number 1.
    ogg_stream_init(&os, 1);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file, "cannot create the file");
    // With flush true, every buffered packet is forced onto pages, even partly filled ones. With
    // flush false, only pages that are full are written.
    auto writePages = [&](bool flush) {
        ogg_page page;
        while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
            std::fwrite(page.header, 1, page.header_len, file);
            std::fwrite(page.body, 1, page.body_len, file);
        }
    };
    ogg_packet h1, h2, h3;
    vorbis_analysis_headerout(&dsp, &comment, &h1, &h2, &h3);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_stream_packetin(&os, &h3);
    // The three header packets are flushed onto pages of their own before any audio packet is
    // queued.
    writePages(true);
    std::vector<float> samples = ToneSamples(tone);
    int64_t done = 0;
    for (;;) {
        // At most 1024 frames per pass. Once every frame is in, n is zero or less.
        const int64_t n = std::min<int64_t>(1024, tone.Frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (int64_t i = 0; i < n; ++i)
                for (int c = 0; c < tone.Channels; ++c)
                    buffer[c][i] = samples[static_cast<size_t>((done + i) * tone.Channels + c)];
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        } else {
            // Writing zero frames marks the end of the stream, so the encoder releases its last
            // blocks and the final packet.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&os, &packet);
                writePages(false);
            }
        }
        // The break comes only after the end-of-stream pass has drained every block.
        if (n <= 0) break;
    }
    // Forces out the last, partly filled page.
    writePages(true);
    std::fclose(file);
    ogg_stream_clear(&os);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

void WriteWithFfmpeg(const std::string& path, const TTone& tone)
{
    // WMA goes into ASF, MP2 into a raw MPEG audio file, and each WAV kind into WAV.
    const char* container = tone.Kind == TTestSound::Wma   ? "asf"
                            : tone.Kind == TTestSound::Mp2 ? "mp2"
                                                           : "wav";
    AVCodecID id = tone.Kind == TTestSound::WavU8        ? AV_CODEC_ID_PCM_U8
                   : tone.Kind == TTestSound::WavS16     ? AV_CODEC_ID_PCM_S16LE
                   : tone.Kind == TTestSound::WavMsAdpcm ? AV_CODEC_ID_ADPCM_MS
                   : tone.Kind == TTestSound::Mp2        ? AV_CODEC_ID_MP2
                                                         : AV_CODEC_ID_WMAV2;
    const AVCodec* codec = avcodec_find_encoder(id);
    Check(codec, "no encoder");
    AVFormatContext* out = nullptr;
    Check(avformat_alloc_output_context2(&out, nullptr, container, path.c_str()) >= 0, "no muxer");
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = tone.Rate;
    av_channel_layout_default(&enc->ch_layout, tone.Channels);
    // The encoder's first listed format is used. FillSamples must handle it, or it throws.
    enc->sample_fmt = codec->sample_fmts[0];
    enc->bit_rate = 128000;
    enc->time_base = AVRational{1, tone.Rate};
    // Set before avcodec_open2, because the codec produces its global header while opening.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(enc, codec, nullptr) >= 0, "encoder refused the format");
    avcodec_parameters_from_context(stream->codecpar, enc);
    // Only a starting value: avformat_write_header may replace it, which is why drain rescales
    // each packet.
    stream->time_base = enc->time_base;
    Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "cannot create the file");
    Check(avformat_write_header(out, nullptr) >= 0, "header");

    std::vector<float> samples = ToneSamples(tone);
    // Fixed-size codecs such as MP2 or ADPCM report frame_size. PCM reports 0 and is fed 1024
    // frames at a time.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (int64_t done = 0; done < tone.Frames; done += frameSize) {
        const int n = static_cast<int>(std::min<int64_t>(frameSize, tone.Frames - done));
        // An MP2 frame_size of 1152 with 44100 frames gives 39 frames, the last holding 324 real
        // frames and 828 silent ones.
        frame->nb_samples = enc->frame_size > 0 ? frameSize : n; // fixed-size codecs get the end padded
        frame->format = enc->sample_fmt;
        // av_frame_unref below clears the format, layout, rate and buffer, so they are set again
        // on each pass.
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = tone.Rate;
        Check(av_frame_get_buffer(frame, 0) >= 0, "frame");
        FillSamples(frame, enc->sample_fmt, samples, done, n, tone.Channels);
        // pts counts frames, in the encoder's 1/Rate time base.
        frame->pts = done;
        Check(avcodec_send_frame(enc, frame) >= 0, "encode");
        av_frame_unref(frame);
        drain();
    }
    // A null frame puts the encoder into flushing, so the following drain collects its delayed
    // packets.
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(out);
    avio_closep(&out->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(out);
}

} // namespace

std::vector<uint8_t> SampleSong()
{
    auto chunk = [](const char* id, std::vector<uint8_t> body) {
        // A chunk is its 4-byte id, then the body size as a 32-bit big-endian number, then the
        // body.
        std::vector<uint8_t> b(id, id + 4);
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(body.size() >> s));
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    std::vector<uint8_t> song = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
    // Tempo track: 500000 µs a quarter, then 250000 from tick 960.
    auto tempo = chunk("MTrk", {0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x87, 0x40, 0xFF, 0x51, 3, 0x03, 0xD0,
                                0x90, 0x00, 0xFF, 0x2F, 0x00});
    auto notes = chunk("MTrk", {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, // GM system on
                                0x00, 0xC0, 0x00, 0x00, 0xB0, 0x40, 0x7F,       // piano, pedal down
                                0x00, 0x90, 60,   100,  0x83, 0x60, 64,   100,  // running status
                                0x83, 0x60, 67,   100,  0x00, 0xB0, 0x40, 0x00, // pedal up
                                0x83, 0x60, 0x80, 60,   0,    0x00, 64,   0,
                                0x00, 67,   0,    0x87, 0x40, 0xFF, 0x2F, 0x00});
    // The header chunk comes first, then the tempo track, then the note track.
    song.insert(song.end(), tempo.begin(), tempo.end());
    song.insert(song.end(), notes.begin(), notes.end());
    return song;
}

void WriteTestSound(const std::string& path, const TTone& tone)
{
    // Vorbis takes the libvorbisenc path; every other kind is written through FFmpeg.
    if (tone.Kind == TTestSound::Vorbis)
        WriteVorbis(path, tone);
    else
        WriteWithFfmpeg(path, tone);
}

std::vector<uint8_t> MakeTestSound(const TTone& tone)
{
    char name[] = "/tmp/rukomediaXXXXXX";
    // mkstemp replaces the XXXXXX with a unique name and creates the file. The descriptor is
    // closed at once because both writers open the file by its path.
    int fd = mkstemp(name);
    Check(fd >= 0, "temporary file");
    close(fd);
    WriteTestSound(name, tone);
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The temporary file is removed once its bytes are in memory.
    std::remove(name);
    return bytes;
}

} // namespace ruko::test
