// rukotool saves: what a save file holds (the status, each game slot, the "save:" files), and
// with --title whether the player can read every record of it.
#include "command.h"

#include "archive/vrarchive.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/text.h"
#include "components/images.h"
#include "components/label.h"
#include "components/message.h"
#include "engine/componentkinds.h"
#include "engine/dumpvars.h"
#include "engine/gamesave.h"
#include "engine/savedata.h"
#include "engine/savefile.h"
#include "io/bigstream.h"
#include "io/fields.h"
#include "params/paramcollection.h"
#include "records/dbmanager.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace ruko::tool {

namespace {

// One game slot's header: the four fields read in order from the front of its record, plus the
// record's byte count.
struct TSlotSummary
{
    int32_t Slot = 0;
    uint32_t Version = 0;
    std::string Caption, ResumePage;
    uint32_t ResumeIndex = 0;
    int64_t Size = 0;
};

// StatusVersion stays empty when no status member exists. It holds 0 when one exists but does not
// begin with "Status" and three digits.
struct TSaveSummary
{
    std::optional<int32_t> StatusVersion;
    int64_t StatusSize = 0;
    std::vector<TSlotSummary> Slots;
    std::vector<std::pair<std::string, int64_t>> Files;
};

// why is UTF-8 and is converted to CP932 before raising. That is why callers convert caught
// messages back with Cp932ToUtf8 before passing them here.
[[noreturn]] void Damaged(const std::string& member, const std::string& why)
{
    RaiseError(member + ": " + Utf8ToCp932(why));
}

// Reads the three decimal digits after the six-byte "Status" tag, so "Status012" gives 12. A
// record shorter than nine bytes, another tag or any non-digit among the three gives 0.
int32_t StatusVersionOf(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 9 || std::string(bytes.begin(), bytes.begin() + 6) != "Status") return 0;
    int32_t version = 0;
    for (size_t i = 6; i < 9; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return 0;
        version = version * 10 + (bytes[i] - '0');
    }
    return version;
}

// The player's reader of game records over a title's pages (a folder, with its "game.dat" when
// there is one): a command state is read by the command the page has at that place.
class TRecordReader
{
  public:
    // Registers the component kinds and makes the title folder the data source. The call manager
    // built here loads files through files_, so pages needed while reading records come from the
    // title.
    explicit TRecordReader(const std::string& title)
    {
        RegisterComponentKinds(ComponentKinds());
        files_.RegisterDataSources(std::string(), {title});
        TCallManHost host;
        host.LoadFile = [this](const std::string& name) { return files_.LoadFile(name); };
        calls_ = std::make_unique<TCallMan>(std::move(host), events_);
    }

    // Raises what the player's load would.
    void Read(const std::vector<uint8_t>& bytes)
    {
        // Each record gets a fresh parameter store, so values from one slot never carry into the
        // next read.
        TParamCollection store;
        ReadGameRecord(bytes, {nullptr, calls_.get(), &store, nullptr});
    }

  private:
    TVrFileManager files_;
    TTimerList events_;
    std::unique_ptr<TCallMan> calls_;
};

// Reads the whole save file; with a title every record is parsed as the player reads it and
// the first member that fails is named in the error.
TSaveSummary ReadSaveFile(const std::string& path, const std::string& title)
{
    // With no title only the slot headers are read; checksums and records go unchecked.
    const bool check = !title.empty();
    // Built only when checking, so a plain listing never touches a title folder.
    std::optional<TRecordReader> records;
    if (check) records.emplace(title);
    std::unique_ptr<TVrFileCollection> opened = OpenSaveArchive(path);
    TVrFileCollection& archive = *opened;
    // Raised before any member is read, with the path in the message.
    if (!archive.HasData())
        RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), path.c_str()));
    TSaveSummary summary;
    for (int i = 0; i < archive.MemberCount(); ++i) {
        const TVrFile& member = archive.FileAt(i);
        const std::string& name = member.Name();
        std::vector<uint8_t> bytes;
        try {
            bytes = archive.ReadFileBytes(member);
        } catch (const ERukoError& error) {
            Damaged(name, Cp932ToUtf8(error.what()));
        }
        // The checksum is compared only after the bytes were read without error.
        if (check && !archive.ChecksumMatches(member)) Damaged(name, "the checksum does not match");
        if (SameText(name, StatusMemberName)) {
            summary.StatusVersion = StatusVersionOf(bytes);
            summary.StatusSize = static_cast<int64_t>(bytes.size());
            if (check) {
                TParamCollection store;
                try {
                    ReadStatusRecord(bytes, store);
                } catch (const ERukoError& error) {
                    Damaged(name, Cp932ToUtf8(error.what()));
                }
            }
        } else if (std::optional<int32_t> slot = SlotOfMemberName(name)) {
            // The header fields are read in the same order they are stored. A record too short for
            // them raises, and that error is reported with the member's name.
            TSlotSummary s;
            s.Slot = *slot;
            s.Size = static_cast<int64_t>(bytes.size());
            try {
                TKwBigMemoryStream in(bytes);
                s.Version = ReadU32(in);
                s.Caption = ReadStr(in);
                s.ResumePage = ReadStr(in);
                s.ResumeIndex = ReadU32(in);
            } catch (const ERukoError& error) {
                Damaged(name, Cp932ToUtf8(error.what()));
            }
            // Loadable versions lie in OldestGameSaveVersion..GameSaveVersion inclusive; anything
            // outside is refused before the record itself is parsed.
            if (check && (s.Version < OldestGameSaveVersion || s.Version > GameSaveVersion))
                Damaged(name, "record version " + std::to_string(s.Version) + " cannot be loaded");
            if (check) {
                try {
                    records->Read(bytes);
                } catch (const ERukoError& error) {
                    Damaged(name, Cp932ToUtf8(error.what()));
                }
            }
            summary.Slots.push_back(std::move(s));
        } else if (name.size() >= 5 && SameText(std::string_view(name).substr(0, 5), "save:")) {
            summary.Files.emplace_back(name, static_cast<int64_t>(bytes.size()));
        }
    }
    // Stable, so members sharing a slot number keep their archive order.
    std::stable_sort(summary.Slots.begin(), summary.Slots.end(),
                     [](const TSlotSummary& a, const TSlotSummary& b) { return a.Slot < b.Slot; });
    return summary;
}

void PrintText(const TSaveSummary& summary)
{
    if (summary.StatusVersion)
        std::printf("status: version %d, %lld bytes\n", *summary.StatusVersion,
                    static_cast<long long>(summary.StatusSize));
    else
        std::printf("status: none\n");
    for (const TSlotSummary& s : summary.Slots)
        std::printf("slot %d: version %u, \"%s\", resume %s:%u, %lld bytes\n", s.Slot, s.Version,
                    Cp932ToUtf8(s.Caption).c_str(), Cp932ToUtf8(s.ResumePage).c_str(), s.ResumeIndex,
                    static_cast<long long>(s.Size));
    for (const auto& [name, size] : summary.Files)
        std::printf("%s: %lld bytes\n", Cp932ToUtf8(name).c_str(), static_cast<long long>(size));
}

void PrintJson(const TSaveSummary& summary)
{
    std::printf("{\n  \"status\": ");
    if (summary.StatusVersion)
        std::printf("{\"version\": %d, \"size\": %lld}", *summary.StatusVersion,
                    static_cast<long long>(summary.StatusSize));
    else
        std::printf("null");
    std::printf(",\n  \"slots\": [");
    for (size_t i = 0; i < summary.Slots.size(); ++i) {
        const TSlotSummary& s = summary.Slots[i];
        // A comma goes before every element but the first, so the list never ends with a trailing
        // comma.
        std::printf("%s\n    {\"slot\": %d, \"version\": %u, \"caption\": %s, \"resume\": %s, \"index\": %u, "
                    "\"size\": %lld}",
                    i ? "," : "", s.Slot, s.Version, JsonString(s.Caption).c_str(),
                    JsonString(s.ResumePage).c_str(), s.ResumeIndex, static_cast<long long>(s.Size));
    }
    // The closing bracket moves to its own indented line only when the list had elements; an empty
    // list prints as [].
    std::printf("%s],\n  \"files\": [", summary.Slots.empty() ? "" : "\n  ");
    for (size_t i = 0; i < summary.Files.size(); ++i)
        std::printf("%s\n    {\"name\": %s, \"size\": %lld}", i ? "," : "",
                    JsonString(summary.Files[i].first).c_str(),
                    static_cast<long long>(summary.Files[i].second));
    std::printf("%s]\n}\n", summary.Files.empty() ? "" : "\n  ");
}

// The first argument not starting with "--" is the save path; any second such argument is refused.
int Saves(const std::vector<std::string>& args)
{
    std::string path, title;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--title") {
            if (i + 1 >= args.size()) throw EUsage{"--title needs the title's folder"};
            title = args[++i];
        } else if (path.empty() && args[i].rfind("--", 0) != 0) {
            path = args[i];
        } else {
            throw EUsage{"unexpected argument '" + args[i] + "'"};
        }
    }
    if (path.empty()) throw EUsage{"the save file is missing"};
    // With a title, the first damaged member raises here, and nothing is printed.
    TSaveSummary summary = ReadSaveFile(path, title);
    if (json)
        PrintJson(summary);
    else
        PrintText(summary);
    return 0;
}

const TToolCommandRegistrar savesCommand(
    {"saves", "saves SAVE.dat [--title DIR] [--json]",
     "list the status, game slots and \"save:\" files; --title: check every record loads", Saves});

} // namespace

} // namespace ruko::tool
