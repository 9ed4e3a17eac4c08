#pragma once
// Our code timed beside a yardstick library in the same iteration, on this thread's CPU clock, so
// that the ratio holds on a busy machine.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace ruko {

inline double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct TSideBySide
{
    double Ours = 0, Theirs = 0; // seconds over all iterations

    // "ours_<unit>" and "<theirs>_<unit>" per iteration (seconds × scale), and the ratio: their time
    // over ours as "ours/<theirs>_speed", or ours over theirs as "ours/<theirs>_time".
    void Report(benchmark::State& state, const std::string& theirs, double scale, const std::string& unit,
                bool asSpeed) const
    {
        const double n = double(state.iterations());
        state.counters["ours_" + unit] = Ours / n * scale;
        state.counters[theirs + "_" + unit] = Theirs / n * scale;
        if (asSpeed)
            state.counters["ours/" + theirs + "_speed"] = Theirs / Ours;
        else
            state.counters["ours/" + theirs + "_time"] = Ours / Theirs;
    }
};

} // namespace ruko
