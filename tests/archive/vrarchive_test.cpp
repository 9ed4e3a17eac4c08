/*
 * Tests for TVrFileCollection, which reads, writes, looks up and checks members of archives in
 * every stored version. Most tests build archive bytes in memory with the fixture's EncodeArchive
 * and Deflate, then open them through OpenSource, passing a start of 0 and a name. That name is
 * the one errors and checksum reports must carry. Other tests save through SaveToStream or
 * SaveToFile and read the result back, and a few work on real files in a TScratchFolder to cover
 * the trailer, loose-file fallback and failed saves.
 */
#include "archive/vrarchive.h"
#include "base/error.h"
#include "base/text.h"
#include "fixtures.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace ruko {
namespace {

using test::Bytes;
using test::Deflate;
using test::EncodeArchive;
using test::Text;
using test::TScratchFolder;
using test::TTestMember;

// Wraps bytes as a shared const range source so OpenSource can read an archive without a host
// file; the parameter is taken by value, so a caller's vector can be changed afterwards without
// touching the source.
std::shared_ptr<const TRangeSource> Source(std::vector<uint8_t> bytes)
{
    return std::make_shared<TMemoryRangeSource>(std::move(bytes));
}

// Sizes the buffer from the remaining length, so a fresh stream yields its whole content; this
// relies on one Read filling the full request.
std::string ReadAll(TKwBigStream& s)
{
    std::string out(static_cast<size_t>(s.GetSize() - s.GetPosition()), '\0');
    s.Read(out.data(), static_cast<int64_t>(out.size()));
    return out;
}

TEST(Crc32Test, CheckValueOfTheNineDigits)
{
    // 0xCBF43926 is the standard CRC-32 check value for "123456789"; the optional third argument
    // carries the running sum.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    // Continuing over blocks gives the same value as one pass.
    EXPECT_EQ(Crc32("6789", 4, Crc32("12345", 5)), 0xCBF43926u);
}

// Only versions 101 and up can mark a member as stored, so the first member is raw there and
// deflated below 101; the same names and contents must read back in all four versions.
TEST(ArchiveReadTest, EveryStoredVersionReadsItsMembers)
{
    for (int version : {0, 100, 101, 102}) {
        std::vector<TTestMember> members = {{"bgm\\title.ogg", "OggS raw", version >= 101},
                                            {"page\\start.rsb", Deflate("start page"), false},
                                            {"empty.txt", Deflate(""), false}};
        if (version < 101) members[0].bytes = Deflate("OggS raw");
        TVrFileCollection archive;
        archive.OpenSource(Source(EncodeArchive(members, version)), 0, "test.dat");
        SCOPED_TRACE(version);
        ASSERT_EQ(archive.MemberCount(), 3);
        // Upper-case query against a lower-case stored name: lookup folds Latin case.
        EXPECT_EQ(Text(archive.ReadMemberBytes("BGM\\TITLE.OGG")), "OggS raw");
        EXPECT_EQ(Text(archive.ReadMemberBytes("page\\start.rsb")), "start page");
        EXPECT_EQ(Text(archive.ReadMemberBytes("empty.txt")), "");
        // The stored flag read back is true only for versions 101 and 102, matching how the member
        // was written.
        EXPECT_EQ(archive.FindFile("bgm\\title.ogg")->Stored, version >= 101);
    }
}

// A slash does not stand in for a backslash: FindFile gives null, and ReadMemberBytes throws
// rather than returning empty data.
TEST(ArchiveReadTest, LookupIgnoresLatinCaseButNotSeparators)
{
    TVrFileCollection archive;
    archive.OpenSource(Source(EncodeArchive({{"Folder\\File.TXT", Deflate("x")}}, 102)), 0, "a");
    EXPECT_NE(archive.FindFile("folder\\file.txt"), nullptr);
    EXPECT_EQ(archive.FindFile("folder/file.txt"), nullptr);
    EXPECT_THROW(archive.ReadMemberBytes("folder/file.txt"), ERukoError);
}

// Names differing only in case count as the same member, and the one later in the directory is the
// one read.
TEST(ArchiveReadTest, OfTwoEqualNamesTheLaterWins)
{
    TVrFileCollection archive;
    archive.OpenSource(
        Source(EncodeArchive({{"a.txt", Deflate("first")}, {"A.TXT", Deflate("second")}}, 102)), 0, "a");
    EXPECT_EQ(Text(archive.ReadMemberBytes("a.txt")), "second");
}

TEST(ArchiveReadTest, DamagedDirectoriesAreRejectedWhole)
{
    // Two members of five-byte names ("a.txt", "b.txt") make the directory layout that the offsets
    // arithmetic below assumes.
    std::vector<uint8_t> good = EncodeArchive({{"a.txt", Deflate("alpha")}, {"b.txt", Deflate("beta")}}, 102);
    // Patches a copy, so each case starts from the intact archive.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
        return copy;
    };
    // Offsets table starts after "vf", version, count and the two names (4 + 5 bytes each).
    size_t offsets = 2 + 4 + 4 + 9 + 9;
    // Names run from byte 10 to 28, so keeping 20 bytes cuts the directory inside the second name.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 20);
    // Dropping the last three bytes leaves the last member's data ending past the file.
    std::vector<uint8_t> shortData(good.begin(), good.end() - 3);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"truncated directory", truncated},
        {"member count beyond the file", patched(6, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"name length beyond the file", patched(10, {0xF0, 0xFF, 0xFF, 0x7F})},
        {"offset before the previous one", patched(offsets + 8, {0x00, 0x00, 0x00, 0x00})},
        {"end beyond the file", shortData},
    };
    // Every case first adds "kept" and then expects Count() of 0, so a rejected open leaves the
    // collection empty, not half-filled. The error text must name the source ("broken.dat").
    for (const Case& c : cases) {
        TVrFileCollection archive;
        archive.AddMemoryFile("kept");
        try {
            archive.OpenSource(Source(c.bytes), 0, "broken.dat");
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const ERukoError& error) {
            EXPECT_NE(std::string(error.what()).find("broken.dat"), std::string::npos) << c.what;
        }
        EXPECT_EQ(archive.Count(), 0) << c.what;
    }
}

// cut loses the last six bytes of a valid stream, and "not zlib" is no deflate stream at all; both
// must throw, not return short data.
TEST(ArchiveReadTest, TruncatedOrOversizedMembersAreErrorsNotShortData)
{
    std::string packed = Deflate(std::string(1000, 'z'));
    std::string cut = packed.substr(0, packed.size() - 6);
    TVrFileCollection archive;
    archive.OpenSource(Source(EncodeArchive({{"cut.txt", cut}, {"junk.txt", "not zlib"}}, 102)), 0, "a");
    // Each is named with its archive: the reader that asked knows neither.
    for (const char* name : {"cut.txt", "junk.txt"}) {
        try {
            archive.ReadMemberBytes(name);
            ADD_FAILURE() << name << " read";
        } catch (const ERukoError& e) {
            // The damage message is held in CP932, so it is converted before comparing; the prefix
            // is "member in archive:".
            EXPECT_EQ(Cp932ToUtf8(e.what()), std::string(name) + " in a:ファイルが破壊されています");
        }
    }
    // A member may not inflate beyond the cap it is given.
    EXPECT_THROW(InflateMember(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), 999),
                 ERukoError);
    // The cap is inclusive: 1000 'z' inflate with a cap of exactly 1000, while 999 throws.
    EXPECT_EQ(InflateMember(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), 1000).size(),
              1000u);
}

// Whole members inflate in one pass into a buffer that starts at a guess: one that inflates far
// beyond the guess still comes out whole, and bytes after the stream's end are ignored as before.
TEST(ArchiveReadTest, WholeMembersInflateExactlyWhateverTheirRatio)
{
    // At least 8 MiB (8u << 20) of repetitive lines, so the deflated form is far smaller than its
    // output.
    std::string plain;
    for (int k = 0; plain.size() < (8u << 20); ++k)
        plain += "line " + std::to_string(k % 97) + "\n";
    // "trailing" follows the end of the stream and must not reach the output.
    const std::string packed = Deflate(plain) + "trailing";
    const auto* bytes = reinterpret_cast<const uint8_t*>(packed.data());
    // The cap comes from InflateLimit applied to the packed size, as a reader would derive it.
    std::vector<uint8_t> out =
        InflateMember(bytes, packed.size(), InflateLimit(static_cast<int64_t>(packed.size())));
    EXPECT_EQ(std::string(out.begin(), out.end()), plain);
    // One byte less than the real size throws, so the cap is exact even after the buffer has grown
    // past its guess.
    EXPECT_THROW(InflateMember(bytes, packed.size(), plain.size() - 1), ERukoError);
}

// Stored members come back as windows over the raw bytes, including one of zero size; a deflated
// one comes back inflated. A missing name gives null from OpenRange, unlike ReadMemberBytes, which
// throws.
TEST(ArchiveRangeTest, StoredMembersAreWindowsAndCompressedOnesAreInflated)
{
    TVrFileCollection archive;
    archive.OpenSource(Source(EncodeArchive({{"a.ogg", "OGGDATA", true},
                                             {"empty.ogg", "", true},
                                             {"b.txt", Deflate("plain text")},
                                             {"tail", "TAIL", true}},
                                            102)),
                       0, "a");
    auto stored = archive.OpenRange("a.ogg");
    ASSERT_TRUE(stored);
    EXPECT_EQ(ReadAll(*stored), "OGGDATA");
    auto empty = archive.OpenRange("empty.ogg");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0);
    auto inflated = archive.OpenRange("b.txt");
    ASSERT_TRUE(inflated);
    EXPECT_EQ(ReadAll(*inflated), "plain text");
    EXPECT_EQ(archive.OpenRange("missing"), nullptr);
}

// MaxCompressedMember is the last size still deflated: one byte more and SaveToStream stores the
// member raw. The checksum of the stored member equals the CRC-32 of its plain bytes.
TEST(ArchiveWriteTest, SavedArchiveReadsBackWithScrambledNames)
{
    TVrFileCollection out;
    out.AddMemoryFile("save\\slot1.dat").Data->Write("slot one", 8);
    std::string big(MaxCompressedMember + 1, 'b');
    out.AddMemoryFile("big.bin").Data->Write(big.data(), static_cast<int64_t>(big.size()));
    std::string limit(MaxCompressedMember, 'c');
    out.AddMemoryFile("limit.bin").Data->Write(limit.data(), static_cast<int64_t>(limit.size()));
    TKwBigMemoryStream stream;
    ASSERT_TRUE(out.SaveToStream(stream));
    std::vector<uint8_t> bytes = stream.TakeBytes();
    // Names are scrambled: the plain text of a name does not appear in the file.
    EXPECT_EQ(Text(bytes).find("slot1"), std::string::npos);

    TVrFileCollection in;
    in.OpenSource(Source(bytes), 0, "out");
    ASSERT_EQ(in.MemberCount(), 3);
    EXPECT_EQ(Text(in.ReadMemberBytes("SAVE\\SLOT1.DAT")), "slot one");
    EXPECT_TRUE(in.FindFile("big.bin")->Stored);
    EXPECT_FALSE(in.FindFile("limit.bin")->Stored);
    EXPECT_EQ(Text(in.ReadMemberBytes("big.bin")), big);
    EXPECT_EQ(in.FindFile("big.bin")->Checksum, Crc32(big.data(), big.size()));
}

// Three kinds of member are checked: plain.txt, whose sum is taken over its plain bytes;
// packed.txt, written with the default setting; and big.bin, stored raw. A fresh read must report
// no mismatch for any of them.
TEST(ArchiveChecksumTest, EveryMismatchIsNamedWithItsArchiveAndItsFigures)
{
    TVrFileCollection out;
    out.AddMemoryFile("plain.txt").Data->Write("checked as plain", 16);
    out.FindFile("plain.txt")->ChecksumOfPlain = true;
    out.AddMemoryFile("packed.txt").Data->Write("checked as packed", 17);
    std::string big(MaxCompressedMember + 1, 'b');
    out.AddMemoryFile("big.bin").Data->Write(big.data(), static_cast<int64_t>(big.size()));
    TKwBigMemoryStream stream;
    ASSERT_TRUE(out.SaveToStream(stream));
    std::vector<uint8_t> bytes = stream.TakeBytes();
    {
        TVrFileCollection in;
        in.OpenSource(Source(bytes), 0, "game.dat");
        for (int i = 0; i < in.MemberCount(); ++i) {
            EXPECT_EQ(in.TryChecksumMismatch(in.FileAt(i)), std::nullopt) << in.FileAt(i).Name();
            EXPECT_TRUE(in.ChecksumMatches(in.FileAt(i)));
        }
    }
    // One byte of the stored member changed, far into its second block of the sum.
    TVrFileCollection probe;
    probe.OpenSource(Source(bytes), 0, "game.dat");
    // probe is opened only to learn big.bin's Offset in the file; Source received a copy, so
    // flipping a byte in bytes leaves probe untouched.
    bytes[static_cast<size_t>(probe.FindFile("big.bin")->Offset) + (3 << 20)] ^= 1;
    TVrFileCollection in;
    in.OpenSource(Source(bytes), 0, "game.dat");
    // Flipping bit 8 of the recorded sums makes each one wrong without damaging any data.
    in.FindFile("plain.txt")->Checksum ^= 0x100;
    in.FindFile("packed.txt")->Checksum ^= 0x100;
    const uint32_t recorded = in.FindFile("big.bin")->Checksum;
    // The same bit is flipped in big, so the expected CRC matches what ComputeChecksum must now
    // find in the damaged archive.
    big[3 << 20] ^= 1;
    EXPECT_EQ(in.ComputeChecksum(*in.FindFile("big.bin")), Crc32(big.data(), big.size()));
    const std::optional<std::string> stored = in.TryChecksumMismatch(*in.FindFile("big.bin"));
    ASSERT_TRUE(stored);
    char figures[64];
    // The recorded sum must appear in the report as eight lower-case hex digits.
    std::snprintf(figures, sizeof figures, "%08x", recorded);
    EXPECT_NE(stored->find("game.dat:big.bin:CRC-32"), std::string::npos) << *stored;
    EXPECT_NE(stored->find(figures), std::string::npos) << *stored;
    for (const char* name : {"plain.txt", "packed.txt"}) {
        const std::optional<std::string> named = in.TryChecksumMismatch(*in.FindFile(name));
        ASSERT_TRUE(named) << name;
        EXPECT_EQ(named->rfind(std::string("game.dat:") + name + ":", 0), 0u) << *named;
        EXPECT_FALSE(in.ChecksumMatches(*in.FindFile(name)));
    }
}

// Growing Size by 10 makes the member run past the data, which must be reported as damage rather
// than as a CRC mismatch.
TEST(ArchiveChecksumTest, MembersPastTheDataAreNamedAsDamaged)
{
    TVrFileCollection out;
    std::string big(MaxCompressedMember + 1, 'b');
    out.AddMemoryFile("big.bin").Data->Write(big.data(), static_cast<int64_t>(big.size()));
    TKwBigMemoryStream stream;
    ASSERT_TRUE(out.SaveToStream(stream));
    std::vector<uint8_t> bytes = stream.TakeBytes();
    TVrFileCollection in;
    in.OpenSource(Source(bytes), 0, "game.dat");
    in.FindFile("big.bin")->Size += 10;
    const std::optional<std::string> damaged = in.TryChecksumMismatch(*in.FindFile("big.bin"));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(Cp932ToUtf8(*damaged), "game.dat:big.bin:ファイルが破壊されています");
}

// Content of `size` bytes whose deflated form is exactly `size × 9 div 10 + extra` bytes long.
std::string ContentCompressingTo(int extra)
{
    // Fixed seed 7, so the search and its result repeat on every run.
    std::mt19937 random(7);
    // Random noise from 200 bytes upward in steps of 7, padded with 0 to 399 'z's, until the
    // deflated length hits the target. For example, a 1000-byte candidate needs exactly 900 packed
    // bytes when extra is 0, and 901 when extra is 1.
    for (int noise = 200; noise < 2000; noise += 7) {
        std::string content(static_cast<size_t>(noise), '\0');
        for (char& c : content)
            c = static_cast<char>(random());
        for (int zeros = 0; zeros < 400; ++zeros) {
            std::string candidate = content + std::string(static_cast<size_t>(zeros), 'z');
            auto packed = static_cast<int64_t>(Deflate(candidate).size());
            if (packed == static_cast<int64_t>(candidate.size()) * 9 / 10 + extra) return candidate;
        }
    }
    // Empty when no candidate fits; callers assert against this.
    return {};
}

// at.txt deflates to exactly nine tenths of its size and stays compressed; over.txt is one byte
// over and is stored raw. music.ogg is stored despite being tiny, and is found under a lower-case
// name though it was added as MUSIC.OGG.
TEST(ArchiveWriteTest, NineTenthsIsTheLastCompressedSize)
{
    TScratchFolder dir;
    std::string atLimit = ContentCompressingTo(0), overLimit = ContentCompressingTo(1);
    ASSERT_FALSE(atLimit.empty());
    ASSERT_FALSE(overLimit.empty());
    test::WriteHost(dir / "src/at.txt", atLimit);
    test::WriteHost(dir / "src/over.txt", overLimit);
    test::WriteHost(dir / "src/music.ogg", "tiny but never compressed");
    TVrFileCollection out;
    // Members added by name alone are read from Folder at save time, so the trailing slash
    // matters.
    out.Folder = dir / "src/";
    for (const char* name : {"at.txt", "over.txt", "MUSIC.OGG"})
        out.Add(name);
    TKwBigMemoryStream stream;
    out.SaveToStream(stream);
    TVrFileCollection in;
    in.OpenSource(Source(stream.TakeBytes()), 0, "out");
    EXPECT_FALSE(in.FindFile("at.txt")->Stored);
    EXPECT_TRUE(in.FindFile("over.txt")->Stored);
    EXPECT_TRUE(in.FindFile("music.ogg")->Stored);
    EXPECT_EQ(Text(in.ReadMemberBytes("at.txt")), atLimit);
    EXPECT_EQ(Text(in.ReadMemberBytes("over.txt")), overLimit);
    // Members saved from host files carry a nonzero time.
    EXPECT_NE(in.FindFile("at.txt")->Time, 0u);
}

// The file is a program, then the archive, then the archive's start offset as four bytes (low byte
// first), then "rk". Open with true finds the archive from that trailer, and Folder becomes the
// file's directory with a trailing slash.
TEST(ArchiveFileTest, TrailerFindsTheArchiveAfterAHostProgram)
{
    TScratchFolder dir;
    std::vector<uint8_t> archive = EncodeArchive({{"ruko.rpb", Deflate("project")}}, 102);
    std::string program = "\x7f"
                          "ELF pretend program";
    std::string file = program + Text(archive);
    uint32_t offset = static_cast<uint32_t>(program.size());
    for (int i = 0; i < 4; ++i)
        file += static_cast<char>(offset >> (8 * i));
    file += "rk";
    test::WriteHost(dir / "title", file);
    TVrFileCollection viaTrailer;
    viaTrailer.Open(dir / "title", true);
    EXPECT_EQ(Text(viaTrailer.ReadMemberBytes("ruko.rpb")), "project");
    EXPECT_EQ(viaTrailer.Folder, dir.Path() + "/");

    // A trailer pointing past itself is damage, reported with the file's name.
    file[file.size() - 3] = 0x7F;
    test::WriteHost(dir / "bad", file);
    TVrFileCollection bad;
    EXPECT_THROW(bad.Open(dir / "bad", true), ERukoError);
}

// A name missing from the archive is read from a host file beside it, matched without regard to
// case; the archive file itself is never served this way.
TEST(ArchiveFileTest, MissingMembersFallBackToLooseFilesBesideTheArchive)
{
    TScratchFolder dir;
    std::vector<uint8_t> archive = EncodeArchive({{"in.txt", Deflate("inside")}}, 102);
    test::WriteHost(dir / "game.dat", Text(archive));
    test::WriteHost(dir / "Loose.TXT", "beside");
    TVrFileCollection collection;
    collection.Open(dir / "game.dat");
    EXPECT_EQ(Text(collection.ReadMemberBytes("in.txt")), "inside");
    EXPECT_EQ(Text(collection.ReadMemberBytes("loose.txt")), "beside");
    EXPECT_THROW(collection.ReadMemberBytes("game.dat"), ERukoError); // never the archive itself
}

// missing.txt is neither in memory nor in Folder, so the save throws. The old game.dat is
// unchanged, and the directory holds exactly one entry, so no temporary file remains.
TEST(ArchiveFileTest, AFailedSaveKeepsTheOldArchiveAndLeavesNothingBehind)
{
    TScratchFolder dir;
    TVrFileCollection good;
    good.AddMemoryFile("a.txt").Data->Write("old", 3);
    good.SaveToFile(dir / "game.dat");
    std::string before = test::ReadHost(dir / "game.dat");

    TVrFileCollection failing;
    failing.Folder = dir.Path() + "/";
    failing.AddMemoryFile("a.txt").Data->Write("new", 3);
    failing.Add("missing.txt"); // neither in memory nor beside
    EXPECT_THROW(failing.SaveToFile(dir / "game.dat"), ERukoError);
    EXPECT_EQ(test::ReadHost(dir / "game.dat"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    TVrFileCollection reread;
    reread.Open(dir / "game.dat");
    EXPECT_EQ(Text(reread.ReadMemberBytes("A.TXT")), "old");
}

// ListFolder matches only the folder part, ignoring case: the root holds only a.rft, and
// fonts\sub\d.rft is not in "fonts".
TEST(ArchiveListTest, ListFolderMatchesTheFolderPartOnly)
{
    TVrFileCollection archive;
    archive.OpenSource(Source(EncodeArchive({{"a.rft", "x", true},
                                             {"fonts\\b.rft", "x", true},
                                             {"FONTS\\c.rft", "x", true},
                                             {"fonts\\sub\\d.rft", "x", true}},
                                            102)),
                       0, "a");
    // fonts starts holding B.RFT in other letters; afterwards it holds that entry once, with c.rft
    // added in its archive spelling, so existing entries are kept and not repeated.
    std::vector<std::string> root, fonts = {"Fonts\\B.RFT"};
    archive.ListFolder("", root);
    archive.ListFolder("fonts", fonts);
    EXPECT_EQ(root, (std::vector<std::string>{"a.rft"}));
    EXPECT_EQ(fonts, (std::vector<std::string>{"Fonts\\B.RFT", "FONTS\\c.rft"}));
}

} // namespace
} // namespace ruko
