// The hull with a support table gives, bit for bit, what Bullet's own hull gives through every
// support path (with and without margin, the non-virtual switches and the virtual calls), for
// millions of directions, the awkward ones included.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VehicleHulls.h"
#include "platform/physics/SupportHull.h"

namespace fr::test {
namespace {

using phys::SupportHull;

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

bool Same(const btVector3& a, const btVector3& b) {
    return Bits(a.x()) == Bits(b.x()) && Bits(a.y()) == Bits(b.y()) && Bits(a.z()) == Bits(b.z());
}

std::string Show(const btVector3& v) {
    char s[160];
    std::snprintf(s, sizeof s, "(%a, %a, %a)", double(v.x()), double(v.y()), double(v.z()));
    return s;
}

/// Bullet's hull and ours over the same points, scaling and margin.
struct Pair {
    btConvexHullShape bullet;
    SupportHull ours;
    explicit Pair(const std::vector<btVector3>& points, btVector3 scaling = btVector3(1, 1, 1),
                  float margin = 0.01f) {
        for (const btVector3& p : points) {
            bullet.addPoint(p, false);
            ours.addPoint(p, false);
        }
        bullet.recalcLocalAabb();
        ours.recalcLocalAabb();
        bullet.setLocalScaling(scaling);
        ours.setLocalScaling(scaling);
        bullet.setMargin(margin);
        ours.setMargin(margin);
        // Past the warm-up, so the table answers.
        for (int i = 0; i <= SupportHull::kWarmCalls; ++i)
            ours.localGetSupportingVertexWithoutMargin(btVector3(1, 2, 3));
    }

    /// Every support path at `dir`; counts and reports a mismatch.
    int Check(const btVector3& dir) const {
        const btVector3 want = bullet.localGetSupportVertexWithoutMarginNonVirtual(dir);
        const btVector3 got = ours.localGetSupportVertexWithoutMarginNonVirtual(dir);
        if (!Same(want, got)) {
            ADD_FAILURE() << "without margin at " << Show(dir) << ": Bullet " << Show(want) << ", ours "
                          << Show(got);
            return 1;
        }
        const btVector3 wantM = bullet.localGetSupportVertexNonVirtual(dir);
        const btVector3 gotM = ours.localGetSupportVertexNonVirtual(dir);
        if (!Same(wantM, gotM)) {
            ADD_FAILURE() << "with margin at " << Show(dir) << ": Bullet " << Show(wantM) << ", ours "
                          << Show(gotM);
            return 1;
        }
        // Bullet's virtual search reads before its points where no dot beats -FLT_MAX; elsewhere it
        // is the same scan.
        if (ours.FullScan(dir * ours.getLocalScaling()) >= 0 &&
            !Same(bullet.localGetSupportingVertex(dir), ours.localGetSupportingVertex(dir))) {
            ADD_FAILURE() << "virtual with margin at " << Show(dir);
            return 1;
        }
        return 0;
    }
};

std::vector<btVector3> Grid(int n, btVector3 half) {
    std::vector<btVector3> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const btVector3 f(float(i) / float(n - 1), float(j) / float(n - 1), float(k) / float(n - 1));
                out.push_back((f * 2.0f - btVector3(1, 1, 1)) * half);
            }
    return out;
}

std::vector<btVector3> Ellipsoid(int n, btVector3 radii, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g;
    std::vector<btVector3> out;
    for (int i = 0; i < n; ++i) {
        btVector3 d(g(rng), g(rng), g(rng));
        out.push_back(d.normalized() * radii);
    }
    return out;
}

/// The hulls to test, with why each is hard.
struct HullRow {
    std::string why;
    std::vector<btVector3> points;
    btVector3 scaling{1, 1, 1};
};

std::vector<HullRow> Hulls() {
    std::vector<HullRow> rows;
    // A box of 3 x 3 x 3 points: whole faces and edges tie on the axes, and every corner is there
    // twice.
    std::vector<btVector3> box = Grid(3, btVector3(0.9f, 0.6f, 2.1f));
    for (int i = 0; i < 27; i += 2) box.push_back(box[size_t(i)]);
    rows.push_back({"boxy, coplanar and duplicated points", box});
    rows.push_back({"the same box, scaled unevenly", box, btVector3(2.0f, 0.5f, 3.0f)});
    rows.push_back({"the same box, mirrored and flattened", box, btVector3(-1.0f, 1.0f, 0.25f)});
    rows.push_back({"the same box, one axis scaled to nothing", box, btVector3(1.0f, 0.0f, 1.0f)});
    std::vector<btVector3> flat;
    for (const btVector3& p : Grid(5, btVector3(1, 1, 1)))
        if (p.y() == -1.0f) flat.push_back(p);
    rows.push_back({"a flat sheet: every point ties along its normal", flat});
    rows.push_back({"round, 56 points", Ellipsoid(56, btVector3(0.9f, 0.7f, 2.2f), 3)});
    rows.push_back({"round, 400 points, nearly a sphere", Ellipsoid(400, btVector3(1, 1, 1.001f), 5)});
    rows.push_back({"every point the same", std::vector<btVector3>(20, btVector3(0.25f, -1, 3))});
    std::vector<btVector3> tiny, huge, sub;
    for (const btVector3& p : Ellipsoid(30, btVector3(1, 1, 1), 7)) {
        tiny.push_back(p * 1e-30f);
        sub.push_back(p * 1e-39f);
        huge.push_back(p * 1e13f);
    }
    rows.push_back({"tiny points: products underflow", tiny});
    rows.push_back({"subnormal points", sub});
    rows.push_back({"huge points: scanned whole", huge});
    for (const VehicleHull& v : VehicleHulls()) {
        std::vector<btVector3> pts;
        for (size_t i = 0; i + 2 < v.coords.size(); i += 3)
            pts.push_back(btVector3(v.coords[i], v.coords[i + 1], v.coords[i + 2]));
        rows.push_back({std::string("vehicle hull ") + v.name, pts});
    }
    return rows;
}

/// Directions where the cube map's bookkeeping or the float dots are hardest.
std::vector<btVector3> HardDirections() {
    std::vector<btVector3> out;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {
        0.0f,    -0.0f,          1.0f,   -1.0f,  1e-45f,  -1e-45f,  1e-38f, 0x1p-40f, 0x1.fffffep-41f,
        0x1p40f, 0x1.000002p40f, 1e30f,  -3e38f, FLT_MAX, -FLT_MAX, inf,    -inf,     nan,
        0.5f,    1e-7f,          -1e-20f};
    for (float x : specials)
        for (float y : specials)
            for (float z : specials) out.push_back(btVector3(x, y, z));
    // Axis and near-axis directions: a few units of the last place off, each way.
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {1.0f, -1.0f})
            for (int da = -3; da <= 3; ++da)
                for (int db = -3; db <= 3; ++db) {
                    btVector3 v(0, 0, 0);
                    v[axis] = s;
                    v[(axis + 1) % 3] = float(da) * 0x1p-24f;
                    v[(axis + 2) % 3] = float(db) * 1e-30f;
                    out.push_back(v);
                    v[(axis + 2) % 3] = float(db) * 0x1p-23f;
                    out.push_back(v);
                }
    // Cell edges and corners of every face, and the floats either side of them, at several lengths.
    const int k = SupportHull::kCells;
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {1.0f, -1.0f})
            for (int i = 0; i <= k; ++i)
                for (int j = 0; j <= k; ++j)
                    for (int ni = -1; ni <= 1; ++ni)
                        for (int nj = -1; nj <= 1; ++nj)
                            for (float len : {1.0f, 3.7f, 1e-9f, 6e9f}) {
                                float a = -1.0f + 2.0f * float(i) / float(k);
                                float b = -1.0f + 2.0f * float(j) / float(k);
                                if (ni) a = std::nextafter(a, ni * 2.0f);
                                if (nj) b = std::nextafter(b, nj * 2.0f);
                                btVector3 v(0, 0, 0);
                                v[axis] = s * len;
                                v[(axis + 1) % 3] = a * len;
                                v[(axis + 2) % 3] = b * len;
                                out.push_back(v);
                            }
    // Two components of equal size: the face could be either.
    for (float a : {1.0f, -1.0f})
        for (float b : {1.0f, -1.0f})
            for (float c : {0.0f, 0.3f, 1.0f, -1.0f}) {
                out.push_back(btVector3(a, b, c));
                out.push_back(btVector3(c, a, b));
                out.push_back(btVector3(b, c, a));
            }
    return out;
}

TEST(SupportHull, MatchesBulletsHullBitForBit) {
    const std::vector<btVector3> hard = HardDirections();
    std::mt19937 rng(11);
    std::normal_distribution<float> g;
    std::uniform_int_distribution<int> e(-60, 60);
    const std::vector<HullRow> rows = Hulls();
    ASSERT_GE(rows.size(), 12u) << "the vehicle hulls are missing";
#if defined(__SANITIZE_ADDRESS__)
    const int randomPerHull = 20000; // the same paths, at a pace the sanitizer build can keep
#else
    const int randomPerHull = 250000;
#endif
    for (const HullRow& row : rows) {
        SCOPED_TRACE(row.why);
        Pair pair(row.points, row.scaling);
        int bad = 0;
        for (const btVector3& d : hard) bad += pair.Check(d);
        for (int i = 0; i < randomPerHull && bad < 5; ++i) {
            btVector3 d(g(rng), g(rng), g(rng));
            // Now and then at another length, or with a component all but gone.
            if (i % 7 == 0) d *= std::ldexp(1.0f, e(rng));
            if (i % 11 == 0) d[i % 3] *= 1e-6f;
            bad += pair.Check(d);
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST(SupportHull, MarginAndBoxMatchBulletsHull) {
    for (const HullRow& row : Hulls()) {
        SCOPED_TRACE(row.why);
        Pair pair(row.points, row.scaling, 0.04f);
        EXPECT_EQ(Bits(pair.bullet.getMarginNonVirtual()), Bits(pair.ours.getMarginNonVirtual()));
        const btTransform pose(btQuaternion(btVector3(0.3f, 1, -0.2f).normalized(), 0.7f),
                               btVector3(4, -2, 9));
        btVector3 lo0, hi0, lo1, hi1;
        pair.bullet.getAabbNonVirtual(pose, lo0, hi0);
        pair.ours.getAabbNonVirtual(pose, lo1, hi1);
        EXPECT_TRUE(Same(lo0, lo1) && Same(hi0, hi1));
        btVector3 c0, c1;
        btScalar r0, r1;
        pair.bullet.getBoundingSphere(c0, r0);
        pair.ours.getBoundingSphere(c1, r1);
        EXPECT_TRUE(Same(c0, c1) && Bits(r0) == Bits(r1));
    }
}

TEST(SupportHull, TableIsMadeLazilyAndDroppedWhenPointsChange) {
    SupportHull hull;
    for (const btVector3& p : Ellipsoid(56, btVector3(1, 1, 2), 9)) hull.addPoint(p, false);
    for (int i = 0; i < SupportHull::kWarmCalls; ++i)
        hull.localGetSupportingVertexWithoutMargin(btVector3(0, -1, 0));
    EXPECT_FALSE(hull.HasTable());
    hull.localGetSupportingVertexWithoutMargin(btVector3(0, -1, 0));
    EXPECT_TRUE(hull.HasTable());
    EXPECT_GT(hull.CandidatesFor(btVector3(0, -1, 0)), 0);
    EXPECT_EQ(hull.CandidatesFor(btVector3(0, 0, 0)), 0) << "zero takes the full scan";
    // A new point far out along -y wins from then on, through the table made again.
    hull.addPoint(btVector3(0, -5, 0));
    EXPECT_FALSE(hull.HasTable());
    for (int i = 0; i <= SupportHull::kWarmCalls; ++i)
        hull.localGetSupportingVertexWithoutMargin(btVector3(1, 0, 0));
    EXPECT_TRUE(hull.HasTable());
    EXPECT_EQ(hull.localGetSupportingVertexWithoutMargin(btVector3(0.01f, -1, 0.02f)), btVector3(0, -5, 0));
}

TEST(SupportHull, CellsBeyondTheReservedRoomAreScannedWhole) {
    // 3000 points on a sphere: longer lists than the room set aside holds once every cell is made.
    Pair pair(Ellipsoid(3000, btVector3(1, 1, 1), 13));
    pair.ours.ReserveTable();
    std::mt19937 rng(17);
    std::normal_distribution<float> g;
    int scannedWhole = 0, bad = 0;
    for (int i = 0; i < 20000; ++i) {
        const btVector3 d(g(rng), g(rng), g(rng));
        scannedWhole += pair.ours.CandidatesFor(d * pair.ours.getLocalScaling()) == 0;
        bad += pair.Check(d);
    }
    EXPECT_GT(scannedWhole, 0) << "the room never ran out";
    EXPECT_EQ(bad, 0);
}

TEST(SupportHull, SmallHullsAreScannedWhole) {
    SupportHull hull;
    for (const btVector3& p : Ellipsoid(SupportHull::kMinPoints - 1, btVector3(1, 1, 1), 2)) hull.addPoint(p);
    for (int i = 0; i < 4 * SupportHull::kWarmCalls; ++i)
        hull.localGetSupportingVertexWithoutMargin(btVector3(0, 1, 0));
    EXPECT_FALSE(hull.HasTable());
}

} // namespace
} // namespace fr::test
