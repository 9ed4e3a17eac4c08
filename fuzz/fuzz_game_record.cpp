// A game record from untrusted bytes loaded into a fresh engine over a small title with stateful
// commands (fuzz_game_support.h), as the player loads a slot: a record that reads is committed and
// the title runs on from it for a few frames; one that does not changes nothing of the running
// game (its components, its flow, its variables).
#include "fuzz_game_support.h"
#include "io/fields.h"

#include <cstddef>
#include <cstdint>

using namespace ruko;

namespace {

// The screen a record asks for; large ones only cost time (every base window is filled once).
bool ScreenIsSmall(const uint8_t* data, size_t size)
{
    TKwBigMemoryStream s(std::vector<uint8_t>(data, data + size));
    try {
        ReadU32(s);
        ReadStr(s);
        ReadStr(s);
        ReadU32(s);
        const int64_t width = ReadInt(s), height = ReadInt(s);
        return width * height <= 320 * 240;
    } catch (const ERukoError&) {
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!ScreenIsSmall(data, size)) return 0;
    fuzz::TGameEngine engine;
    engine.Frames(4); // inside the call's wait
    const size_t components = Bases->Items().size();
    const TPage* page = engine.Calls->Point.Page;
    const int32_t index = engine.Calls->Point.Index;
    const int stack = engine.Calls->StackCount();
    try {
        TGameRecord record = ReadGameRecord(std::vector<uint8_t>(data, data + size), engine.Parts());
        record.Commit();
    } catch (const ERukoError&) {
        if (Bases->Items().size() != components || engine.Calls->Point.Page != page ||
            engine.Calls->Point.Index != index || engine.Calls->StackCount() != stack || !ParamMan->Find("n"))
            std::abort();
        return 0;
    }
    engine.Frames(10);
    return 0;
}
