// The support search of a car-sized 56-point hull (7 rounded sections of 8 points, as the vehicle
// hulls are built), Bullet's scan against our table, over the same 4096 directions. "points/search"
// is the mean candidate list length the table scans. The "Fresh" pair makes a new hull and meets
// each direction once: the warm-up scans and the cells made on the way against plain scans.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/physics/SupportHull.h"

namespace fr {
namespace {

std::vector<btVector3> CarHull() {
    std::vector<btVector3> out;
    for (int ring = 0; ring < 7; ++ring) {
        const float z = -2.2f + 4.4f * float(ring) / 6.0f;
        const float top = ring == 0 || ring == 6 ? 0.35f : (ring >= 2 && ring <= 4 ? 0.75f : 0.5f);
        for (int k = 0; k < 8; ++k) {
            const float a = 2.0f * 3.14159265f * (float(k) + 0.5f) / 8.0f;
            const float c = std::cos(a), s = std::sin(a);
            // A superellipse section: boxy, flat under the sills.
            const float x = 0.9f * std::copysign(std::pow(std::fabs(c), 0.5f), c);
            const float y = s > 0 ? top * std::pow(s, 0.5f) : -0.25f;
            out.push_back(btVector3(x, y, z));
        }
    }
    return out;
}

std::vector<btVector3> Directions() {
    std::mt19937 rng(4);
    std::normal_distribution<float> g;
    std::vector<btVector3> out(4096);
    for (btVector3& d : out) d = btVector3(g(rng), g(rng), g(rng));
    return out;
}

template <class Hull>
void Fill(Hull& h) {
    for (const btVector3& p : CarHull()) h.addPoint(p, false);
    h.recalcLocalAabb();
    h.setMargin(0.01f);
}

void BM_HullSupportBullet(benchmark::State& state) {
    btConvexHullShape hull;
    Fill(hull);
    const std::vector<btVector3> dirs = Directions();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hull.localGetSupportVertexWithoutMarginNonVirtual(dirs[i]));
        i = (i + 1) & 4095;
    }
}
BENCHMARK(BM_HullSupportBullet);

void BM_HullSupportTable(benchmark::State& state) {
    phys::SupportHull hull;
    Fill(hull);
    const std::vector<btVector3> dirs = Directions();
    double points = 0;
    for (const btVector3& d : dirs) points += hull.CandidatesFor(d); // builds every cell they meet
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hull.localGetSupportVertexWithoutMarginNonVirtual(dirs[i]));
        i = (i + 1) & 4095;
    }
    state.counters["points/search"] = points / double(dirs.size());
}
BENCHMARK(BM_HullSupportTable);

/// A fresh hull meeting the 4096 directions once each: the warm-up scans, the table and the cells
/// made on the way, against 4096 of Bullet's scans.
void BM_HullSupportFreshTable(benchmark::State& state) {
    const std::vector<btVector3> dirs = Directions();
    for (auto _ : state) {
        phys::SupportHull hull;
        Fill(hull);
        for (const btVector3& d : dirs)
            benchmark::DoNotOptimize(hull.localGetSupportVertexWithoutMarginNonVirtual(d));
    }
}
BENCHMARK(BM_HullSupportFreshTable);

void BM_HullSupportFreshBullet(benchmark::State& state) {
    const std::vector<btVector3> dirs = Directions();
    for (auto _ : state) {
        btConvexHullShape hull;
        Fill(hull);
        for (const btVector3& d : dirs)
            benchmark::DoNotOptimize(hull.localGetSupportVertexWithoutMarginNonVirtual(d));
    }
}
BENCHMARK(BM_HullSupportFreshBullet);

} // namespace
} // namespace fr

BENCHMARK_MAIN();
