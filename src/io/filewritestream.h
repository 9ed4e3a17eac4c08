#pragma once
// A stream straight into an open host file, through one buffer: nothing of the size of the file
// is held in memory, and the file stays one file whatever its size. Positions are file offsets,
// so an archive can go back to fill in its member table. A failed write makes every later one
// write nothing, and Finish reports it.
#include "io/bigstream.h"

#include <cstdint>
#include <memory>

namespace ruko {

// How CopyRange moves bytes that lie in a host file.
enum class TKernelCopy
{
    // The kernel copies them where the file system can share their blocks between the files
    // (btrfs, XFS, ZFS, bcachefs, network shares); elsewhere (ext4, tmpfs) its page-by-page copy
    // is slower than reading them into the buffer, which is done instead.
    WhereShared,
    Always, // the kernel first, whatever the file system (tests)
    Never,  // always through the buffer
};

class TFileWriteStream final : public TKwBigStream
{
  public:
    TFileWriteStream(int descriptor, TKernelCopy kernelCopy);

    int64_t GetSize() override;
    int64_t GetPosition() override { return start_ + used_; }
    void SetPosition(int64_t position) override;
    int64_t Write(const void* bytes, int64_t count) override;
    // Bytes the kernel cannot copy (an old kernel, a sandbox, a source that is no regular file,
    // a source shorter than it claims) go through the buffer, from where the kernel stopped.
    int64_t CopyRange(const TRangeSource& source, int64_t position, int64_t count) override;
    // Writes what is buffered; false when any write failed.
    [[nodiscard]] bool Finish();

  private:
    static constexpr int64_t BufferSize = 1 << 20;

    bool WriteAt(const void* bytes, int64_t count, int64_t offset);
    void Flush();

    int fd_;
    bool kernelCopy_;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t used_ = 0;  // bytes in the buffer, which starts at start_
    int64_t start_ = 0; // file offset of the buffer
    int64_t size_ = 0;  // the file's length so far
    bool ok_ = true;
};

} // namespace ruko
