// The cells a dent looks in: a dent through them moves exactly the vertices a scan of the whole mesh
// moves, by exactly as much, however often the same place is hit and after a reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "physics/DentCells.h"

namespace fr {
namespace {

// The dent's own test and move, as VehicleDamage writes them: within r2 a vertex is pushed along
// `push` by a falloff of its distance.
bool Dent(Vec3& v, Vec3 q, float r2, Vec3 push) {
    const float d2 = (v - q).sqrMagnitude();
    if (!(d2 < r2)) return false;
    v += push * (0.01f / (0.001f + std::sqrt(d2)));
    return true;
}

TEST(DentCells, MovesExactlyWhatAWholeScanMoves) {
    struct Row {
        const char* why;
        int vertices;
        float reach; ///< m
        bool resetHalfway;
    } rows[] = {
        {"a body of a few thousand vertices, small dents", 3500, 0.3f, false},
        {"large dents reaching a third of the body, over and over", 3500, 1.4f, false},
        {"a repair halfway: the cells are made again from the vertices as built", 3500, 0.8f, true},
        {"a mesh smaller than one cell", 20, 0.5f, false},
        {"a dent pushing vertices far out of their cells", 600, 1.0f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> across(-1, 1);
        // A box-shaped shell 4 x 1.4 x 1.8 m, like a car body's surface.
        std::vector<Vec3> built;
        for (int i = 0; i < r.vertices; ++i) {
            Vec3 v{across(rng) * 0.9f, across(rng) * 0.7f, across(rng) * 2};
            (i % 3 == 0 ? v.x : (i % 3 == 1 ? v.y : v.z)) = i % 2 ? 1.0f : -1.0f;
            built.push_back(v);
        }
        DentCells cells;
        cells.Build(built);
        ASSERT_TRUE(cells.Fits(built));
        std::vector<Vec3> scanned = built, celled = built;
        const float push = std::string(r.why).find("far out") != std::string::npos ? 3.0f : 0.05f;
        for (int hit = 0; hit < 40; ++hit) {
            if (r.resetHalfway && hit == 20) {
                scanned = celled = built;
                cells.Build(built);
            }
            const Vec3 q{across(rng), across(rng) * 0.8f, across(rng) * 2.2f};
            const Vec3 dir = Vec3{across(rng), across(rng), across(rng)} * push;
            const float r2 = r.reach * r.reach;
            for (Vec3& v : scanned) Dent(v, q, r2, dir);
            cells.ForEachNear(celled, q, r2, [&](Vec3& v, size_t) { return Dent(v, q, r2, dir); });
            ASSERT_EQ(std::memcmp(scanned.data(), celled.data(), scanned.size() * sizeof(Vec3)), 0)
                << "hit " << hit;
        }
        EXPECT_NE(std::memcmp(built.data(), celled.data(), built.size() * sizeof(Vec3)), 0)
            << "nothing dented";
    }
}

TEST(DentCells, AVertexThatIsNotFiniteIsNeverVisited) {
    DentCells cells;
    std::vector<Vec3> v{{0, 0, 0}, {0.1f, 0, 0}, {0, NAN, 0}, {INFINITY, 0, 0}};
    cells.Build(v);
    EXPECT_TRUE(cells.Fits(v));
    std::vector<size_t> seen;
    cells.ForEachNear(v, {}, 1e30f, [&](Vec3&, size_t i) {
        seen.push_back(i);
        return false;
    });
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1}));
    v.push_back({});
    EXPECT_FALSE(cells.Fits(v)) << "a vertex more than the cells were made for";
}

} // namespace
} // namespace fr
