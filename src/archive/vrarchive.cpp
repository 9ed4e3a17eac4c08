/*
 * Reads and writes a packed archive: a directory of scrambled member names and offsets, plus
 * per-member storage flags, DOS times and CRC-32 sums, with member data addressed from the
 * directory's start. TVrFileCollection::OpenEx finds the directory in one of three places: through
 * a trailer at the file's end, in a sidecar ".ext" file, or at the file's start. ReadDirectory
 * parses it into TDirectoryEntry values, AddEntries turns those into TVrFile items, and the shared
 * source is kept for later reads. A final terminator entry named DirectoryTerminator records where
 * the data ends and is kept last. Member reads come from in-memory Data, stored or inflated
 * archive bytes, or loose files under Folder. SaveToStream writes the names, reserves the tables,
 * writes the members, then seeks back to fill the tables.
 */
#include "archive/vrarchive.h"

#include "archive/hostpath.h"
#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "io/deflate.h"
#include "io/fields.h"
#include "io/inflate.h"
#include "io/kwrandom.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <zlib.h>

namespace ruko {

// --- checksums and zlib -------------------------------------------------------------------------

uint32_t Crc32(const void* data, size_t size, uint32_t previous)
{
    // Starting from `previous` lets callers chain blocks, so a running CRC over several calls
    // equals one CRC over the joined bytes.
    uLong crc = previous;
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        // zlib's crc32 takes a uInt length, so the input is fed in blocks of at most 1 MiB to stay
        // within that type for any size_t input.
        uInt block = static_cast<uInt>(std::min<size_t>(size, 1 << 20));
        crc = crc32(crc, bytes, block);
        bytes += block;
        size -= block;
    }
    return static_cast<uint32_t>(crc);
}

// Gives the output ceiling for inflating `size` compressed bytes. For example, 1000 gives
// 1000*1032+1024 = 1,033,024. Any size above 1,040,447 (1 GiB / 1032) gets the 1 GiB cap, and a
// size of zero or less gives 0.
size_t InflateLimit(int64_t size)
{
    // Deflate cannot expand beyond about 1032:1; a member claiming more is damaged.
    constexpr int64_t Cap = int64_t{1} << 30;
    if (size <= 0) return 0;
    if (size > Cap / 1032) return static_cast<size_t>(Cap);
    return static_cast<size_t>(size * 1032 + 1024);
}

std::vector<uint8_t> InflateMember(const uint8_t* bytes, size_t size, size_t limit)
{
    // Passes a starting size of four times the input, at least 65536 bytes, together with the
    // ceiling from the caller.
    return InflateWhole(bytes, size, limit, std::max<size_t>(size * 4, 65536));
}

std::vector<uint8_t> DeflateMember(const uint8_t* bytes, size_t size, int level)
{
    return DeflateWhole(bytes, size, level);
}

// The trailer is the last TrailerSize bytes: a little-endian 32-bit directory offset from the file
// start, followed by the tag 'r','k'. It returns -1 for a file too short to hold it, a short read,
// a wrong tag, or an offset that does not fall before the trailer.
int64_t ReadTrailer(const TRangeSource& file)
{
    int64_t size = file.SourceSize();
    uint8_t trailer[TrailerSize];
    if (size < TrailerSize || file.ReadAt(size - TrailerSize, trailer, TrailerSize) != TrailerSize) return -1;
    if (trailer[4] != 'r' || trailer[5] != 'k') return -1;
    int64_t offset = static_cast<int64_t>(trailer[0]) | static_cast<int64_t>(trailer[1]) << 8 |
                     static_cast<int64_t>(trailer[2]) << 16 | static_cast<int64_t>(trailer[3]) << 24;
    return offset < size - TrailerSize ? offset : -1;
}

// --- directory ----------------------------------------------------------------------------------

namespace {

// One parsed directory row. `offset` is absolute from the stream origin, and `size` is the gap to
// the next member's offset.
struct TDirectoryEntry
{
    std::string name;
    int64_t offset = 0;
    int64_t size = 0;
    bool stored = false;
    uint32_t time = 0;
    uint32_t checksum = 0;
    bool checksumOfPlain = false;
};

// Reads and checks a whole directory at the stream's position. `dataEnd` is the size of the data
// the offsets address, measured from the same origin as the stream.
std::vector<TDirectoryEntry> ReadDirectory(TKwBigStream& s, int64_t dataEnd)
{
    // Offsets in the directory are relative to where the directory starts, so this position is
    // added to each of them afterwards.
    int64_t start = s.GetPosition();
    int64_t consumed = 0;
    std::vector<TDirectoryEntry> entries;
    std::vector<int64_t> offsets;
    int version = 0;
    {
        TKwBuffBigStream in(s);
        // Bytes left after the directory start. They bound the member count and each name length
        // before any allocation, so a damaged count cannot request huge vectors.
        int64_t available = s.GetSize() - start;
        auto take = [&](void* buffer, int64_t count) {
            in.ReadExact(buffer, count);
            consumed += count;
        };
        auto takeU32 = [&]() {
            uint8_t b[4];
            take(b, 4);
            return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                   static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        };

        uint8_t magic[2];
        take(magic, 2);
        int64_t count;
        // A "vf" prefix marks a versioned directory. A stored version above ArchiveVersion is read
        // as ArchiveVersion. Version 100 and up scrambles names and offsets, 101 and up uses
        // 8-byte offsets plus stored, time and checksum columns, and 102 and up adds the
        // plain-checksum column.
        if (magic[0] == 'v' && magic[1] == 'f') {
            uint32_t stored = takeU32();
            version =
                stored > static_cast<uint32_t>(ArchiveVersion) ? ArchiveVersion : static_cast<int>(stored);
            count = takeU32();
        } else {
            // Version 0 starts with the count: its first two bytes were the count's low half.
            uint8_t high[2];
            take(high, 2);
            count = static_cast<int64_t>(magic[0]) | static_cast<int64_t>(magic[1]) << 8 |
                    static_cast<int64_t>(high[0]) << 16 | static_cast<int64_t>(high[1]) << 24;
        }
        bool wide = version >= 101;
        int64_t offsetWidth = wide ? 8 : 4;
        // This is the least space each member needs: a 4-byte name length, an offset, and the
        // per-member columns. At version 102 that is 4+8+9+1 = 22 bytes.
        int64_t perMember = 4 + offsetWidth + (wide ? 9 : 0) + (version >= 102 ? 1 : 0);
        // One more offset than members is stored, so its width is set aside first. With 1000 bytes
        // left at version 102, any count above (1000-8)/22 = 45 is damaged.
        if (count > (available - consumed - offsetWidth) / perMember) RaiseDamaged();

        entries.resize(static_cast<size_t>(count));
        TKwRandom names(ArchiveSeed);
        for (TDirectoryEntry& entry : entries) {
            uint32_t length = takeU32();
            if (length > static_cast<uint64_t>(available - consumed)) RaiseDamaged();
            entry.name.resize(length);
            take(entry.name.data(), length);
            // A single generator runs across all names in order, each name byte XORed with the low
            // byte of the next value, so SaveToStream must write names in the same order from the
            // same seed.
            if (version >= 100)
                for (char& c : entry.name)
                    c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(names.Next()));
        }

        // A fresh generator from the same seed is used for offsets, one value per offset including
        // the terminating one.
        TKwRandom scramble(ArchiveSeed);
        offsets.resize(static_cast<size_t>(count) + 1);
        for (int64_t& offset : offsets) {
            if (wide) {
                uint32_t low = takeU32(), high = takeU32();
                uint32_t v = scramble.Next();
                low ^= v;
                // The high word is XORed with all ones when the value's top bit is set, i.e. with
                // the sign extension of the 32-bit value. SaveToStream applies the same rule.
                high ^= (v & 0x80000000u) ? 0xFFFFFFFFu : 0u;
                uint64_t value = static_cast<uint64_t>(high) << 32 | low;
                if (value > static_cast<uint64_t>(INT64_MAX)) RaiseDamaged();
                offset = static_cast<int64_t>(value);
            } else {
                uint32_t value = takeU32();
                // Narrow offsets from version 0 through 99 are stored plainly.
                if (version >= 100) value ^= scramble.Next();
                offset = value;
            }
        }
        // The wide tables are laid out column by column: every stored flag, then every time, then
        // every checksum, then every plain-checksum flag. The byte buffer is reused for both flag
        // columns.
        if (wide) {
            std::vector<uint8_t> table(entries.size());
            take(table.data(), static_cast<int64_t>(table.size()));
            for (size_t i = 0; i < entries.size(); ++i)
                entries[i].stored = table[i] != 0;
            for (TDirectoryEntry& entry : entries)
                entry.time = takeU32();
            for (TDirectoryEntry& entry : entries)
                entry.checksum = takeU32();
            if (version >= 102) {
                take(table.data(), static_cast<int64_t>(table.size()));
                for (size_t i = 0; i < entries.size(); ++i)
                    entries[i].checksumOfPlain = table[i] != 0;
            }
        }
    }
    // Members must follow one another and stay inside the data.
    for (size_t i = 0; i < entries.size(); ++i) {
        // Offsets must not decrease. Because they are non-negative and sorted, checking only the
        // last one against dataEnd keeps every member inside the data.
        if (offsets[i + 1] < offsets[i]) RaiseDamaged();
        entries[i].offset = start + offsets[i];
        entries[i].size = offsets[i + 1] - offsets[i];
    }
    if (offsets.back() > dataEnd - start) RaiseDamaged();
    // The terminator has size 0 and sits at the data end. Add and MemberCount rely on it being
    // last.
    TDirectoryEntry terminator;
    terminator.name = std::string(DirectoryTerminator);
    terminator.offset = start + offsets.back();
    entries.push_back(std::move(terminator));
    return entries;
}

// Names are moved out, so `entries` is left with empty names and must not be reused.
void AddEntries(TVrFileCollection& archive, std::vector<TDirectoryEntry>& entries)
{
    archive.Reserve(entries.size());
    for (TDirectoryEntry& entry : entries) {
        TVrFile& item = archive.Emplace<TVrFile>(std::move(entry.name));
        item.Offset = entry.offset;
        item.Size = entry.size;
        item.Stored = entry.stored;
        item.Time = entry.time;
        item.Checksum = entry.checksum;
        item.ChecksumOfPlain = entry.checksumOfPlain;
    }
}

std::string DisplayName(const std::string& hostPath)
{
    // An empty path is reported as "archive"; other paths are converted to CP932, the encoding of
    // the error texts.
    return hostPath.empty() ? std::string("archive") : Utf8ToCp932(hostPath);
}

[[noreturn]] void RaiseDamagedArchive(const std::string& displayName)
{
    RaiseError(FormatText(Utf8ToCp932("%s:ファイルが破壊されています").c_str(), displayName.c_str()));
}

// Packs local time into the DOS layout: year-1980 from bit 25, month from bit 21, day from bit 16,
// then hour, minute and seconds/2. The time part of 13:45:30 is 13<<11 | 45<<5 | 15 = 28079. Years
// before 1980 or a failed conversion give 0.
uint32_t DosDateTime(time_t when)
{
    struct tm local;
    if (!localtime_r(&when, &local) || local.tm_year < 80) return 0;
    return static_cast<uint32_t>((local.tm_year - 80) << 25 | (local.tm_mon + 1) << 21 | local.tm_mday << 16 |
                                 local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

} // namespace

// --- TVrFileCollection --------------------------------------------------------------------------

void TVrFileCollection::ClearAll()
{
    Clear();
    // Only this collection's reference to the source is dropped. Other holders of the shared
    // source keep it alive.
    source_.reset();
    FileName.clear();
    Folder.clear();
}

void TVrFileCollection::Open(const std::string& hostPath, bool viaTrailer)
{
    OpenEx(hostPath, false, viaTrailer);
}

void TVrFileCollection::OpenEx(const std::string& hostPath, bool asFolder, bool viaTrailer)
{
    ClearAll();
    FileName = hostPath;
    bool exists = HostFileExists(hostPath);
    // An existing file gives its containing folder. Otherwise the path itself is taken as a folder
    // and given a trailing '/'.
    if (exists && !asFolder)
        Folder = HostFolderOf(hostPath);
    else if (!hostPath.empty())
        Folder = hostPath.back() == '/' ? hostPath : hostPath + "/";
    // A missing file or a folder request leaves no members, so reads fall back to loose files
    // under Folder.
    if (!exists || asFolder) return;

    std::shared_ptr<TKwBigFileStream> file = std::make_shared<TKwBigFileStream>(hostPath, TFileMode::Read);
    std::string baseName =
        hostPath.substr(hostPath.rfind('/') == std::string::npos ? 0 : hostPath.rfind('/') + 1);
    std::string extension =
        baseName.rfind('.') == std::string::npos ? std::string() : baseName.substr(baseName.rfind('.'));
    extension = LowerCaseText(extension);
    std::string display = DisplayName(hostPath);
    std::vector<TDirectoryEntry> entries;
    try {
        // For these, the directory is found through the trailer. The view stops before the
        // trailer, so dataEnd excludes it.
        if (viaTrailer || extension == ".exe" || extension == ".scr") {
            int64_t offset = ReadTrailer(*file);
            if (offset < 0) RaiseDamaged();
            TRangeStream view(file, 0, file->SourceSize() - TrailerSize);
            view.SetPosition(offset);
            entries = ReadDirectory(view, view.GetSize());
        } else {
            // The sidecar is the same path with its extension replaced by ".ext". Its directory
            // starts at memory position 0, so its offsets are absolute in the archive, and they
            // are bounded by the archive's size.
            std::string sidecar = hostPath.substr(0, hostPath.size() - extension.size()) + ".ext";
            if (!extension.empty() && HostFileExists(sidecar)) {
                TKwBigMemoryStream directory;
                directory.LoadFromFile(sidecar);
                entries = ReadDirectory(directory, file->SourceSize());
            } else {
                TRangeStream view(file, 0, file->SourceSize());
                entries = ReadDirectory(view, view.GetSize());
            }
        }
    } catch (const ERukoError&) {
        RaiseDamagedArchive(display);
    }
    // The source is kept only after a successful parse. On failure ClearAll has already emptied
    // it, while FileName and Folder stay set.
    AddEntries(*this, entries);
    source_ = std::move(file);
}

// Reads a directory located at `directoryOffset` inside an already open source. A null source
// leaves an empty collection with only FileName set.
void TVrFileCollection::OpenSource(std::shared_ptr<const TRangeSource> source, int64_t directoryOffset,
                                   const std::string& displayName)
{
    ClearAll();
    FileName = displayName;
    if (!source) return;
    TRangeStream view(source, 0, source->SourceSize());
    view.SetPosition(directoryOffset);
    // If the view does not end up at the requested offset, the archive is reported as damaged.
    if (view.GetPosition() != directoryOffset) RaiseDamagedArchive(DisplayName(displayName));
    std::vector<TDirectoryEntry> entries;
    try {
        entries = ReadDirectory(view, view.GetSize());
    } catch (const ERukoError&) {
        RaiseDamagedArchive(DisplayName(displayName));
    }
    AddEntries(*this, entries);
    source_ = std::move(source);
}

void TVrFileCollection::LoadDirectory(TKwBigStream& stream)
{
    // Parsing happens before Clear, so a parse error leaves the current members in place. Errors
    // are not rewrapped here, and the source and names are kept.
    std::vector<TDirectoryEntry> entries = ReadDirectory(stream, stream.GetSize());
    Clear();
    AddEntries(*this, entries);
}

TVrFile& TVrFileCollection::Add(const std::string& name)
{
    // New members go before the terminator so the directory stays well-formed.
    int terminator = Count() > 0 && At(Count() - 1).Name() == DirectoryTerminator ? Count() - 1 : Count();
    return static_cast<TVrFile&>(Insert(terminator, std::make_unique<TVrFile>(name)));
}

TVrFile& TVrFileCollection::AddMemoryFile(const std::string& name)
{
    TVrFile& file = Add(name);
    // Members with Data are read from memory and written from it on save, ignoring any archive
    // bytes.
    file.Data = std::make_unique<TKwBigMemoryStream>();
    return file;
}

void TVrFileCollection::Remove(std::string_view name)
{
    int index = IndexOf(name);
    if (index >= 0) Delete(index);
}

TVrFile* TVrFileCollection::FindFile(std::string_view name) const
{
    return static_cast<TVrFile*>(Find(name));
}

int TVrFileCollection::MemberCount() const
{
    int count = Count();
    return count > 0 && At(count - 1).Name() == DirectoryTerminator ? count - 1 : count;
}

std::vector<uint8_t> TVrFileCollection::ReadStoredBytes(const TVrFile& file) const
{
    if (file.Size <= 0) return {};
    // The bound is written as Size > SourceSize - Offset so that Offset + Size cannot overflow.
    if (!source_ || file.Offset < 0 || file.Size > source_->SourceSize() - file.Offset)
        RaiseDamagedArchive(DisplayName(FileName));
    // Members over 2 GiB are refused with an error before the buffer is allocated.
    if (file.Size > (int64_t{1} << 31)) RaiseError(Utf8ToCp932("メモリが足りません"));
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size));
    if (source_->ReadAt(file.Offset, bytes.data(), file.Size) != file.Size)
        RaiseDamagedArchive(DisplayName(FileName));
    return bytes;
}

void TVrFileCollection::CopyStoredBytes(const TVrFile& file, TKwBigStream& target) const
{
    if (file.Size <= 0) return;
    if (!source_ || file.Offset < 0 || file.Size > source_->SourceSize() - file.Offset)
        RaiseDamagedArchive(DisplayName(FileName));
    // Copies straight into `target` without holding the member in memory.
    CopyExact(target, *source_, file.Offset, file.Size);
}

bool TVrFileCollection::ChecksumMatches(const TVrFile& file) const
{
    // In-memory members and a recorded checksum of 0 count as matching. Any read or inflate error
    // counts as a mismatch.
    if (file.Data || file.Checksum == 0) return true;
    try {
        return ComputeChecksum(file) == file.Checksum;
    } catch (const ERukoError&) {
        return false;
    }
}

uint32_t TVrFileCollection::ComputeChecksum(const TVrFile& file) const
{
    // For deflated members flagged this way, the sum covers the inflated content. Otherwise it
    // covers the bytes exactly as held in the archive.
    if (file.ChecksumOfPlain && !file.Stored) {
        const std::vector<uint8_t> plain = ReadFileBytes(file);
        return Crc32(plain.data(), plain.size());
    }
    if (file.Size <= 0) return 0;
    if (!source_ || file.Offset < 0 || file.Size > source_->SourceSize() - file.Offset)
        RaiseDamagedArchive(DisplayName(FileName));
    // Stored members may be large: read in the blocks the writer sums them in.
    std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(file.Size, 1 << 20)));
    uint32_t crc = 0;
    for (int64_t done = 0; done < file.Size;) {
        const int64_t want = std::min<int64_t>(file.Size - done, static_cast<int64_t>(block.size()));
        if (source_->ReadAt(file.Offset + done, block.data(), want) != want)
            RaiseDamagedArchive(DisplayName(FileName));
        crc = Crc32(block.data(), static_cast<size_t>(want), crc);
        done += want;
    }
    return crc;
}

std::optional<std::string> TVrFileCollection::TryChecksumMismatch(const TVrFile& file) const
{
    // Returns nothing when the sums agree or there is nothing to check. Otherwise it returns a
    // message prefixed by "archive:member:", with both values as 8 hex digits.
    if (file.Data || file.Checksum == 0) return std::nullopt;
    const std::string where = DisplayName(FileName) + ":" + file.Name() + ":";
    uint32_t computed;
    try {
        computed = ComputeChecksum(file);
    } catch (const ERukoError&) {
        return where + Utf8ToCp932("ファイルが破壊されています");
    }
    if (computed == file.Checksum) return std::nullopt;
    return where + FormatText(Utf8ToCp932("CRC-32が一致しません (記録 %08x、実際 %08x)").c_str(),
                              file.Checksum, computed);
}

// Fills `head` with exactly `count` bytes of the member's content. For deflated members it
// inflates only as much input as needed, reading 4 KiB at a time. It fails when the member holds
// fewer than `count` bytes or cannot be read.
bool TVrFileCollection::ReadFileHead(const TVrFile& file, size_t count, std::vector<uint8_t>& head) const
{
    head.clear();
    if (file.Data) {
        const std::vector<uint8_t>& bytes = file.Data->Bytes();
        if (bytes.size() < count) return false;
        head.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
        return true;
    }
    if (!source_ || file.Offset < 0 || file.Size < 0 || file.Size > source_->SourceSize() - file.Offset)
        return false;
    if (file.Stored) {
        if (static_cast<uint64_t>(file.Size) < count) return false;
        head.resize(count);
        return source_->ReadAt(file.Offset, head.data(), static_cast<int64_t>(count)) ==
               static_cast<int64_t>(count);
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    head.resize(count);
    z.next_out = head.data();
    z.avail_out = static_cast<uInt>(count);
    uint8_t block[4096];
    int64_t read = 0;
    int status = Z_OK;
    // The loop ends when the output is full, when inflate reports the stream end or an error, or
    // when input runs out or a read is short.
    while (z.avail_out > 0 && status == Z_OK) {
        if (z.avail_in == 0) {
            int64_t want = std::min<int64_t>(file.Size - read, static_cast<int64_t>(sizeof block));
            if (want <= 0 || source_->ReadAt(file.Offset + read, block, want) != want) break;
            read += want;
            z.next_in = block;
            z.avail_in = static_cast<uInt>(want);
        }
        status = inflate(&z, Z_NO_FLUSH);
    }
    bool whole = z.avail_out == 0;
    inflateEnd(&z);
    // A deflated member that yields fewer than `count` bytes leaves `head` empty.
    if (!whole) head.clear();
    return whole;
}

bool TVrFileCollection::TryReadMember(std::string_view name, std::vector<uint8_t>& bytes)
{
    TVrFile* file = FindFile(name);
    // Returns false for an unknown name, or for a member with no Data while no source is open.
    // Read or inflate errors raise rather than return false.
    if (!file) return false;
    if (file->Data) {
        bytes = file->Data->Bytes();
        return true;
    }
    if (!source_) return false;
    bytes = ReadFileBytes(*file);
    return true;
}

std::vector<uint8_t> TVrFileCollection::ReadFileBytes(const TVrFile& file) const
{
    if (file.Data) return file.Data->Bytes();
    std::vector<uint8_t> raw = ReadStoredBytes(file);
    // Stored and empty members are returned as read. The others are inflated under a ceiling
    // derived from their compressed size.
    if (file.Stored || raw.empty()) return raw;
    try {
        return InflateMember(raw.data(), raw.size(), InflateLimit(file.Size));
    } catch (const ERukoError&) {
        // Named as the file manager names members, with the archive that holds it.
        const std::string where =
            FileName.empty() ? file.Name() : file.Name() + " in " + DisplayName(FileName);
        RaiseError(FormatText(Utf8ToCp932("%s:ファイルが破壊されています").c_str(), where.c_str()));
    }
}

std::string TVrFileCollection::LooseFilePath(std::string_view name) const
{
    if (Folder.empty()) return std::string();
    std::string path = ResolveGamePath(Folder, name);
    // No path is given when there is no Folder, when the name does not resolve, or when it
    // resolves to the archive file itself.
    if (path.empty() || path == FileName) return std::string();
    return path;
}

std::vector<uint8_t> TVrFileCollection::ReadMemberBytes(std::string_view name)
{
    std::vector<uint8_t> bytes;
    // Archive members take precedence over loose files of the same name.
    if (TryReadMember(name, bytes)) return bytes;
    std::string loose = LooseFilePath(name);
    if (!loose.empty()) {
        TKwBigMemoryStream file;
        file.LoadFromFile(loose);
        return file.TakeBytes();
    }
    RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), std::string(name).c_str()));
}

void TVrFileCollection::ReadMember(TKwBigStream& target, std::string_view name)
{
    std::vector<uint8_t> bytes = ReadMemberBytes(name);
    // A memory target is emptied first so no old bytes remain past the new content. Other targets
    // are written at their current position, and all are rewound to 0.
    if (auto* memory = dynamic_cast<TKwBigMemoryStream*>(&target)) memory->Clear();
    WriteExact(target, bytes.data(), static_cast<int64_t>(bytes.size()));
    target.SetPosition(0);
}

std::unique_ptr<TRangeStream> TVrFileCollection::OpenRange(std::string_view name)
{
    TVrFile* file = FindFile(name);
    if (!file) return nullptr;
    if (file->Data) return TRangeStream::OverBytes(file->Data->Bytes());
    if (!source_) return nullptr;
    // Stored and empty members become a window onto the shared source, without copying.
    if (file->Stored || file->Size == 0) {
        // An empty member is an empty window, never "the rest of the archive".
        if (file->Offset < 0 || file->Size > source_->SourceSize() - file->Offset)
            RaiseDamagedArchive(DisplayName(FileName));
        return std::make_unique<TRangeStream>(source_, file->Offset, file->Size);
    }
    // Decoders expect the file's own bytes, not a zlib stream.
    std::vector<uint8_t> bytes;
    (void)TryReadMember(name, bytes); // found above: it is there
    return TRangeStream::OverBytes(std::move(bytes));
}

void TVrFileCollection::ListFolder(std::string_view path, std::vector<std::string>& list) const
{
    std::string folder(path);
    // Folder names use a backslash separator. Matching against each member's folder ignores case.
    if (!folder.empty() && !EndsWithSeparator(folder)) folder += '\\';
    std::unordered_set<std::string> known;
    for (const std::string& name : list)
        known.insert(UpperCaseText(name));
    for (int i = 0; i < Count(); ++i) {
        const std::string& name = At(i).Name();
        if (name == DirectoryTerminator || !SameText(GameFolderOf(name), folder)) continue;
        // Names already in `list` or already added are skipped, comparing case-insensitively.
        if (known.insert(UpperCaseText(name)).second) list.push_back(name);
    }
}

// --- writing ------------------------------------------------------------------------------------

namespace {

bool CompressibleExtension(const std::string& extension)
{
    // Members with these extensions, compared case-insensitively, are never deflated when taken
    // from loose files.
    static const char* const Never[] = {".WAV",  ".WMA", ".OGG", ".AVI", ".MPG",
                                        ".MPEG", ".M1V", ".WMV", ".ASF", ".DAT"};
    std::string upper = UpperCaseText(extension);
    return std::none_of(std::begin(Never), std::end(Never), [&](const char* e) { return upper == e; });
}

// Collects each member's table values while its data is written, for the tables filled in
// afterwards.
struct TWrittenMember
{
    bool stored = false;
    uint32_t time = 0;
    uint32_t checksum = 0;
    bool checksumOfPlain = false;
};

} // namespace

// Always writes the wide, versioned layout with ArchiveVersion. The terminator is excluded from
// the names, and its offset is the final one pushed. Offsets are stream positions, so they equal
// offsets from the directory start only when writing begins at position 0.
bool TVrFileCollection::SaveToStream(TKwBigStream& stream)
{
    int count = MemberCount();
    WriteExact(stream, "vf", 2);
    WriteU32(stream, ArchiveVersion);
    WriteU32(stream, static_cast<uint32_t>(count));
    TKwRandom names(ArchiveSeed);
    for (int i = 0; i < count; ++i) {
        std::string name = At(i).Name();
        for (char& c : name)
            c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(names.Next()));
        WriteStr(stream, name);
    }
    int64_t tablePosition = stream.GetPosition();
    // Reserves count+1 eight-byte offsets plus 10 bytes per member (flag, time, checksum, flag).
    // For three members that is 4*8 + 3*10 = 62 bytes.
    std::vector<uint8_t> placeholder(static_cast<size_t>(count + 1) * 8 + static_cast<size_t>(count) * 10);
    WriteExact(stream, placeholder.data(), static_cast<int64_t>(placeholder.size()));

    std::vector<int64_t> offsets;
    std::vector<TWrittenMember> written;
    for (int i = 0; i < count; ++i) {
        TVrFile& file = FileAt(i);
        offsets.push_back(stream.GetPosition());
        TWrittenMember member;
        try {
            // Stored bytes are summed as written. Deflated bytes are summed over the plain or the
            // packed data, depending on the member's ChecksumOfPlain flag.
            auto emit = [&](const std::vector<uint8_t>& plain, bool store) {
                if (store) {
                    WriteExact(stream, plain.data(), static_cast<int64_t>(plain.size()));
                    member.stored = true;
                    member.checksum = Crc32(plain.data(), plain.size());
                } else {
                    std::vector<uint8_t> packed = DeflateMember(plain.data(), plain.size(), DeflateLevel);
                    WriteExact(stream, packed.data(), static_cast<int64_t>(packed.size()));
                    member.checksum = file.ChecksumOfPlain ? Crc32(plain.data(), plain.size())
                                                           : Crc32(packed.data(), packed.size());
                    member.checksumOfPlain = file.ChecksumOfPlain;
                }
            };
            std::string loose;
            if (file.Data) {
                // In-memory content larger than MaxCompressedMember is stored rather than
                // deflated.
                emit(file.Data->Bytes(), file.Data->GetSize() > MaxCompressedMember);
            } else if (CopyOwnMembersRaw && source_) {
                CopyStoredBytes(file, stream);
                member.stored = file.Stored;
                member.time = file.Time;
                member.checksum = file.Checksum;
                member.checksumOfPlain = file.ChecksumOfPlain;
            } else if (!(loose = LooseFilePath(file.Name())).empty()) {
                struct stat info;
                if (stat(loose.c_str(), &info) != 0)
                    RaiseError(
                        FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), file.Name().c_str()));
                int64_t size = static_cast<int64_t>(info.st_size);
                member.time = DosDateTime(info.st_mtime);
                std::string extension = GameExtension(file.Name());
                // .BRM files defer to the optional BrmCompressible callback. Other files need a
                // compressible extension and a size under 0x500000 bytes.
                bool compressible =
                    (SameText(extension, ".BRM") && BrmCompressible && BrmCompressible(loose)) ||
                    (CompressibleExtension(extension) && size < 0x500000);
                if (compressible && size <= (int64_t{1} << 30)) {
                    TKwBigMemoryStream source;
                    source.LoadFromFile(loose);
                    const std::vector<uint8_t>& plain = source.Bytes();
                    std::vector<uint8_t> packed = DeflateMember(plain.data(), plain.size());
                    int64_t plainSize = static_cast<int64_t>(plain.size());
                    // Deflate is kept only when it saves more than 10%. A plain size of 1000 with
                    // 950 packed is stored, while 800 packed is written deflated.
                    if (static_cast<int64_t>(packed.size()) > plainSize * 9 / 10) {
                        emit(plain, true);
                    } else {
                        WriteExact(stream, packed.data(), static_cast<int64_t>(packed.size()));
                        member.checksum = file.ChecksumOfPlain ? Crc32(plain.data(), plain.size())
                                                               : Crc32(packed.data(), packed.size());
                        member.checksumOfPlain = file.ChecksumOfPlain;
                    }
                } else {
                    // Large stored files are copied in blocks, never held whole.
                    TKwBigFileStream source(loose, TFileMode::Read);
                    std::vector<uint8_t> block(1 << 20);
                    uint32_t crc = 0;
                    int64_t got;
                    while ((got = source.Read(block.data(), static_cast<int64_t>(block.size()))) > 0) {
                        WriteExact(stream, block.data(), got);
                        crc = Crc32(block.data(), static_cast<size_t>(got), crc);
                    }
                    member.stored = true;
                    member.checksum = crc;
                }
            } else {
                std::vector<uint8_t> plain;
                if (!TryReadMember(file.Name(), plain))
                    RaiseError(
                        FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), file.Name().c_str()));
                bool plainChecksum = file.ChecksumOfPlain;
                // Re-emitted members get a checksum over the written bytes. The member's flag is
                // restored afterwards, but the table records false.
                file.ChecksumOfPlain = false; // the checksum covers the bytes as written
                emit(plain, static_cast<int64_t>(plain.size()) > MaxCompressedMember);
                file.ChecksumOfPlain = plainChecksum;
                member.time = file.Time;
            }
        } catch (const ERukoError& error) {
            // Any failure is raised again with the member's name in front of the original message.
            RaiseError(Utf8ToCp932("エラー:") + file.Name() + "\n" + error.what());
        }
        written.push_back(member);
        // Reports progress as members written so far out of the total.
        if (OnMemberWritten) OnMemberWritten(i + 1, count);
    }
    offsets.push_back(stream.GetPosition());
    int64_t end = stream.GetPosition();

    TKwBigMemoryStream tables;
    // Uses the same seed and the same top-bit rule as ReadDirectory's wide branch, so the reader
    // can unscramble every offset, the final one included.
    TKwRandom scramble(ArchiveSeed);
    for (int64_t offset : offsets) {
        uint32_t v = scramble.Next();
        auto value = static_cast<uint64_t>(offset);
        WriteU32(tables, static_cast<uint32_t>(value) ^ v);
        WriteU32(tables, static_cast<uint32_t>(value >> 32) ^ ((v & 0x80000000u) ? 0xFFFFFFFFu : 0u));
    }
    for (const TWrittenMember& member : written)
        WriteByte(tables, member.stored ? 1 : 0);
    for (const TWrittenMember& member : written)
        WriteU32(tables, member.time);
    for (const TWrittenMember& member : written)
        WriteU32(tables, member.checksum);
    for (const TWrittenMember& member : written)
        WriteByte(tables, member.checksumOfPlain ? 1 : 0);
    // Fills the reserved space in place, then returns to the end so the stream is left after the
    // data.
    stream.SetPosition(tablePosition);
    WriteExact(stream, tables.Bytes().data(), static_cast<int64_t>(tables.Bytes().size()));
    stream.SetPosition(end);
    return true;
}

void TVrFileCollection::SaveToFile(const std::string& hostPath)
{
    // Written beside the target under another name and renamed part by part only when complete,
    // so a failed write never destroys an archive that was there.
    std::string temporary = TemporaryNameBeside(hostPath);
    // Deletes parts from `from` upward. A missing part 0 does not stop the loop; the first later
    // part that cannot be removed does.
    auto removeParts = [](const std::string& path, int from) {
        for (int i = from;; ++i)
            if (unlink(TKwBigFileStream::PartName(path, i).c_str()) != 0 && i > 0) break;
    };
    int parts = 0;
    try {
        TKwBigFileStream file(temporary, TFileMode::Create);
        SaveToStream(file);
        // A failed flush is raised as an error, which the handler below turns into removal of the
        // temporary parts.
        if (!file.Flush())
            RaiseError(FormatText(Utf8ToCp932("%s:ファイルを作成できません").c_str(),
                                  Utf8ToCp932(hostPath).c_str()));
        parts = file.PartCount();
    } catch (...) {
        removeParts(temporary, 0);
        throw;
    }
    // Each part replaces the one of the same index under the target name.
    for (int i = 0; i < parts; ++i)
        if (!RenameOver(TKwBigFileStream::PartName(temporary, i), TKwBigFileStream::PartName(hostPath, i))) {
            removeParts(temporary, 0);
            RaiseError(FormatText(Utf8ToCp932("%s:ファイルを作成できません").c_str(),
                                  Utf8ToCp932(hostPath).c_str()));
        }
    // Parts numbered from `parts` upward under the target name come from an older, longer archive
    // and are removed.
    removeParts(hostPath, parts); // parts of an older, longer archive
}

} // namespace ruko
