#include <gtest/gtest.h>

#include "platform/core/Noise.h"

namespace fr {
namespace {

// The noise repeats every 256 lattice cells, on both sides of zero and beyond what an int holds
// (these fractions are exact, so the shifted points land on the same spot of their cells).
TEST(Noise, RepeatsEvery256CellsOnBothSidesOfZero) {
    struct Row {
        const char* why;
        float x, y, sx, sy;
    } rows[] = {
        {"a step along x", 3.25f, 7.5f, 256, 0},
        {"a step along y", 3.25f, 7.5f, 0, 256},
        {"from just below zero to just above the wrap", -0.25f, 0.75f, 256, 256},
        {"far below zero", 10.5f, 0.25f, -256 * 1000, 0},
        {"whole numbers far out", 0, 0.5f, 4294967296.0f, 0},
        {"whole numbers far out, below zero", 0, 0.5f, -4294967296.0f, 0},
        {"the lowest int", 0, 0.5f, -2147483648.0f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(PerlinNoise(r.x + r.sx, r.y + r.sy), PerlinNoise(r.x, r.y));
    }
    EXPECT_NE(PerlinNoise(3.25f, 7.5f), PerlinNoise(4.25f, 7.5f)) << "not the same everywhere";
}

} // namespace
} // namespace fr
