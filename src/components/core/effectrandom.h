#pragma once
// The random source of the effect components. It is apart from the script's Random, so flames
// and ripples never shift a title's own sequence, and it is seeded from the run's seed, so
// headless runs draw the same effects every time.
#include <cstdint>
#include <random>

namespace ruko {

class TEffectRandom
{
  public:
    void Seed(uint32_t seed) { engine_.seed(seed); }
    // A real in [0, 1).
    double Real() { return double(engine_()) / 4294967296.0; }
    // An integer in 0 .. n - 1; 0 when n is not positive.
    int32_t Below(int32_t n)
    {
        return n <= 0 ? 0 : static_cast<int32_t>((uint64_t{engine_()} * static_cast<uint64_t>(n)) >> 32);
    }

  private:
    std::mt19937 engine_{0};
};

} // namespace ruko
