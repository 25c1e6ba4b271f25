// Ruling out the triangles of a mesh that a convex collider cannot touch this step.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <cmath>
#include <random>

#include "platform/physics/ConvexMeshAlgorithm.h"
#include "platform/physics/MotionBound.h"

namespace fr::test {
namespace {

using phys::ConvexReach;
using phys::MotionBound;

constexpr btScalar kMeshMargin = 0.04f; // Bullet's default for a triangle mesh
constexpr btScalar kBreaking = 0.05f;   // m, about what a car-sized contact list keeps

btTransform Pose(btVector3 at, btVector3 axis = {0, 0, 1}, btScalar angle = 0) {
    return btTransform(btQuaternion(axis, angle), at);
}

/// A chassis-sized box: 1.8 m wide, 0.5 m high, 4 m long.
btBoxShape& Chassis() {
    static btBoxShape box(btVector3(0.9f, 0.25f, 2.0f));
    return box;
}

struct Tri {
    btVector3 v[3];
};

const Tri kRoad{{{-50, 0, -50}, {-50, 0, 50}, {50, 0, -50}}};
// A barrier face, 1 m high, running diagonally past the box: its bounds hold the whole box.
const Tri kDiagonalWall{{{-20, 0, -20}, {20, 1, 20}, {20, 0, 20}}};

TEST(ConvexReach, RulesOutWhatIsFartherThanAPointCanBe) {
    struct Row {
        const char* why;
        btTransform pose;
        Tri tri;
        bool mayTouch;
    } rows[] = {
        {"riding on its wheels, 25 cm over the road", Pose({0, 0.5f, 0}), kRoad, false},
        {"1 cm over the road", Pose({0, 0.26f, 0}), kRoad, true},
        {"sunk into the road", Pose({0, 0.1f, 0}), kRoad, true},
        {"rolled 30 degrees, its lower edge 1 cm over the road",
         Pose({0, 0.26f + 0.9f * std::sin(0.5236f) + 0.25f * (std::cos(0.5236f) - 1), 0}, {0, 0, 1}, 0.5236f),
         kRoad, true},
        {"rolled 30 degrees, 40 cm clear", Pose({0, 1.2f, 0}, {0, 0, 1}, 0.5236f), kRoad, false},
        {"beside a long diagonal barrier, 1.5 m from it", Pose({-2.5f, 0.5f, 2.5f}), kDiagonalWall, false},
        {"scraping a long diagonal barrier", Pose({-1.4f, 0.5f, 0}), kDiagonalWall, true},
        {"beyond the end of a triangle whose plane it stands in", Pose({0, 0.5f, 0}),
         Tri{{{3, 0, -1}, {3, 1, 1}, {8, 0, 0}}}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ConvexReach reach(Chassis(), r.pose, kMeshMargin, kBreaking);
        EXPECT_EQ(reach.MayTouch(r.tri.v), r.mayTouch);
    }
}

/// Bullet's distance between the two shapes, margins included (below zero when they overlap).
btScalar BulletDistance(const btConvexShape& shape, const btTransform& pose, const Tri& t) {
    btTriangleShape tri(t.v[0], t.v[1], t.v[2]);
    tri.setMargin(kMeshMargin);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector gjk(&shape, &tri, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = pose;
    in.m_transformB = btTransform::getIdentity();
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    return out.m_hasResult ? out.m_distance : BT_LARGE_FLOAT;
}

// Thousands of poses around a few triangles: wherever Bullet finds the shapes within the breaking
// distance, the triangle was not ruled out, and most of the others were.
TEST(ConvexReach, NeverRulesOutATriangleBulletWouldTouch) {
    btConvexHullShape hull;
    for (btVector3 p : {btVector3(-0.8f, 0, -2), btVector3(0.8f, 0, -2), btVector3(-0.8f, 0, 2),
                        btVector3(0.8f, 0, 2), btVector3(-0.6f, 0.9f, -1), btVector3(0.6f, 0.9f, -1),
                        btVector3(-0.6f, 0.9f, 0.8f), btVector3(0.6f, 0.9f, 0.8f), btVector3(0, 0.5f, 2.3f)})
        hull.addPoint(p, false);
    hull.recalcLocalAabb();
    hull.setMargin(0.01f);
    const Tri tris[] = {kRoad, kDiagonalWall, Tri{{{0, 0, 0}, {0.3f, 0.2f, 0}, {0, 0.1f, 0.4f}}}};
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-3, 3), unit(-1, 1), angle(-3.1f, 3.1f);
    int touching = 0, ruledOut = 0, far = 0;
    for (const btConvexShape* shape :
         {static_cast<btConvexShape*>(&Chassis()), static_cast<btConvexShape*>(&hull)})
        for (const Tri& t : tris)
            for (int i = 0; i < 3000; ++i) {
                btVector3 axis(unit(rng), unit(rng), unit(rng));
                if (axis.length2() < 1e-4f) axis = {0, 1, 0};
                const btTransform pose =
                    Pose(btVector3(pos(rng), pos(rng) * 0.5f, pos(rng)), axis.normalized(), angle(rng));
                const btScalar d = BulletDistance(*shape, pose, t);
                const bool may = ConvexReach(*shape, pose, kMeshMargin, kBreaking).MayTouch(t.v);
                if (d < kBreaking) {
                    ++touching;
                    ASSERT_TRUE(may) << "pose " << i << " at distance " << d;
                } else if (d > 0.3f) {
                    ++far;
                    ruledOut += !may;
                }
            }
    EXPECT_GT(touching, 500) << "the poses reach the triangles";
    EXPECT_GT(ruledOut, far / 2) << "most triangles 30 cm or more away are ruled out";
}

/// A turn about a random axis by up to `most` radians.
btQuaternion SmallTurn(std::mt19937& rng, btScalar most) {
    std::uniform_real_distribution<float> unit(-1, 1);
    btVector3 axis(unit(rng), unit(rng), unit(rng));
    if (axis.length2() < 1e-4f) axis = {0, 1, 0};
    return btQuaternion(axis.normalized(), most * unit(rng));
}

// Random pairs of poses: no point of the ball moves farther along an axis, and no direction turns
// farther, than the bound says, and Within agrees with it.
TEST(MotionBound, HoldsEveryPointOfTheBall) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-3, 3), unit(-1, 1);
    const btVector3 centre(0.2f, -0.1f, 0.4f);
    const btScalar radius = 2.5f;
    for (int i = 0; i < 2000; ++i) {
        const btTransform a(SmallTurn(rng, 3.1f), btVector3(pos(rng), pos(rng), pos(rng)));
        const btTransform b(SmallTurn(rng, i % 2 ? 0.2f : 3.1f) * a.getRotation(),
                            a.getOrigin() + btVector3(pos(rng), pos(rng), pos(rng)) * 0.2f);
        const MotionBound bound(a, centre, radius);
        const MotionBound::Moved m = bound.Since(b);
        const btVector3 room(pos(rng) + 3, pos(rng) + 3, pos(rng) + 3);
        const btScalar turn = (unit(rng) + 1) * 0.2f;
        const bool within =
            m.move.x() < room.x() && m.move.y() < room.y() && m.move.z() < room.z() && m.turn < turn;
        // Rounding apart, Within is Since without its square roots.
        if (std::fabs(m.move.x() - room.x()) > 1e-4f && std::fabs(m.move.y() - room.y()) > 1e-4f &&
            std::fabs(m.move.z() - room.z()) > 1e-4f && std::fabs(m.turn - turn) > 1e-4f) {
            ASSERT_EQ(bound.Within(b, room, turn), within) << i;
        }
        for (int k = 0; k < 20; ++k) {
            btVector3 d(unit(rng), unit(rng), unit(rng));
            if (d.length2() < 1e-6f) continue;
            d = d.normalized() * radius * std::sqrt(std::fabs(unit(rng)));
            const btVector3 moved = (b * (centre + d) - a * (centre + d)).absolute();
            for (int axis = 0; axis < 3; ++axis) ASSERT_LE(moved[axis], m.move[axis] + 1e-5f) << i;
            const btVector3 u = d.normalized();
            ASSERT_LE((b.getBasis() * u - a.getBasis() * u).length(), m.turn + 1e-5f) << i;
        }
    }
    const btTransform still(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(1, 2, 3));
    const MotionBound::Moved none = MotionBound(still, centre, radius).Since(still);
    EXPECT_LT(none.move.length() + none.turn, 1e-3f) << "standing still moves nothing";
}

// Thousands of poses, each moved within a room and a turn: wherever the widened test ruled a
// triangle out at the first pose, the plain test rules it out at the second.
TEST(ConvexReach, WidenedReachRulesOutOnlyWhatStaysOutOfReach) {
    const Tri tris[] = {kRoad, kDiagonalWall, Tri{{{0, 0, 0}, {0.3f, 0.2f, 0}, {0, 0.1f, 0.4f}}},
                        // a long barrier face along the ground, 1 m high
                        Tri{{{2, 0, -30}, {2, 1, -30}, {2.1f, 0, 30}}}};
    const btScalar turnRoom = 0.2f; // what a body's proof allows
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(-4, 4), unit(-1, 1), ground(0.2f, 3);
    int ruledOut = 0, widenedIn = 0;
    btVector3 boxLo, boxHi;
    Chassis().getAabb(btTransform::getIdentity(), boxLo, boxHi);
    const btScalar radius = ((boxLo + boxHi) * 0.5f).length() + ((boxHi - boxLo) * 0.5f).length();
    for (const Tri& t : tris)
        for (int i = 0; i < 6000; ++i) {
            const btTransform from(SmallTurn(rng, 3.1f),
                                   btVector3(pos(rng), 0.3f + pos(rng) * 0.3f, pos(rng)));
            const btScalar s = ground(rng);
            const btVector3 room(s, s / 32, s); // less up and down, as a body's proof allows
            // A motion that mostly stays within the room, turning mostly about the upright as a car
            // does; those that do not stay within it are left out.
            const btTransform to(btQuaternion(btVector3(0, 1, 0), 0.2f * unit(rng)) * SmallTurn(rng, 0.01f) *
                                     from.getRotation(),
                                 from.getOrigin() + btVector3(unit(rng), unit(rng), unit(rng)) * room);
            const MotionBound::Moved m = MotionBound(from, btVector3(0, 0, 0), radius).Since(to);
            if (!(m.move.x() < room.x() && m.move.y() < room.y() && m.move.z() < room.z() &&
                  m.turn < turnRoom))
                continue;
            ConvexReach wide(Chassis(), from, kMeshMargin, kBreaking);
            wide.Widen(room, turnRoom);
            if (wide.MayReach(t.v)) {
                widenedIn += ConvexReach(Chassis(), from, kMeshMargin, kBreaking).MayTouch(t.v) ? 0 : 1;
                continue;
            }
            ++ruledOut;
            ASSERT_FALSE(ConvexReach(Chassis(), to, kMeshMargin, kBreaking).MayTouch(t.v))
                << "pose " << i << " room " << s;
        }
    EXPECT_GT(ruledOut, 1000) << "the poses reach the rooms";
    EXPECT_GT(widenedIn, 1000) << "the room keeps in triangles the plain test rules out";
}

} // namespace
} // namespace fr::test
