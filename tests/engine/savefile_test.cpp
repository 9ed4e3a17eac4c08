/*
 * Checks the save archive on disk and the slot and status record helpers. The fixture points a
 * TSaveFile at a per-process temporary folder and collects its Notice messages. Put replaces one
 * member through Update, Member reads one back through a fresh Open, and Names lists the folder so
 * tests can see which companion files exist: backup, lock, damaged copy and temporaries. The tests
 * cover case-insensitive replacement, untouched members copied as stored, the fall-back to the
 * backup when the file is damaged, recovery from an interrupted write, cleanup of stale
 * temporaries and one-time import. The rest checks slot member names, captions read from record
 * heads, and that status records are read whole before CommitStatusRecord changes any store.
 */
#include "engine/savedata.h"
#include "engine/savefile.h"

#include "base/error.h"
#include "base/fileio.h"
#include "io/bigstream.h"
#include "io/fields.h"
#include "params/param.h"
#include "params/paramcollection.h"
#include "records/dbmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using namespace ruko;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text)
{
    // Byte for byte, with no encoding conversion; Text below is its inverse.
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A game record head: version, caption, resume page and index, then a body.
std::vector<uint8_t> SlotRecord(uint32_t version, const std::string& caption, size_t body = 0)
{
    TKwBigMemoryStream s;
    WriteU32(s, version);
    WriteStr(s, caption);
    WriteStr(s, "main.rsb");
    WriteU32(s, 0);
    // The filler lets a test make a record large enough to matter for compression.
    std::vector<uint8_t> filler(body, 'x');
    WriteExact(s, filler.data(), static_cast<int64_t>(filler.size()));
    return s.TakeBytes();
}

class SaveFileTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A folder per process keeps concurrent runs apart; removing it first clears what an
        // earlier run left.
        folder_ = fs::path(testing::TempDir()) / ("savefile-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        // The saves folder is not created here: reading must not create it, and the first update
        // must.
        file_ = std::make_unique<TSaveFile>((folder_ / "saves" / "save.dat").string());
        file_->Notice = [this](const std::string& message) { notices_.push_back(message); };
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Replaces or adds one member in a single update and returns whether the update succeeded.
    bool Put(const std::string& name, const std::string& content)
    {
        return file_->Update(
            [&](TVrFileCollection& archive) { ReplaceMember(archive, name, Bytes(content)); });
    }
    std::string Member(const std::string& name)
    {
        // Opens the archive again on each call, so it reads what the last update left on disk.
        std::unique_ptr<TVrFileCollection> archive = file_->Open();
        const TVrFile* member = archive->FindFile(name);
        return member ? Text(archive->ReadFileBytes(*member)) : std::string("<none>");
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "saves"))
            names.push_back(entry.path().filename().string());
        // Sorted so the listing compares equal whatever order the directory gives.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Overwrites the file with text that is not an archive.
    void Spoil(const std::string& path) const { ASSERT_TRUE(WriteHostFileAtomic(path, "no archive here")); }

    fs::path folder_;
    std::unique_ptr<TSaveFile> file_;
    std::vector<std::string> notices_;
};

} // namespace

TEST_F(SaveFileTest, UpdatesMakeTheFolderKeepTheOtherMembersAndTheFileBeforeAsBackup)
{
    EXPECT_TRUE(file_->Open()->MemberCount() == 0);
    EXPECT_FALSE(fs::exists(folder_ / "saves")); // reading makes nothing
    ASSERT_TRUE(Put("save:a.txt", "one"));
    ASSERT_TRUE(Put("STATUSSAVEDATA", "status"));
    ASSERT_TRUE(Put("SAVE:A.TXT", "two")); // the same file whatever the case; the new spelling stays

    std::unique_ptr<TVrFileCollection> archive = file_->Open();
    // Replacing a member drops the old entry and appends the new one, so the first member written
    // now comes last.
    ASSERT_EQ(archive->MemberCount(), 2);
    EXPECT_EQ(archive->FileAt(0).Name(), "STATUSSAVEDATA");
    EXPECT_EQ(archive->FileAt(1).Name(), "SAVE:A.TXT");
    EXPECT_EQ(Member("save:a.txt"), "two");
    EXPECT_EQ(Member("STATUSSAVEDATA"), "status");

    TVrFileCollection backup;
    // The backup is the file as it stood before the last update, still holding "one".
    backup.Open(file_->BackupPath());
    ASSERT_NE(backup.FindFile("save:a.txt"), nullptr);
    EXPECT_EQ(Text(backup.ReadFileBytes(*backup.FindFile("save:a.txt"))), "one");
    // The lock file stays after the updates.
    EXPECT_EQ(Names(), (std::vector<std::string>{"save.dat", "save.dat.bak", "save.dat.lock"}));
    EXPECT_TRUE(notices_.empty());
}

TEST_F(SaveFileTest, MembersNotReplacedAreCopiedAsStoredNeverPackedAgain)
{
    // A member whose checksum covers its plain bytes, as another writer may have left it: packing
    // it again would give it a checksum of the packed bytes.
    ASSERT_TRUE(Put("GAMESAVEDATA1", "slot one"));
    {
        TVrFileCollection archive;
        archive.Open(file_->Path());
        archive.Folder.clear();
        // Lets this writer store its own members exactly as given, without packing them again.
        archive.CopyOwnMembersRaw = true;
        TVrFile& kept = archive.AddMemoryFile("save:kept.txt");
        kept.Data = std::make_unique<TKwBigMemoryStream>(Bytes("kept bytes"));
        kept.ChecksumOfPlain = true;
        TKwBigMemoryStream whole;
        archive.SaveToStream(whole);
        // The hand-built archive replaces the save file whole.
        ASSERT_TRUE(WriteHostFileAtomic(file_->Path(), Text(whole.Bytes())));
    }
    auto snapshot = [&] {
        std::unique_ptr<TVrFileCollection> archive = file_->Open();
        const TVrFile& f = *archive->FindFile("save:kept.txt");
        // Storage form, size, checksum and its kind, time and content must all survive an update
        // that touches another member.
        return std::make_tuple(f.Stored, f.Size, f.Checksum, f.ChecksumOfPlain, f.Time,
                               Text(archive->ReadFileBytes(f)));
    };
    auto before = snapshot();
    ASSERT_TRUE(std::get<3>(before));
    ASSERT_TRUE(Put("GAMESAVEDATA2", "slot two"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(Member("GAMESAVEDATA1"), "slot one");
}

// The kept members reach the new file the same whichever way they are copied.
TEST_F(SaveFileTest, KeptMembersAreTheSameCopiedByTheKernelOrThroughMemory)
{
    // A large kept member gives each way of copying real work.
    ASSERT_TRUE(Put("GAMESAVEDATA1", std::string(300000, 'a')));
    ASSERT_TRUE(Put("GAMESAVEDATA2", "slot two"));
    std::string first;
    for (TKernelCopy way : {TKernelCopy::Always, TKernelCopy::Never, TKernelCopy::WhereShared}) {
        file_->KernelCopy = way;
        // Each pass replaces GAMESAVEDATA3 with the same content, so the file bytes must match
        // across the ways.
        ASSERT_TRUE(Put("GAMESAVEDATA3", "slot three"));
        std::string bytes;
        ASSERT_TRUE(ReadHostFile(file_->Path(), bytes));
        // The first pass's file is the reference for the other two.
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first) << static_cast<int>(way);
        EXPECT_EQ(Member("GAMESAVEDATA1"), std::string(300000, 'a'));
    }
}

TEST_F(SaveFileTest, ADamagedFileIsKeptAsideAndTheBackupTakesItsPlace)
{
    ASSERT_TRUE(Put("save:a.txt", "one"));
    ASSERT_TRUE(Put("save:a.txt", "two"));
    // The backup now holds "one" and the current file "two"; spoiling the current file forces the
    // fall-back.
    Spoil(file_->Path());

    EXPECT_EQ(Member("save:a.txt"), "one");
    // Exactly one notice, from the Open that found the damage.
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0],
              file_->Path() +
                  " is damaged and was kept as save.dat.damaged; the backup save.dat.bak is used");
    std::string damaged;
    // The damaged bytes are kept unchanged under DamagedPath.
    ASSERT_TRUE(ReadHostFile(file_->DamagedPath(), damaged));
    EXPECT_EQ(damaged, "no archive here");
    // The restored file goes on as the current one.
    ASSERT_TRUE(Put("save:b.txt", "three"));
    EXPECT_EQ(Member("save:a.txt"), "one");
    EXPECT_EQ(Member("save:b.txt"), "three");
}

TEST_F(SaveFileTest, WithTheBackupDamagedTooTheSavesStartEmpty)
{
    ASSERT_TRUE(Put("save:a.txt", "one"));
    ASSERT_TRUE(Put("save:a.txt", "two"));
    // With both copies spoiled, Open yields an empty archive rather than an error.
    Spoil(file_->Path());
    Spoil(file_->BackupPath());
    EXPECT_EQ(file_->Open()->MemberCount(), 0);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0],
              file_->Path() + " is damaged and was kept as save.dat.damaged; the saves start empty");
    // Updates work from the empty state.
    ASSERT_TRUE(Put("save:b.txt", "three"));
    EXPECT_EQ(Member("save:b.txt"), "three");
}

TEST_F(SaveFileTest, AFileBesideItNamedLikeAnArchiveDirectoryIsNotItsDirectory)
{
    // Game archives may keep their directory in "NAME.ext"; the save file never does, so such a
    // file must neither be read as its directory nor get the saves put aside as damaged.
    ASSERT_TRUE(Put("GAMESAVEDATA1", "slot one"));
    Spoil((folder_ / "saves" / "save.ext").string());
    EXPECT_EQ(Member("GAMESAVEDATA1"), "slot one");
    ASSERT_TRUE(Put("GAMESAVEDATA2", "slot two"));
    EXPECT_EQ(Member("GAMESAVEDATA1"), "slot one");
    EXPECT_EQ(Member("GAMESAVEDATA2"), "slot two");
    EXPECT_TRUE(notices_.empty());
    EXPECT_FALSE(fs::exists(file_->DamagedPath()));
}

TEST_F(SaveFileTest, AWriterKilledAfterMakingTheBackupLeavesNoLinkBehindTheNext)
{
    ASSERT_TRUE(Put("save:a.txt", "one"));
    // Killed between the backup link and the rename: both names are the current file.
    fs::remove(file_->BackupPath());
    // The hard link makes the backup name refer to the same file as save.dat.
    fs::create_hard_link(file_->Path(), file_->BackupPath());
    ASSERT_TRUE(Put("save:a.txt", "two"));
    // The next update must end with only the usual three names.
    EXPECT_EQ(Names(), (std::vector<std::string>{"save.dat", "save.dat.bak", "save.dat.lock"}));
    EXPECT_EQ(Member("save:a.txt"), "two");
}

TEST_F(SaveFileTest, StaleTemporariesGoAndOtherFilesStay)
{
    ASSERT_TRUE(Put("save:a.txt", "one"));
    const fs::path saves = folder_ / "saves";
    // Names of the form ~, twelve hex digits, -, then the save file's or backup's name are
    // removed; another base name, non-hex digits and unrelated files stay.
    for (const char* name : {"~0123456789ab-save.dat", "~00000000ffff-save.dat.bak",
                             "~0123456789ab-other.dat", "~nothex000000-save.dat", "notes.txt"})
        ASSERT_TRUE(WriteHostFileAtomic((saves / name).string(), "x"));
    file_->RemoveStaleTemporaries();
    // No save.dat.bak: a single update from nothing leaves no backup.
    EXPECT_EQ(Names(), (std::vector<std::string>{"notes.txt", "save.dat", "save.dat.lock",
                                                 "~0123456789ab-other.dat", "~nothex000000-save.dat"}));
}

TEST_F(SaveFileTest, AnOldFileBesideTheTitleIsTakenOnceWhileThereIsNone)
{
    ASSERT_TRUE(Put("save:a.txt", "one"));
    TSaveFile other((folder_ / "user" / "save.dat").string());
    // The new save file has none yet, so it takes a copy of the old one.
    EXPECT_TRUE(other.ImportOnce(file_->Path()));
    ASSERT_TRUE(Put("save:a.txt", "two"));
    // It now has a file, so the import is refused and the later "two" is not taken.
    EXPECT_FALSE(other.ImportOnce(file_->Path()));
    std::unique_ptr<TVrFileCollection> archive = other.Open();
    EXPECT_EQ(Text(archive->ReadFileBytes(*archive->FindFile("save:a.txt"))), "one");
    // A missing source imports nothing.
    EXPECT_FALSE(TSaveFile((folder_ / "x" / "save.dat").string()).ImportOnce((folder_ / "none").string()));
}

TEST(SaveSlots, OnlyCanonicalSlotNumbersAreSlots)
{
    const struct
    {
        const char* name;
        std::optional<int32_t> slot;
    } cases[] = {
        {"GAMESAVEDATA0", 0},
        {"GAMESAVEDATA17", 17},
        {"GAMESAVEDATA2147483647", 2147483647},
        {"GAMESAVEDATA007", std::nullopt},
        {"GAMESAVEDATA-1", std::nullopt},
        {"GAMESAVEDATA+1", std::nullopt},
        {"GAMESAVEDATA", std::nullopt},
        {"GAMESAVEDATA1x", std::nullopt},
        {"GAMESAVEDATA2147483648", std::nullopt},
        {"gamesavedata1", std::nullopt},
        {"GAMESAVEDATA 1", std::nullopt},
    };
    // Slot numbers are canonical decimals: no leading zero except 0 itself, no sign or space, an
    // upper-case prefix, and at most 2147483647, the largest int32_t.
    for (const auto& c : cases)
        EXPECT_EQ(SlotOfMemberName(c.name), c.slot) << c.name;
    EXPECT_EQ(SlotMemberName(3), "GAMESAVEDATA3");
}

TEST(SaveSlots, CaptionsComeFromTheHeadsOfReadableRecords)
{
    TVrFileCollection built;
    // Builds an archive in memory, which is saved and reopened from bytes below as a save file
    // would be read.
    auto add = [&](const std::string& name, std::vector<uint8_t> bytes) {
        built.AddMemoryFile(name).Data = std::make_unique<TKwBigMemoryStream>(std::move(bytes));
    };
    add("GAMESAVEDATA2", SlotRecord(144, "second", 100000)); // compressed: only the head is inflated
    // A leading zero makes this no slot, so its caption is not listed.
    add("GAMESAVEDATA007", SlotRecord(144, "not a slot"));
    add("GAMESAVEDATA1", SlotRecord(144, "first"));
    add("GAMESAVEDATA5", {144, 0, 0, 0, 16, 0, 0, 0, 's', 'h', 'o', 'r', 't'}); // caption past the end
    add("GAMESAVEDATA6", SlotRecord(120, ""));
    std::vector<uint8_t> large = SlotRecord(144, "large", MaxCompressedMember + 1); // stored as is
    add("GAMESAVEDATA9", std::move(large));
    TKwBigMemoryStream whole;
    built.SaveToStream(whole);

    TVrFileCollection archive;
    // Reads the archive from a memory source starting at offset 0, under the name save.dat.
    archive.OpenSource(std::make_shared<TMemoryRangeSource>(whole.TakeBytes()), 0, "save.dat");
    std::map<int32_t, std::string> captions = ReadSlotCaptions(archive);
    // Slot 5 is left out because its head cannot be read, and GAMESAVEDATA007 because it is no
    // slot; slot 6 is listed with its empty caption at version 120.
    EXPECT_EQ(captions, (std::map<int32_t, std::string>{{1, "first"}, {2, "second"}, {6, ""}, {9, "large"}}));
}

namespace {

class StatusRecordTest : public testing::Test
{
  protected:
    // Mixes persistent and non-persistent state: variable kept persists and game does not, table
    // scores persists and scratch does not, and the read marks have a.rsb committed and b.rsb
    // still pending under key m.
    void Fill()
    {
        store_.AddVariable(ptInt, "kept").Persistent = 1;
        store_.Find("kept")->Value->SetInt(42);
        store_.AddVariable(ptInt, "game").Value->SetInt(7);
        tables_.CreateTable("scores", true);
        tables_.ActiveTable()->Fields.AddField("points", ftInt, 0);
        tables_.CreateTable("scratch", false);
        marks_.SetPending("m", "a.rsb", 1, 4);
        marks_.Commit("m");
        marks_.SetPending("m", "b.rsb", 0, 2);
    }

    TParamCollection store_;
    TDBManager tables_;
    TRukoReadList marks_;
};

} // namespace

TEST_F(StatusRecordTest, PersistentPartsComeBackTogether)
{
    Fill();
    std::vector<uint8_t> record = WriteStatusRecord(store_, &marks_, &tables_, true);
    // The record opens with the 9-byte header Status103.
    EXPECT_EQ(Text(std::vector<uint8_t>(record.begin(), record.begin() + 9)), "Status103");

    TParamCollection store;
    TDBManager tables;
    TRukoReadList marks;
    TStatusRecord read = ReadStatusRecord(record, store);
    EXPECT_EQ(read.Version, 103);
    EXPECT_EQ(store.Find("kept"), nullptr); // nothing changes before the commit
    EXPECT_EQ(marks.Count(), 0);
    // Commit applies the parsed parts to the store, marks and tables passed in.
    CommitStatusRecord(std::move(read), store, &marks, &tables, nullptr);
    // Read marks match the file name whatever its case.
    EXPECT_TRUE(marks.IsRead("A.RSB", 4, 1));
    EXPECT_FALSE(marks.IsRead("b.rsb", 2, 0));
    // The pending mark comes back still pending, until the next Commit.
    EXPECT_EQ(marks.PendingKey, "b.rsb");
    marks.Commit("m");
    EXPECT_TRUE(marks.IsRead("b.rsb", 2, 0));
    ASSERT_NE(store.Find("kept"), nullptr);
    EXPECT_EQ(store.Find("kept")->Value->GetInt(), 42);
    // Non-persistent variables and tables are not restored, so game and scratch stay absent.
    EXPECT_EQ(store.Find("game"), nullptr);
    ASSERT_EQ(tables.TableCount(), 1);
    EXPECT_EQ(tables.Table(0).Name, "scores");
    EXPECT_EQ(tables.Table(0).Persistent, 1);
}

TEST_F(StatusRecordTest, OlderVersionsReadTheirOwnParts)
{
    Fill();
    std::vector<uint8_t> full = WriteStatusRecord(store_, &marks_, &tables_, true);
    // The same record as versions 101 (no tables), 100 (no dithering byte) and 0 (no header).
    TKwBigMemoryStream tail;
    // Persistent variables followed by an empty read list form the body that every older version
    // shares.
    store_.SavePersistent(tail);
    TRukoReadList().SaveToStream(tail);
    std::vector<uint8_t> variables = tail.TakeBytes();
    auto with = [&](const std::string& header, std::vector<uint8_t> body, std::vector<uint8_t> extra) {
        std::vector<uint8_t> bytes = Bytes(header);
        bytes.insert(bytes.end(), body.begin(), body.end());
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        return bytes;
    };
    const struct
    {
        std::vector<uint8_t> bytes;
        int32_t version;
        bool dither, tables;
    } cases[] = {
        {full, 103, true, true},
        {with("Status101", variables, {1}), 101, true, false},
        {with("Status100", variables, {}), 100, false, false},
        {with("", variables, {}), 0, false, false},
        {with("StatusX01", variables, {}), 0, false, false},
    };
    // A header with a non-digit version reads as version 0, and at every version the persistent
    // variable still comes back.
    for (const auto& c : cases) {
        TParamCollection store;
        TStatusRecord read = ReadStatusRecord(c.bytes, store);
        EXPECT_EQ(read.Version, c.version);
        EXPECT_EQ(read.Dither.has_value(), c.dither) << c.version;
        EXPECT_EQ(read.Tables.has_value(), c.tables) << c.version;
        // Passes no marks or tables, since only the variables are checked.
        CommitStatusRecord(std::move(read), store, nullptr, nullptr, nullptr);
        ASSERT_NE(store.Find("kept"), nullptr) << c.version;
        EXPECT_EQ(store.Find("kept")->Value->GetInt(), 42);
    }
}

TEST_F(StatusRecordTest, ADamagedRecordChangesNothing)
{
    Fill();
    std::vector<uint8_t> record = WriteStatusRecord(store_, &marks_, &tables_, false);
    TParamCollection store;
    // Cuts at 5 bytes, 20 bytes and three short of the end must each throw.
    for (size_t cut : {size_t{5}, size_t{20}, record.size() - 3}) {
        std::vector<uint8_t> shortened(record.begin(), record.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_THROW(ReadStatusRecord(shortened, store), ERukoError) << cut;
    }
    // Read marks that claim more than the record holds.
    TKwBigMemoryStream s;
    // A header and variables, then a read-mark count of 1000 with no marks behind it.
    WriteExact(s, "Status103", 9);
    store_.SavePersistent(s);
    WriteInt(s, 1000);
    EXPECT_THROW(ReadStatusRecord(s.TakeBytes(), store), ERukoError);
    // The failed reads left the store as it was: kept was never added.
    EXPECT_EQ(store.Find("kept"), nullptr);
}
