/*
 * Opens a container with libavformat over a TKwBigStream. The stream is wrapped in an AVIOContext
 * whose read and seek callbacks call the stream directly. Probing is limited to a whitelist of
 * sound and movie containers, and a demuxer's attempt to open any other resource is refused. The
 * constructor fills a THandles holder one step at a time, so whatever was allocated before a
 * RaiseBadSoundData is released by THandles' destructor. FFmpeg logging is turned off once per
 * process.
 */
#include "media/ffinput.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

#include "io/bigstream.h"
#include "media/decoder.h"

namespace ruko {
namespace {

constexpr int IoBufferSize = 32768;
// "mpegvideo" is an MPEG-1/2 video elementary stream without pack headers (".m1v", and many
// ".mpg" files): movies are known by their content, whatever their extension.
constexpr const char* Containers =
    "wav,w64,asf,avi,mpeg,mpegvideo,mp3,ogg,aiff,au,voc,flac,mov,mp4,m4a,3gp,matroska,webm";

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    int64_t got = static_cast<TKwBigStream*>(opaque)->Read(buffer, size);
    // A read of zero or fewer bytes is reported as end of file, which is how libavformat learns
    // the stream ran out; a short positive read is passed on as is.
    return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekStream(void* opaque, int64_t offset, int whence)
{
    auto* stream = static_cast<TKwBigStream*>(opaque);
    // AVSEEK_FORCE is only a hint, so it is dropped to let the whence comparisons below match.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return stream->GetSize();
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream->GetPosition() : stream->GetSize();
    int64_t target = base + offset;
    // A target outside 0..size fails with -1 and leaves the stream where it was. The size itself
    // is allowed: size 1000, SEEK_END and offset 0 give 1000.
    if (target < 0 || target > stream->GetSize()) return -1;
    stream->SetPosition(target);
    return target;
}

int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

} // namespace

TFfmpegInput::TFfmpegInput(TKwBigStream& stream)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto* buffer = static_cast<uint8_t*>(av_malloc(IoBufferSize));
    if (!buffer) RaiseBadSoundData();
    AVIOContext*& io_ = handles_.Io;
    AVFormatContext*& format_ = handles_.Format;
    // The stream is the opaque pointer handed to both callbacks. Write flag 0 and no write
    // callback make the context read-only.
    io_ = avio_alloc_context(buffer, IoBufferSize, 0, &stream, ReadPacket, nullptr, SeekStream);
    if (!io_) {
        // The context was not created, so the buffer was never handed over and THandles would not
        // free it.
        av_free(buffer);
        RaiseBadSoundData();
    }
    format_ = avformat_alloc_context();
    if (!format_) RaiseBadSoundData();
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = RefuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", Containers, 0);
    av_dict_set(&options, "protocol_whitelist", "", 0);
    int opened = avformat_open_input(&format_, nullptr, nullptr, &options);
    av_dict_free(&options);
    // A failed open has freed the context and set it to null.
    if (opened < 0 || avformat_find_stream_info(format_, nullptr) < 0) RaiseBadSoundData();
}

TFfmpegInput::THandles::~THandles()
{
    // Format is closed first. With the custom-IO flag set, closing leaves pb alone, so the AVIO
    // buffer and context are freed here. The buffer is taken from Io because libavformat may have
    // replaced the one allocated.
    avformat_close_input(&Format);
    if (Io) av_freep(&Io->buffer);
    avio_context_free(&Io);
}

} // namespace ruko
