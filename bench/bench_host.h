#pragma once
// The component host the benchmarks' lists run on: the run's, over the process-wide objects each
// benchmark sets (the glyph cache, the image cache), as in the player.
#include "engine/runhost.h"

namespace ruko {

inline TComponentHost& BenchHost()
{
    static TRunComponentHost host;
    return host;
}

} // namespace ruko
