// Save file speed: one 200 KB game slot written into a file of 100 such slots (the other 99
// copied as they are stored), beside the floor of writing the same bytes plainly, renaming them
// over the file; each with and without flushing to the disk. Listing the captions of the 100
// slots, reading one slot back, and loading a real game of that size into a running engine.
#include "base/fileio.h"
#include "components/baselist.h"
#include "engine/gamesave.h"
#include "engine/objcommands.h"
#include "engine/savedata.h"
#include "engine/savefile.h"
#include "engine_fixture.h"
#include "io/bigstream.h"
#include "io/fields.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace ruko;
namespace fs = std::filesystem;

constexpr int SlotCount = 100;
constexpr size_t SlotSize = 200 * 1000;

// A game record of SlotSize bytes: a head, then bytes that pack about as a real record does.
std::vector<uint8_t> SlotRecord(int slot, std::mt19937& random)
{
    TKwBigMemoryStream s;
    WriteU32(s, GameSaveVersion);
    WriteStr(s, "slot " + std::to_string(slot));
    WriteStr(s, "main.rsb");
    WriteU32(s, 0);
    std::vector<uint8_t> bytes = s.TakeBytes();
    while (bytes.size() < SlotSize)
        bytes.push_back(static_cast<uint8_t>(random() % 3 == 0 ? random() : "\0\0\0\x01name"[random() % 8]));
    return bytes;
}

// A step of the set-up or of a measured write that fails ends the run: its figures would lie.
void Must(bool done)
{
    if (!done) throw std::runtime_error("bench_saves: a save file could not be written or read");
}

struct TSaveFolder
{
    fs::path folder;
    std::unique_ptr<TSaveFile> file;
    std::vector<uint8_t> slot;

    TSaveFolder()
    {
        folder = fs::temp_directory_path() / ("bench-saves-" + std::to_string(getpid()));
        fs::remove_all(folder);
        file = std::make_unique<TSaveFile>((folder / "save.dat").string());
        std::mt19937 random(11);
        Must(file->Update([&](TVrFileCollection& archive) {
            for (int i = 0; i < SlotCount; ++i)
                ReplaceMember(archive, SlotMemberName(i), SlotRecord(i, random));
        }));
        slot = SlotRecord(SlotCount / 2, random);
    }
    ~TSaveFolder() { fs::remove_all(folder); }
};

TSaveFolder& Folder()
{
    static TSaveFolder folder;
    return folder;
}

// The floor: the same file's bytes written plainly beside it and renamed over it.
void PlainWriteRename(const std::string& bytes, const std::string& copy, bool durable)
{
    std::string temporary = TemporaryNameBeside(copy);
    THostFile out = THostFile::Open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
    bool written = out.WriteAll(bytes) && (!durable || out.Sync());
    written = out.Close() && written;
    Must(written && RenameOver(temporary, copy, durable));
}

// The slot saved; "floor_ms" is the fastest of a few plain writes of the file's bytes in the same
// run, "ratio" the save's mean time over it.
void BM_SaveSlot(benchmark::State& state)
{
    TSaveFolder& f = Folder();
    const bool durable = state.range(0) != 0;
    std::string bytes;
    Must(ReadHostFile(f.file->Path(), bytes));
    const std::string copy = (f.folder / "copy.dat").string();
    double floor = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        PlainWriteRename(bytes, copy, durable);
        floor = std::min(
            floor,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    f.file->Durable = durable;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        Must(f.file->Update([&](TVrFileCollection& archive) {
            ReplaceMember(archive, SlotMemberName(SlotCount / 2), f.slot);
        }));
    const double mean =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    f.file->Durable = true;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = mean / floor;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(f.file->Path())));
}
BENCHMARK(BM_SaveSlot)->ArgName("fsync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveSlot_plain_write_rename(benchmark::State& state)
{
    TSaveFolder& f = Folder();
    std::string bytes;
    Must(ReadHostFile(f.file->Path(), bytes));
    std::string copy = (f.folder / "copy.dat").string();
    for (auto _ : state)
        PlainWriteRename(bytes, copy, state.range(0) != 0);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SaveSlot_plain_write_rename)->ArgName("fsync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenAndListCaptions(benchmark::State& state)
{
    TSaveFolder& f = Folder();
    for (auto _ : state) {
        std::unique_ptr<TVrFileCollection> archive = f.file->Open();
        benchmark::DoNotOptimize(ReadSlotCaptions(*archive));
    }
}
BENCHMARK(BM_OpenAndListCaptions)->Unit(benchmark::kMillisecond);

void BM_ReadOneSlot(benchmark::State& state)
{
    TSaveFolder& f = Folder();
    for (auto _ : state) {
        std::unique_ptr<TVrFileCollection> archive = f.file->Open();
        benchmark::DoNotOptimize(archive->ReadFileBytes(*archive->FindFile(SlotMemberName(7))));
    }
}
BENCHMARK(BM_ReadOneSlot)->Unit(benchmark::kMillisecond);

// LoadGame of one slot: a record of about 200 KB (a hundred boxes, a call under way, a long
// string) read from the file of 100 slots, parsed whole and committed into the running engine.
void BM_LoadGame(benchmark::State& state)
{
    const std::string line(100, 'x');
    bench::TEngineFixture engine(
        {{"main.rsb", "#mask box PR_NAME PR_LEFT PR_WIDTH PR_HEIGHT\n"
                      "var string global pad = \"" +
                          line +
                          "\"\nvar int i = 0\nwhile i < 11\ncalc pad = pad ++ pad\nloop i = i + 1\n"
                          "calc i = 0\nwhile i < 100\n"
                          "box PR_NAME: \"b\" ++ IntToStr(i), PR_LEFT: i, PR_WIDTH: 8, PR_HEIGHT: 8\n"
                          "loop i = i + 1\ncall sub.rsb\n"},
         {"sub.rsb", "wait 100000\n"}});
    TComponentList components(engine.events, 640, 480);
    engine.calls->Start("main.rsb");
    for (int i = 0; i < 3; ++i)
        engine.calls->Step();
    const TGameParts parts{Bases, engine.calls.get(), ParamMan, nullptr};
    const std::vector<uint8_t> record = WriteGameRecord("bench", "", 0, parts);
    TSaveFolder& f = Folder();
    const std::string slot = SlotMemberName(SlotCount + 1);
    Must(f.file->Update([&](TVrFileCollection& archive) { ReplaceMember(archive, slot, record); }));
    for (auto _ : state) {
        std::unique_ptr<TVrFileCollection> archive = f.file->Open();
        TGameRecord loaded = ReadGameRecord(archive->ReadFileBytes(*archive->FindFile(slot)), parts);
        loaded.Commit();
    }
    state.counters["record_kb"] = static_cast<double>(record.size()) / 1000;
    state.counters["boxes"] = static_cast<double>(Bases->Items().size());
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

} // namespace
