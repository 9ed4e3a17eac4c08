/*
 * Tests the program's streams. A file write stream copies ranges from a source either by the
 * kernel, from the host descriptor the source names, or through memory. A big-file stream spreads
 * one logical file over numbered parts of a fixed size. A range stream reads a window of a source,
 * and a buffered reader sits over a big stream. The fixtures create files in a scratch folder and
 * read them back, and two small classes here feed the streams misleading answers.
 */
#include "base/error.h"
#include "fixtures.h"
#include "io/bigstream.h"
#include "io/fields.h"
#include "io/filewritestream.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ruko {
namespace {

using test::TScratchFolder;

// Bytes in memory that claim to lie in a host descriptor at the same positions.
class THostClaimingSource final : public TRangeSource
{
  public:
    THostClaimingSource(std::string bytes, int descriptor) : bytes_(std::move(bytes)), fd_(descriptor) {}
    int64_t SourceSize() const override { return static_cast<int64_t>(bytes_.size()); }
    int64_t ReadAt(int64_t position, void* buffer, int64_t count) const override
    {
        // Bytes left from position, kept between 0 and count: a position at or past the end gives
        // 0, and near the end it gives only what remains.
        const int64_t n = std::clamp<int64_t>(SourceSize() - position, 0, count);
        std::memcpy(buffer, bytes_.data() + position, static_cast<size_t>(n));
        return n;
    }
    // The length is ignored, so the claim covers any range, even when the descriptor is a pipe or
    // a file shorter than the range.
    int HostRange(int64_t position, int64_t, int64_t& offset) const override
    {
        offset = position;
        return fd_;
    }

  private:
    std::string bytes_;
    int fd_;
};

// Ranges copied into a file: by the kernel from a host file, and through memory wherever the
// kernel stops (a descriptor it cannot copy from, a host file shorter than the range, no kernel
// copy asked for), the copy going on from where it stopped.
TEST(FileWriteStreamTest, CopiedRangesArriveWhereverTheKernelStops)
{
    TScratchFolder dir;
    // Three MiB. The term i / 4096 shifts each 4096-byte block, so unlike i * 7 alone, the pattern
    // does not repeat every 256 bytes, and a range read from the wrong offset would not compare
    // equal.
    std::string content(3 << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 4096);
    test::WriteHost(dir / "whole.bin", content);
    // Holds only the first 100000 bytes, so the 2 MiB range copied from offset 10 runs past this
    // file's end.
    test::WriteHost(dir / "short.bin", content.substr(0, 100000));
    const int whole = open((dir / "whole.bin").c_str(), O_RDONLY);
    const int shortFile = open((dir / "short.bin").c_str(), O_RDONLY);
    int pipeEnds[2];
    // Only the read end of the pipe is handed to the source, and nothing is ever written to it.
    ASSERT_TRUE(whole >= 0 && shortFile >= 0 && pipe(pipeEnds) == 0);
    struct Case
    {
        const char* what;
        int descriptor;
        TKernelCopy way;
    } cases[] = {
        {"host file", whole, TKernelCopy::Always},
        {"not asked", whole, TKernelCopy::Never},
        {"file system's choice", whole, TKernelCopy::WhereShared},
        {"pipe", pipeEnds[0], TKernelCopy::Always},
        {"short host file", shortFile, TKernelCopy::Always},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const THostClaimingSource source(content, c.descriptor);
        const std::string path = dir / "out.bin";
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(out, 0);
        {
            TFileWriteStream stream(out, c.way);
            WriteExact(stream, "head", 4);
            // Copies 2 MiB from source offset 10, then 5 bytes from offset 0, giving a position of
            // 4 + 2097152 + 5.
            CopyExact(stream, source, 10, 2 << 20);
            CopyExact(stream, source, 0, 5);
            EXPECT_EQ(stream.GetPosition(), 4 + (2 << 20) + 5);
            // Seeking back over the written head after the copies and overwriting byte 1 must turn
            // "head" into "hEad".
            stream.SetPosition(1);
            WriteExact(stream, "E", 1);
            // The stream is destroyed at the end of this block, before out is closed and the file
            // is read back.
            EXPECT_TRUE(stream.Finish());
        }
        close(out);
        EXPECT_TRUE(test::ReadHost(path) == "hEad" + content.substr(10, 2 << 20) + content.substr(0, 5));
    }
    for (int fd : {whole, shortFile, pipeEnds[0], pipeEnds[1]})
        close(fd);
}

TEST(BigFileStreamTest, ThreePartsReadAsOneStreamAcrossBothSeams)
{
    TScratchFolder dir;
    std::string path = dir / "game.dat";
    std::string content = "abcdefghijklmnopqrstu"; // 21 bytes in parts of 8: 8 + 8 + 5
    {
        TKwBigFileStream out(path, TFileMode::Create, 8);
        EXPECT_EQ(out.Write(content.data(), 21), 21);
    }
    // The named file keeps the first 8 bytes, and each further part takes its number as an
    // extension.
    EXPECT_EQ(test::ReadHost(dir / "game.001"), "ijklmnop");
    EXPECT_EQ(test::ReadHost(dir / "game.002"), "qrstu");
    TKwBigFileStream in(path, TFileMode::Read, 8);
    EXPECT_EQ(in.PartCount(), 3);
    EXPECT_EQ(in.GetSize(), 21);
    std::string read(12, '\0');
    // Bytes 5 to 16 cross both seams, at 8 and at 16.
    in.SetPosition(5);
    EXPECT_EQ(in.Read(read.data(), 12), 12);
    EXPECT_EQ(read, "fghijklmnopq");
}

// Exactly one full part of 4 bytes makes no data.001, and a single byte written at position 4 then
// creates it.
TEST(BigFileStreamTest, NextPartIsCreatedOnlyPastAFullPart)
{
    TScratchFolder dir;
    std::string path = dir / "data.bin";
    {
        TKwBigFileStream out(path, TFileMode::Create, 4);
        out.Write("1234", 4);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "data.001"));
    {
        TKwBigFileStream out(path, TFileMode::ReadWrite, 4);
        out.SetPosition(4);
        out.Write("5", 1);
    }
    EXPECT_EQ(test::ReadHost(dir / "data.001"), "5");
}

// game.dat holds 3 bytes, fewer than the part size of 8, so the set ends there and game.001 adds
// nothing to the size.
TEST(BigFileStreamTest, AStrayPartAfterAShortPartIsIgnored)
{
    TScratchFolder dir;
    test::WriteHost(dir / "game.dat", "abc");
    test::WriteHost(dir / "game.001", "zzz");
    TKwBigFileStream in(dir / "game.dat", TFileMode::Read, 8);
    EXPECT_EQ(in.GetSize(), 3);
}

TEST(BigFileStreamTest, CreateDeletesOldPartsAndMissingFileRaises)
{
    TScratchFolder dir;
    test::WriteHost(dir / "a.dat", "12345678");
    test::WriteHost(dir / "a.001", "x");
    {
        TKwBigFileStream out(dir / "a.dat", TFileMode::Create, 8);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "a.001"));
    EXPECT_THROW(TKwBigFileStream(dir / "missing", TFileMode::Read), ERukoError);
}

TEST(RangeStreamTest, SeeksClampToTheWindowAndReadsStopAtItsEnd)
{
    auto source = std::make_shared<TMemoryRangeSource>(test::Bytes("0123456789"));
    // The window starts at offset 2 and is 5 bytes long.
    TRangeStream range(source, 2, 5); // "23456"
    struct Case
    {
        int64_t offset;
        TSeekOrigin origin;
        int64_t expected;
    };
    // Seeks are clamped to the window's 0 to 5: -3 from Begin gives 0, 9 gives 5, Current from 2
    // plus 1 gives 3, and End plus 4 gives 5.
    const Case cases[] = {
        {-3, TSeekOrigin::Begin, 0},  {9, TSeekOrigin::Begin, 5}, {2, TSeekOrigin::Begin, 2},
        {1, TSeekOrigin::Current, 3}, {-1, TSeekOrigin::End, 4},  {4, TSeekOrigin::End, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(range.Seek(c.offset, c.origin), c.expected);
    char buffer[8] = {};
    // The last seek left the position at 5, the window's end.
    EXPECT_EQ(range.Read(buffer, 8), 0);
    range.Seek(3, TSeekOrigin::Begin);
    // From 3, only 2 of the window's bytes remain.
    EXPECT_EQ(range.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "56");
}

TEST(RangeStreamTest, AnEmptyWindowStaysEmpty)
{
    auto source = std::make_shared<TMemoryRangeSource>(test::Bytes("0123456789"));
    TRangeStream range(source, 4, 0);
    char buffer[4];
    EXPECT_EQ(range.GetSize(), 0);
    EXPECT_EQ(range.Read(buffer, 4), 0);
}

TEST(BuffBigStreamTest, SourceStandsAfterTheLastByteDelivered)
{
    std::vector<uint8_t> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    TKwBigMemoryStream source(bytes);
    {
        TKwBuffBigStream reader(source);
        std::vector<uint8_t> out(150000);
        EXPECT_EQ(reader.Read(out.data(), 150000), 150000);
        EXPECT_EQ(out[149999], bytes[149999]);
        // Reads the four bytes least significant first.
        EXPECT_EQ(reader.ReadU32(), uint32_t{bytes[150000]} | uint32_t{bytes[150001]} << 8 |
                                        uint32_t{bytes[150002]} << 16 | uint32_t{bytes[150003]} << 24);
    }
    // Once the reader is destroyed, the source stands after byte 150003, whatever the reader had
    // read ahead.
    EXPECT_EQ(source.GetPosition(), 150004);
}

// A stream that claims more bytes than it delivers.
class TLyingStream : public TKwBigStream
{
  public:
    explicit TLyingStream(std::string bytes) : bytes_(std::move(bytes)) {}
    // Claims 1 MiB but holds only the bytes it was given.
    int64_t GetSize() override { return 1 << 20; }
    int64_t GetPosition() override { return position_; }
    int64_t Read(void* buffer, int64_t count) override
    {
        int64_t take = std::min<int64_t>(count, static_cast<int64_t>(bytes_.size()) - position_);
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(take));
        position_ += take;
        return take;
    }

  private:
    std::string bytes_;
    int64_t position_ = 0;
};

TEST(BuffBigStreamTest, StopsWhenARefillDeliversNothing)
{
    TLyingStream source("abc");
    TKwBuffBigStream reader(source);
    char buffer[16];
    // The short read returns the 3 bytes there are rather than refilling forever, and ReadExact
    // raises ERukoError when nothing more arrives.
    EXPECT_EQ(reader.Read(buffer, 16), 3);
    EXPECT_THROW(reader.ReadExact(buffer, 1), ERukoError);
}

} // namespace
} // namespace ruko
