// MIDI songs: load, three starts at different places, two seconds sequenced each.
#include "media/midiplay.h"

#include <cstdint>
#include <cstdlib>

using namespace ruko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMidiPlayV player("");
    player.Load(std::span<const uint8_t>(data, size));
    const TMidiSong& song = player.Song();
    for (size_t i = 1; i < song.Events.size(); ++i)
        if (song.Events[i].Tick < song.Events[i - 1].Tick || song.Events[i].Time < song.Events[i - 1].Time)
            std::abort();
    player.OpenDevice(-1);
    player.GmReset();
    std::vector<int32_t> mix(2 * 4096);
    // Past the end, where a song as long as an int can hold has no past.
    const int length = player.Length(), past = length < INT32_MAX ? length + 1 : length;
    for (int from : {0, length / 2, past}) {
        player.SetLoop(from == 0);
        player.PlayFrom(from);
        for (int i = 0; i < 22; ++i)
            player.RenderAdd(mix.data(), 4096);
        if (player.GetPosition() < 0) std::abort();
    }
    player.Stop();
    return 0;
}
