/*
 * Implements a buffered writer on a host descriptor. Writes collect in a 1 MiB buffer whose file
 * offset is start_; Flush writes it there with pwrite and advances start_. Writes of a full buffer
 * or more go straight to the file. CopyRange can hand a range to copy_file_range when the source
 * names one host file for it, flushing first so the kernel writes at start_. The first failed
 * pwrite clears ok_; after that, Write and CopyRange move nothing.
 */
#include "io/filewritestream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/vfs.h>
#include <unistd.h>

namespace ruko {

namespace {

// File systems whose copy_file_range shares blocks, or copies on the server, rather than
// copying page by page.
bool SharesBlocks(int descriptor)
{
    struct statfs info;
    if (fstatfs(descriptor, &info) != 0) return false;
    switch (static_cast<uint32_t>(info.f_type)) {
    case 0x9123683Eu: // btrfs
    case 0x58465342u: // XFS
    case 0x2FC12FC1u: // ZFS
    case 0xCA451A4Eu: // bcachefs
    case 0x6969u:     // NFS
    case 0xFE534D42u: // SMB2
    case 0xFF534D42u: // CIFS
        return true;
    default:
        return false;
    }
}

} // namespace

// Decides once whether CopyRange may try the kernel; WhereShared asks about the destination's file
// system.
TFileWriteStream::TFileWriteStream(int descriptor, TKernelCopy kernelCopy)
    : fd_(descriptor), kernelCopy_(kernelCopy == TKernelCopy::Always ||
                                   (kernelCopy == TKernelCopy::WhereShared && SharesBlocks(descriptor))),
      buffer_(new uint8_t[BufferSize])
{
}

int64_t TFileWriteStream::GetSize()
{
    // The larger of the length written so far and the position, so buffered bytes count toward the
    // size.
    return std::max(size_, GetPosition());
}

void TFileWriteStream::SetPosition(int64_t position)
{
    // Flushes first, so buffered bytes land at their old offset before start_ moves.
    Flush();
    start_ = position;
}

int64_t TFileWriteStream::Write(const void* bytes, int64_t count)
{
    if (count <= 0 || !ok_) return 0;
    // Flushing when the bytes would overflow keeps the file in order. With 1000 bytes buffered, a
    // 1 MiB write first flushes those bytes and then goes directly to the file.
    if (used_ + count > BufferSize) Flush();
    if (count >= BufferSize) {
        if (!WriteAt(bytes, count, start_)) return 0;
        start_ += count;
        size_ = std::max(size_, start_);
        return count;
    }
    std::memcpy(buffer_.get() + used_, bytes, static_cast<size_t>(count));
    used_ += count;
    return count;
}

int64_t TFileWriteStream::CopyRange(const TRangeSource& source, int64_t position, int64_t count)
{
    int64_t offset = 0;
    // Only a source that names one host file for the whole range is offered to the kernel; -1
    // leads straight to the buffered loop.
    const int in = kernelCopy_ && ok_ ? source.HostRange(position, count, offset) : -1;
    int64_t copied = 0;
    if (in >= 0) {
        Flush();
        while (copied < count && ok_) {
            // Rebuilt on each pass from copied and start_, so a retry after EINTR resumes where
            // the kernel stopped.
            loff_t from = offset + copied, to = start_;
            const ssize_t n = copy_file_range(in, &from, fd_, &to, static_cast<size_t>(count - copied), 0);
            if (n < 0 && errno == EINTR) continue;
            // A kernel or file system that cannot copy here will not for the next member either.
            if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL))
                kernelCopy_ = false;
            if (n <= 0) break;
            copied += n;
            start_ += n;
            size_ = std::max(size_, start_);
        }
    }
    // Bytes the kernel did not copy are read into the buffer, which is flushed whenever it fills.
    while (copied < count && ok_) {
        if (used_ == BufferSize) Flush();
        const int64_t want = std::min(count - copied, BufferSize - used_);
        const int64_t got = source.ReadAt(position + copied, buffer_.get() + used_, want);
        if (got <= 0) break;
        used_ += got;
        copied += got;
    }
    // After any failed write, 0 is reported even if some bytes were copied.
    return ok_ ? copied : 0;
}

bool TFileWriteStream::Finish()
{
    Flush();
    return ok_;
}

bool TFileWriteStream::WriteAt(const void* bytes, int64_t count, int64_t offset)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t wrote = pwrite(fd_, p, static_cast<size_t>(count), offset);
        if (wrote < 0 && errno == EINTR) continue;
        // Clears ok_ and returns false, so every later write does nothing.
        if (wrote <= 0) return ok_ = false;
        p += wrote;
        offset += wrote;
        count -= wrote;
    }
    return true;
}

void TFileWriteStream::Flush()
{
    if (used_ > 0 && ok_ && WriteAt(buffer_.get(), used_, start_)) {
        start_ += used_;
        size_ = std::max(size_, start_);
    }
    // The buffer is emptied even when the write failed; ok_ then stays false.
    used_ = 0;
}

} // namespace ruko
