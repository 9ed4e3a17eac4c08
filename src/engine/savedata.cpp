/*
 * Reads and writes the parts of the save file other than the game records. A status record is a
 * nine-byte header, "Status" plus a three-digit version, followed by the persistent variables, the
 * read marks, a dither byte and the tables. Reading fills a TStatusRecord without touching the
 * running title; CommitStatusRecord then applies it. Slot captions come from the head of each game
 * record member: a little-endian version, a caption length, then the caption bytes.
 */
#include "engine/savedata.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/text.h"
#include "engine/builtins.h"
#include "io/bigstream.h"
#include "io/fields.h"

#include <cstdio>
#include <cstring>

namespace ruko {
namespace {

constexpr char StatusTag[] = "Status";
constexpr int StatusHeaderSize = 9;

} // namespace

TStatusRecord ReadStatusRecord(const std::vector<uint8_t>& bytes, const TParamCollection& store)
{
    TKwBigMemoryStream s(bytes);
    TStatusRecord record;
    // A record without the header is an old one read from its start.
    if (bytes.size() >= StatusHeaderSize && std::memcmp(bytes.data(), StatusTag, 6) == 0) {
        int32_t version = 0;
        // Example: "Status103" gives 1, 10, 103. Any non-digit, as in "Status1x3", makes the
        // version 0.
        for (int i = 6; i < StatusHeaderSize; ++i) {
            char c = static_cast<char>(bytes[static_cast<size_t>(i)]);
            if (c < '0' || c > '9') {
                version = 0;
                break;
            }
            version = version * 10 + (c - '0');
        }
        record.Version = version;
        // The stream skips the header; without one it stays at 0 and the version stays 0.
        s.SetPosition(StatusHeaderSize);
    }
    record.Variables = store.ReadPersistent(s, record.Version);
    record.ReadMarks = TRukoReadList::ReadFromStream(s, record.Version);
    // The dither byte exists only above version 100, and the tables only from version 103 on.
    if (record.Version > 100) record.Dither = ReadByte(s);
    if (record.Version >= 103) record.Tables = TDBManager::ReadFromStream(s, true);
    return record;
}

void CommitStatusRecord(TStatusRecord record, TParamCollection& store, TRukoReadList* marks,
                        TDBManager* tables, TBuiltinComponents* components)
{
    // The variables are always committed. Marks, dither and tables are committed only when both
    // the record part and its target exist.
    store.CommitPersistent(std::move(record.Variables));
    if (marks && record.ReadMarks) marks->Commit(*record.ReadMarks);
    if (record.Dither && components) components->SetDither(*record.Dither != 0);
    if (record.Tables && tables) tables->Commit(std::move(*record.Tables));
}

std::vector<uint8_t> WriteStatusRecord(const TParamCollection& store, const TRukoReadList* marks,
                                       const TDBManager* tables, bool dither)
{
    TKwBigMemoryStream s;
    char header[16];
    // The format pads to three digits, giving "Status103". Only the nine header bytes are written,
    // without the terminator.
    std::snprintf(header, sizeof header, "Status%.3d", StatusVersion);
    WriteExact(s, header, StatusHeaderSize);
    store.SavePersistent(s);
    // Missing marks or tables are written as empty ones, so the layout stays fixed for the reader.
    if (marks)
        marks->SaveToStream(s);
    else
        TRukoReadList().SaveToStream(s);
    WriteByte(s, dither ? 1 : 0);
    if (tables)
        tables->SaveToStream(s, true);
    else
        TDBManager().SaveToStream(s, true);
    return s.TakeBytes();
}

std::optional<TSlotHeader> ReadSlotHeader(const TVrFileCollection& archive, const TVrFile& member)
{
    // Captions are short; a longer one is taken for damage rather than inflated.
    constexpr uint32_t MaxCaption = 1 << 16;
    std::vector<uint8_t> head;
    // The first eight bytes hold the version and the caption length, each little-endian.
    if (!archive.ReadFileHead(member, 8, head)) return std::nullopt;
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(head[at]) | static_cast<uint32_t>(head[at + 1]) << 8 |
               static_cast<uint32_t>(head[at + 2]) << 16 | static_cast<uint32_t>(head[at + 3]) << 24;
    };
    TSlotHeader header;
    header.Version = u32(0);
    uint32_t length = u32(4);
    // Example: a length of 0xFFFFFFFF is negative as int32, so it becomes 0 and the caption is
    // empty.
    if (static_cast<int32_t>(length) < 0) length = 0; // read as an empty text, as a load does
    if (length > MaxCaption) return std::nullopt;
    if (length > 0) {
        // The second read asks for the header plus the caption, and the caption is taken from
        // offset 8.
        if (!archive.ReadFileHead(member, 8 + length, head)) return std::nullopt;
        header.Caption.assign(reinterpret_cast<const char*>(head.data()) + 8, length);
    }
    return header;
}

std::map<int32_t, std::string> ReadSlotCaptions(const TVrFileCollection& archive)
{
    std::map<int32_t, std::string> captions;
    for (int i = 0; i < archive.MemberCount(); ++i) {
        const TVrFile& member = archive.FileAt(i);
        std::optional<int32_t> slot = SlotOfMemberName(member.Name());
        // Members without a slot name, and slots whose head cannot be read, are left out of the
        // map.
        if (!slot) continue;
        std::optional<TSlotHeader> header = ReadSlotHeader(archive, member);
        if (header) captions[*slot] = header->Caption;
    }
    return captions;
}

void CopySaveMembers(TVrFileCollection& archive, TVrFileManager& files)
{
    for (int i = 0; i < archive.MemberCount(); ++i) {
        const TVrFile& member = archive.FileAt(i);
        // The prefix is compared ignoring case, so "SAVE:a" and "save:a" are both copied.
        if (member.Name().size() < 5 || !SameText(std::string_view(member.Name()).substr(0, 5), "save:"))
            continue;
        std::vector<uint8_t> bytes;
        try {
            bytes = archive.ReadFileBytes(member);
        } catch (const ERukoError&) {
            continue;
        }
        // When the file manager has no archive, one is added under an empty name and used as
        // archive 0.
        if (files.ArchiveCount() == 0) files.AddArchive(std::string());
        TVrFileCollection& memory = files.Archive(0);
        // A member of the same name already in that archive is replaced.
        ReplaceMember(memory, member.Name(), std::move(bytes));
    }
}

} // namespace ruko
