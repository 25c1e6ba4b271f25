/*
 * Spreads a 64-bit seed over four state words and steps them once for each number drawn.
 */
#include "platform/core/Random.h"

namespace fr {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
} // namespace

void Random::Seed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix(x), b = SplitMix(x);
    s_[0] = uint32_t(a);
    s_[1] = uint32_t(a >> 32);
    s_[2] = uint32_t(b);
    s_[3] = uint32_t(b >> 32);
    // An all-zero state would yield zero forever, since shifts and xors of zero stay zero.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Random::NextU32() {
    uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

int Random::RangeExclusive(int lo, int hi) {
    // Returns without drawing, so the sequence does not advance.
    if (hi <= lo) return lo;
    uint64_t span = uint64_t(int64_t(hi) - int64_t(lo));
    // Scales by the high half of the product: for 0..6, a draw of 0x80000000 gives 3.
    return int(int64_t(lo) + int64_t((uint64_t(NextU32()) * span) >> 32));
}

} // namespace fr
