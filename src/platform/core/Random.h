#pragma once
// Seeded random numbers (xoshiro128**): the same seed gives the same sequence on every machine.
#include <cstdint>

namespace fr {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    /// Uniform in [0, 1].
    float value() { return float(NextU32() >> 8) * (1.0f / 16777215.0f); }
    /// Uniform float in [lo, hi]: both ends can come up.
    float Range(float lo, float hi) { return lo + (hi - lo) * value(); }
    /// Uniform int in [lo, hi): hi itself never comes up (RangeExclusive(0, n) picks one of n); lo when
    /// hi <= lo.
    int RangeExclusive(int lo, int hi);
    /// Ints go to RangeExclusive, whose name says that its top is left out.
    float Range(int lo, int hi) = delete;

  private:
    uint32_t s_[4];
};

} // namespace fr
