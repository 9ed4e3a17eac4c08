/*
 * Implements the stream family: a base class whose copy helpers move bytes through a heap block
 * using only the virtual Read and Write, a growable memory stream, a logical file split across
 * numbered host parts, a buffered sequential reader, and a locked window over a range source.
 * TKwBigFileStream is both a stream with a cursor (position_) and a range source whose ReadAt
 * keeps no cursor. That lets TRangeStream windows share one open file through a shared_ptr while
 * each keeps its own position under its mutex. Parts are opened in order, and a part follows only
 * a full one. ReadAt, Write and HostRange rely on this when they map a logical offset to part =
 * offset / partSize_ and offset % partSize_.
 */
#include "io/bigstream.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"

#include "io/fields.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ruko {

// Copies through one buffer of min(count, 1 MiB) and returns the bytes actually written. For count
// 2,500,000 the buffer is 1,048,576 bytes, and the reads are 1,048,576, 1,048,576 and then
// 402,848.
int64_t TKwBigStream::CopyFromBig(TKwBigStream& source, int64_t count)
{
    // A count of 0 means the whole source: it is rewound first, so the copy starts at its byte 0
    // whatever its position was.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t copied = 0;
    while (copied < count) {
        int64_t want = std::min<int64_t>(count - copied, static_cast<int64_t>(buffer.size()));
        int64_t got = source.Read(buffer.data(), want);
        // An exhausted or failing source ends the copy early; the return value shows how far it
        // got.
        if (got <= 0) break;
        int64_t wrote = Write(buffer.data(), got);
        copied += wrote;
        // A short write stops the loop, so copied counts only bytes that reached this stream, even
        // if more were read.
        if (wrote < got) break;
    }
    return copied;
}

// Reads the source positionally, so no source cursor moves. A count of 0 or below returns 0 before
// anything is allocated.
int64_t TKwBigStream::CopyRange(const TRangeSource& source, int64_t position, int64_t count)
{
    // A block small enough for the allocator to hand the same one back for the next member, and
    // left uninitialised: a save copies every slot it does not change.
    constexpr int64_t BlockSize = 64 * 1024;
    const int64_t blockSize = std::min(count, BlockSize);
    if (blockSize <= 0) return 0;
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(blockSize)]);
    int64_t copied = 0;
    while (copied < count) {
        const int64_t got =
            source.ReadAt(position + copied, block.get(), std::min(count - copied, blockSize));
        // ReadAt gives 0 at or past the source's end, which ends a copy that asked for more than
        // the source holds.
        if (got <= 0) break;
        const int64_t wrote = Write(block.get(), got);
        copied += wrote;
        if (wrote < got) break;
    }
    return copied;
}

void TKwBigMemoryStream::SetPosition(int64_t pos)
{
    // Clamped into [0, size]: the position never stands past the end, so Write never leaves a gap.
    position_ = std::clamp<int64_t>(pos, 0, GetSize());
}

// Overwrites from position_ and grows the vector when the write runs past its end. With size 10,
// position 8 and count 5, the vector grows to 13 and the position becomes 13.
int64_t TKwBigMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    size_t end = static_cast<size_t>(position_ + count);
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = static_cast<int64_t>(end);
    return count;
}

int64_t TKwBigMemoryStream::Read(void* buffer, int64_t count)
{
    // The bytes left after position_, limited to count and never negative; a negative count reads
    // nothing.
    int64_t available = std::clamp<int64_t>(GetSize() - position_, 0, std::max<int64_t>(count, 0));
    if (available > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(available));
    position_ += available;
    return available;
}

// Moves the bytes out to the caller and rewinds; Clear before writing again, since the vector left
// behind is moved-from.
std::vector<uint8_t> TKwBigMemoryStream::TakeBytes()
{
    position_ = 0;
    return std::move(bytes_);
}

void TKwBigMemoryStream::Clear()
{
    bytes_.clear();
    position_ = 0;
}

void TKwBigMemoryStream::LoadFromFile(const std::string& hostPath)
{
    std::string content;
    if (!ReadHostFile(hostPath, content))
        RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), Utf8ToCp932(hostPath).c_str()));
    // Reached only when the read succeeded: a failure raises first and leaves the contents
    // unchanged.
    bytes_.assign(content.begin(), content.end());
    position_ = 0;
}

void TKwBigMemoryStream::SaveToFile(const std::string& hostPath)
{
    // Saves the whole buffer regardless of position_.
    std::string_view content(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    if (!WriteHostFileAtomic(hostPath, content))
        RaiseError(
            FormatText(Utf8ToCp932("%s:ファイルに書き込めません").c_str(), Utf8ToCp932(hostPath).c_str()));
}

int64_t TMemoryRangeSource::ReadAt(int64_t position, void* buffer, int64_t count) const
{
    int64_t size = SourceSize();
    // Positions outside [0, size) and non-positive counts give 0. Otherwise the count is cut to
    // what remains: size 100, position 90, count 20 copies 10.
    if (position < 0 || position >= size || count <= 0) return 0;
    int64_t take = std::min(count, size - position);
    std::memcpy(buffer, bytes_.data() + position, static_cast<size_t>(take));
    return take;
}

// --- TKwBigFileStream ---------------------------------------------------------------------------

namespace {

int64_t DescriptorSize(int fd)
{
    struct stat info;
    // A descriptor fstat cannot query counts as empty. It then adds nothing to SourceSize and ends
    // the constructor's part scan.
    return fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// pread/pwrite until done, retrying interrupted calls.
int64_t ReadFully(int fd, int64_t offset, void* buffer, int64_t count)
{
    // Returns fewer than count at end of file (pread gives 0) or on an error other than EINTR;
    // ReadAt treats a short result as the end.
    int64_t done = 0;
    while (done < count) {
        ssize_t got = pread(fd, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(count - done),
                            static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

int64_t WriteFully(int fd, int64_t offset, const void* buffer, int64_t count)
{
    // A zero or failing pwrite ends the loop; the short count reaches Write, which stops there.
    int64_t done = 0;
    while (done < count) {
        ssize_t wrote = pwrite(fd, static_cast<const uint8_t*>(buffer) + done,
                               static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += wrote;
    }
    return done;
}

} // namespace

// Index 0 is the path unchanged. For other indexes the extension is stripped only when its dot is
// in the last path component, so "dir.v2/game" keeps its whole name. ("save/game.dat", 2) gives
// "save/game.002"; index 1000 gives ".1000", since %.3d pads but never cuts.
std::string TKwBigFileStream::PartName(const std::string& hostPath, int index)
{
    if (index == 0) return hostPath;
    size_t slash = hostPath.rfind('/');
    size_t dot = hostPath.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? hostPath.substr(0, dot)
                           : hostPath;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%.3d", index);
    return stem + suffix;
}

// A partSize of 0 or below becomes the default, so the offset arithmetic never divides by zero.
TKwBigFileStream::TKwBigFileStream(const std::string& hostPath, TFileMode mode, int64_t partSize)
    : fileName_(hostPath), mode_(mode), partSize_(partSize > 0 ? partSize : DefaultPartSize)
{
    if (mode_ == TFileMode::Create) {
        // Create removes part 0, part 1 and so on, until unlink reports a name as missing. Only
        // then is part 0 created.
        for (int i = 0;; ++i)
            if (unlink(PartName(fileName_, i).c_str()) != 0 && errno == ENOENT) break;
        if (!OpenPart(0, true))
            RaiseError(FormatText(Utf8ToCp932("%s:ファイルを作成できません").c_str(),
                                  Utf8ToCp932(hostPath).c_str()));
        return;
    }
    if (!OpenPart(0, false))
        RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), Utf8ToCp932(hostPath).c_str()));
    // Stops at the first part shorter than partSize_, or at the first next part that cannot be
    // opened.
    while (DescriptorSize(parts_.back()) == partSize_ && OpenPart(PartCount(), false)) {
    }
}

TKwBigFileStream::~TKwBigFileStream()
{
    // Writable streams fsync every part before closing. Flush's result is dropped here, so callers
    // who must know call Flush first.
    if (mode_ != TFileMode::Read) Flush();
    for (int fd : parts_)
        close(fd);
}

// Appends a descriptor. Every caller passes 0 or PartCount(), so parts_[i] is always part i. Only
// Create truncates; ReadWrite keeps the bytes of a part it reopens.
bool TKwBigFileStream::OpenPart(int index, bool create)
{
    std::string name = PartName(fileName_, index);
    int flags = O_CLOEXEC;
    if (mode_ == TFileMode::Read)
        flags |= O_RDONLY;
    else
        flags |= O_RDWR;
    if (create) flags |= O_CREAT | (mode_ == TFileMode::Create ? O_TRUNC : 0);
    int fd = open(name.c_str(), flags, 0644);
    if (fd < 0) return false;
    struct stat info;
    // Rejects a directory or device with a matching name, and closes it so the descriptor is not
    // kept.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    parts_.push_back(fd);
    return true;
}

// Queried afresh on each call, so it includes bytes written since the last call.
int64_t TKwBigFileStream::SourceSize() const
{
    int64_t size = 0;
    for (int fd : parts_)
        size += DescriptorSize(fd);
    return size;
}

// Succeeds only when the whole range lies inside one part. With 1 GiB parts, position 1 GiB + 10
// maps to part 1, offset 10. A count that runs past that part's end gives -1.
int TKwBigFileStream::HostRange(int64_t position, int64_t count, int64_t& offset) const
{
    if (position < 0 || count < 0) return -1;
    const auto part = static_cast<size_t>(position / partSize_);
    offset = position % partSize_;
    if (part >= parts_.size() || count > partSize_ - offset) return -1;
    return parts_[part];
}

void TKwBigFileStream::SetPosition(int64_t pos)
{
    position_ = std::clamp<int64_t>(pos, 0, GetSize());
}

// Reads up to the end of the current part on each step. With parts of 100 bytes, position 95 and
// count 10 read 5 bytes from part 0 at offset 95, then 5 from part 1 at offset 0. A negative
// position reads nothing.
int64_t TKwBigFileStream::ReadAt(int64_t position, void* buffer, int64_t count) const
{
    int64_t done = 0;
    while (done < count && position >= 0) {
        size_t part = static_cast<size_t>((position + done) / partSize_);
        int64_t offset = (position + done) % partSize_;
        if (part >= parts_.size()) break;
        int64_t want = std::min(count - done, partSize_ - offset);
        int64_t got = ReadFully(parts_[part], offset, static_cast<uint8_t*>(buffer) + done, want);
        done += got;
        if (got < want) break; // a short part ends the logical file
    }
    return done;
}

int64_t TKwBigFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    int64_t got = ReadAt(position_, buffer, count);
    position_ += got;
    return got;
}

// Writes part by part and creates a part when position_ reaches it. Returns what was written
// before a part could not be created or a write fell short; Read mode writes nothing.
int64_t TKwBigFileStream::Write(const void* buffer, int64_t count)
{
    if (mode_ == TFileMode::Read || count <= 0) return 0;
    int64_t done = 0;
    while (done < count) {
        int part = static_cast<int>(position_ / partSize_);
        int64_t offset = position_ % partSize_;
        // position_ never exceeds the size, so part is at most PartCount() and this opens at most
        // one new part.
        while (part >= PartCount())
            if (!OpenPart(PartCount(), true)) return done;
        int64_t want = std::min(count - done, partSize_ - offset);
        int64_t wrote = WriteFully(parts_[static_cast<size_t>(part)], offset,
                                   static_cast<const uint8_t*>(buffer) + done, want);
        done += wrote;
        position_ += wrote;
        if (wrote < want) break;
    }
    return done;
}

bool TKwBigFileStream::Flush()
{
    bool ok = true;
    for (int fd : parts_)
        ok = fsync(fd) == 0 && ok;
    return ok;
}

// --- TKwBuffBigStream ---------------------------------------------------------------------------

TKwBuffBigStream::~TKwBuffBigStream()
{
    // Bytes read ahead but not handed out; the source is moved back by that many, so it stands
    // after the last byte delivered.
    int64_t unread = static_cast<int64_t>(buffer_.size() - used_);
    if (unread > 0) source_.SetPosition(source_.GetPosition() - unread);
}

int64_t TKwBuffBigStream::Read(void* buffer, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        if (used_ == buffer_.size()) {
            // Asks for at most BufferSize, and never more than the source has left, so a refill
            // never reads past the source's end.
            int64_t want = std::clamp<int64_t>(source_.GetSize() - source_.GetPosition(), 0, BufferSize);
            buffer_.resize(static_cast<size_t>(want));
            used_ = 0;
            int64_t got = want > 0 ? source_.Read(buffer_.data(), want) : 0;
            // Shrunk to what was actually read, so the unread count in the destructor stays exact
            // after a short read.
            buffer_.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
            if (buffer_.empty()) break; // the source delivered nothing: stop instead of spinning
        }
        int64_t take = std::min<int64_t>(count - done, static_cast<int64_t>(buffer_.size() - used_));
        std::memcpy(static_cast<uint8_t*>(buffer) + done, buffer_.data() + used_, static_cast<size_t>(take));
        used_ += static_cast<size_t>(take);
        done += take;
    }
    return done;
}

void TKwBuffBigStream::ReadExact(void* buffer, int64_t count)
{
    // A negative count counts as damage, not as an empty read.
    if (count < 0 || Read(buffer, count) != count) RaiseDamaged();
}

uint32_t TKwBuffBigStream::ReadU32()
{
    uint8_t bytes[4];
    ReadExact(bytes, 4);
    // Little-endian: bytes 01 02 03 04 give 0x04030201.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// --- TRangeStream -------------------------------------------------------------------------------

TRangeStream::TRangeStream(std::shared_ptr<const TRangeSource> source, int64_t start, int64_t length)
    : source_(std::move(source))
{
    // A null source behaves as empty: start and length become 0 and Read returns 0.
    int64_t size = source_ ? source_->SourceSize() : 0;
    start_ = std::clamp<int64_t>(start, 0, size);
    // With a source of 100 bytes, start 90 and length 50 give start 90 and length 10; start 150
    // gives start 100 and length 0.
    length_ = std::clamp<int64_t>(length, 0, size - start_);
}

std::unique_ptr<TRangeStream> TRangeStream::OpenFile(const std::string& hostPath)
{
    // Only an ERukoError, raised when part 0 cannot be opened, becomes nullptr. The window covers
    // every part the constructor found.
    try {
        auto file = std::make_shared<TKwBigFileStream>(hostPath, TFileMode::Read);
        int64_t size = file->SourceSize();
        return std::make_unique<TRangeStream>(std::move(file), 0, size);
    } catch (const ERukoError&) {
        return nullptr;
    }
}

std::unique_ptr<TRangeStream> TRangeStream::OverBytes(std::vector<uint8_t> bytes)
{
    auto source = std::make_shared<TMemoryRangeSource>(std::move(bytes));
    int64_t size = source->SourceSize();
    return std::make_unique<TRangeStream>(std::move(source), 0, size);
}

int64_t TRangeStream::GetPosition()
{
    std::lock_guard<std::mutex> guard(lock_);
    return position_;
}

void TRangeStream::SetPosition(int64_t pos)
{
    Seek(pos, TSeekOrigin::Begin);
}

int64_t TRangeStream::Seek(int64_t offset, TSeekOrigin origin)
{
    std::lock_guard<std::mutex> guard(lock_);
    int64_t target = position_;
    switch (origin) {
    case TSeekOrigin::Begin:
        target = offset;
        break;
    case TSeekOrigin::Current:
        target = position_ + offset;
        break;
    case TSeekOrigin::End:
        target = length_ + offset;
        break;
    }
    // Seeking before the start or past the end stops at that edge.
    position_ = std::clamp<int64_t>(target, 0, length_);
    return position_;
}

int64_t TRangeStream::Read(void* buffer, int64_t count)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Cut to what remains in the window. A negative count or a full window gives take ≤ 0 and
    // returns 0.
    int64_t take = std::min(count, length_ - position_);
    if (take <= 0 || !source_) return 0;
    int64_t got = source_->ReadAt(start_ + position_, buffer, take);
    // The lock is held across the source read, so concurrent readers of one window never claim the
    // same bytes. A negative result from the source moves nothing.
    position_ += std::max<int64_t>(got, 0);
    return std::max<int64_t>(got, 0);
}

} // namespace ruko
