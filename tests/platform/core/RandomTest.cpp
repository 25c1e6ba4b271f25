// Seeded random numbers: the int draw leaves out its top, the float draw keeps both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/core/Random.h"

namespace fr {
namespace {

// Comparing sets checks both directions: no draw falls outside the range, and every value in it
// turns up. A thousand draws from three values leave practically no chance of missing one, and the
// fixed seed makes each run the same.
TEST(Random, IntDrawsLeaveOutTheirTop) {
    struct Row {
        const char* why;
        int lo, hi;
        std::set<int> seen;
    } rows[] = {
        {"one of three", 0, 3, {0, 1, 2}},
        {"a range of one gives its bottom", 5, 6, {5}},
        {"an empty range gives its bottom", 5, 5, {5}},
        {"a reversed range gives its bottom", 5, 2, {5}},
        {"below zero", -2, 1, {-2, -1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Random random(7);
        std::set<int> seen;
        for (int i = 0; i < 1000; ++i) seen.insert(random.RangeExclusive(r.lo, r.hi));
        EXPECT_EQ(seen, r.seen);
    }
}

TEST(Random, FloatDrawsStayWithinBothEnds) {
    Random random(7);
    // Each starts at the opposite end, so the first draw replaces it.
    float lowest = 1, highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const float v = random.Range(0.0f, 1.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lowest = std::min(lowest, v), highest = std::max(highest, v);
    }
    // The ends themselves need not be hit. About 100 of the 100,000 draws should land in the
    // lowest thousandth, and as many in the highest.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

TEST(Random, SameSeedSameSequence) {
    Random a(42), b(42);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.NextU32(), b.NextU32());
}

} // namespace
} // namespace fr
