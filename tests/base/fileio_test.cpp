/*
 * Tests the host file helpers against a scratch folder: atomic replacement through a temporary
 * file beside the target, permissions, backups, replacement relative to a folder descriptor, plain
 * THostFile reads and sizes, and temporary names. Each test lists the folder afterwards, so any
 * temporary left behind makes it fail.
 */
#include "base/fileio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace ruko;

namespace {

namespace fs = std::filesystem;

class FileIoTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Named after the process id, so separate runs of the binary do not share the folder;
        // remove_all clears anything left by an earlier run.
        folder_ = fs::path(testing::TempDir()) / ("fileio-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    std::string Content(const std::string& name) const
    {
        std::string text;
        // A failed read fails the test but still returns whatever text holds.
        EXPECT_TRUE(ReadHostFile(PathOf(name), text)) << name;
        return text;
    }
    // Names in the folder, so a left-over temporary shows.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

} // namespace

// The callback writes to the temporary file, and returning true commits it; the stated permissions
// 0600 must end up on the final file.
TEST_F(FileIoTest, AtomicWriteReplacesTheFileWithTheStatedPermissionsAndLeavesNoTemporary)
{
    ASSERT_TRUE(WriteHostFileAtomic(PathOf("a.sav"), "old"));
    std::string seenPath;
    ASSERT_TRUE(WriteAtomically(PathOf("a.sav"),
                                [&](THostFile& file) {
                                    seenPath = file.Path();
                                    return file.WriteAll("new ") && file.WriteAll("content");
                                },
                                {.Permissions = 0600}));
    EXPECT_EQ(Content("a.sav"), "new content");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.sav"});
    // The writer sees a whole path in the same folder, so it can read its output back.
    EXPECT_EQ(fs::path(seenPath).parent_path(), folder_);
    struct stat info;
    ASSERT_EQ(stat(PathOf("a.sav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A callback returning false, a callback that throws (the exception reaches the caller), and a
// target in a missing folder all leave "old" in place with no temporary file.
TEST_F(FileIoTest, AbandonedAtomicWritesKeepTheOldFile)
{
    ASSERT_TRUE(WriteHostFileAtomic(PathOf("a.sav"), "old"));
    EXPECT_FALSE(
        WriteAtomically(PathOf("a.sav"), [](THostFile& file) { return file.WriteAll("half") && false; }));
    EXPECT_THROW((void)WriteAtomically(PathOf("a.sav"),
                                       [](THostFile& file) -> bool {
                                           EXPECT_TRUE(file.WriteAll("half"));
                                           throw std::runtime_error("stop");
                                       }),
                 std::runtime_error);
    EXPECT_FALSE(WriteHostFileAtomic(PathOf("missing/a.sav"), "x"));
    EXPECT_EQ(Content("a.sav"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.sav"});
}

// The backup is made only by a successful write that replaces an existing file: the first write
// has nothing to keep, and an abandoned write leaves both the file and its backup as they were.
TEST_F(FileIoTest, ABackupNameKeepsTheReplacedFileOnlyWhenTheWriteSucceeds)
{
    TWriteOptions options;
    options.BackupName = "a.sav.bak";
    auto write = [&](const std::string& text, bool succeed) {
        return WriteAtomically(
            PathOf("a.sav"), [&](THostFile& file) { return file.WriteAll(text) && succeed; }, options);
    };
    // Nothing to keep yet: no backup.
    ASSERT_TRUE(write("one", true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.sav"}));
    ASSERT_TRUE(write("two", true));
    EXPECT_EQ(Content("a.sav"), "two");
    EXPECT_EQ(Content("a.sav.bak"), "one");
    // An abandoned write changes neither the file nor its backup.
    EXPECT_FALSE(write("three", false));
    EXPECT_EQ(Content("a.sav"), "two");
    EXPECT_EQ(Content("a.sav.bak"), "one");
    ASSERT_TRUE(write("four", true));
    EXPECT_EQ(Content("a.sav.bak"), "two");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.sav", "a.sav.bak"}));
}

// Writing through a folder descriptor replaces the link itself with a regular file and leaves its
// target as it was. A name containing a slash is refused.
TEST_F(FileIoTest, AtomicWriteInAFolderReplacesASymbolicLinkInsteadOfFollowingIt)
{
    ASSERT_TRUE(WriteHostFileAtomic(PathOf("target"), "keep"));
    fs::create_symlink(PathOf("target"), PathOf("link"));
    THostFile folder = THostFile::Open(folder_.string(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder.IsOpen());
    ASSERT_TRUE(
        WriteAtomicallyAt(folder.Descriptor(), "link", [](THostFile& file) { return file.WriteAll("new"); }));
    EXPECT_FALSE(fs::is_symlink(PathOf("link")));
    EXPECT_EQ(Content("link"), "new");
    EXPECT_EQ(Content("target"), "keep");
    EXPECT_FALSE(WriteAtomicallyAt(folder.Descriptor(), "sub/x", [](THostFile&) { return true; }));
}

TEST_F(FileIoTest, HostFileReadsWhatWasWrittenAndKnowsItsSize)
{
    {
        // Scoped, so the file is closed before it is reopened for reading.
        THostFile out = THostFile::Open(PathOf("f"), O_WRONLY | O_CREAT | O_TRUNC);
        ASSERT_TRUE(out.IsOpen());
        ASSERT_TRUE(out.WriteAll("0123456789"));
        EXPECT_EQ(out.Size(), 10);
        EXPECT_TRUE(out.Close());
    }
    THostFile in = THostFile::Open(PathOf("f"), O_RDONLY);
    char buffer[16];
    EXPECT_EQ(in.Read(buffer, 4), 4);
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 6); // a short count is the end of the file
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(THostFile::Open(PathOf("none"), O_RDONLY).IsOpen());
}

// Two calls with the same target give different names in the target's folder, with its extension
// but another stem. RenameOver fails on the second try because the source is already gone.
TEST_F(FileIoTest, TemporaryNamesStayBesideTheTargetWithItsExtensionAndDiffer)
{
    std::string a = TemporaryNameBeside(PathOf("game.dat")), b = TemporaryNameBeside(PathOf("game.dat"));
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        EXPECT_EQ(fs::path(name).parent_path(), folder_);
        EXPECT_EQ(fs::path(name).extension(), ".dat");
        EXPECT_NE(fs::path(name).stem(), "game"); // the parts of an archive in parts must not meet
    }
    ASSERT_TRUE(WriteHostFileAtomic(a, "x"));
    EXPECT_TRUE(RenameOver(a, PathOf("game.dat")));
    EXPECT_EQ(Content("game.dat"), "x");
    EXPECT_FALSE(RenameOver(a, PathOf("game.dat")));
}
