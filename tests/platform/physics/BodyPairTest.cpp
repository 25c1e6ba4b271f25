// Two bodies' colliders meeting: the steps skipped while they are apart change nothing Bullet finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/physics/BodyPairAlgorithm.h"

namespace fr::test {
namespace {

using phys::BodyPairAlgorithm;

/// A car-sized hull of 56 points: seven sections along its length, eight points round each, lower
/// and narrower towards both ends.
btConvexHullShape& CarHull() {
    static btConvexHullShape hull = [] {
        btConvexHullShape h;
        const float zs[] = {-2.1f, -1.6f, -0.8f, 0.0f, 0.8f, 1.6f, 2.1f};
        const float tops[] = {0.7f, 0.9f, 1.35f, 1.4f, 1.3f, 0.9f, 0.6f};
        for (int s = 0; s < 7; ++s) {
            const float w = (s == 0 || s == 6) ? 0.75f : 0.9f;
            const float top = tops[s];
            for (btVector3 p :
                 {btVector3(-w, 0.15f, zs[s]), btVector3(w, 0.15f, zs[s]),
                  btVector3(-w - 0.02f, 0.55f, zs[s]), btVector3(w + 0.02f, 0.55f, zs[s]),
                  btVector3(-w * 0.8f, top - 0.2f, zs[s]), btVector3(w * 0.8f, top - 0.2f, zs[s]),
                  btVector3(-w * 0.6f, top, zs[s]), btVector3(w * 0.6f, top, zs[s])})
                h.addPoint(p, false);
        }
        h.recalcLocalAabb();
        h.setMargin(0.01f);
        return h;
    }();
    return hull;
}

btBoxShape& Bumper() {
    static btBoxShape box(btVector3(0.8f, 0.15f, 0.1f));
    return box;
}

btBoxShape& Mirror() {
    static btBoxShape box(btVector3(0.05f, 0.06f, 0.1f));
    return box;
}

/// Bullet's own algorithm and ours on the same two objects, each with its own manifold, stepped
/// through the same poses.
struct Rig {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btCollisionObject a, b;
    btCollisionObjectWrapper wa, wb;
    btDispatcherInfo info;
    btConvexConvexAlgorithm::CreateFunc* usual;
    btCollisionAlgorithm* bullet = nullptr;
    BodyPairAlgorithm* ours = nullptr;
    alignas(16) unsigned char room[sizeof(BodyPairAlgorithm)];

    Rig(btConvexShape& shapeA, btConvexShape& shapeB, bool vehicles = false)
        : wa(nullptr, &shapeA, &a, a.getWorldTransform(), -1, -1),
          wb(nullptr, &shapeB, &b, b.getWorldTransform(), -1, -1) {
        config.setConvexConvexMultipointIterations(3, 3);
        a.setCollisionShape(&shapeA);
        b.setCollisionShape(&shapeB);
        usual = static_cast<btConvexConvexAlgorithm::CreateFunc*>(
            config.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE));
        btCollisionAlgorithmConstructionInfo ci;
        ci.m_dispatcher1 = &dispatcher;
        bullet = usual->CreateCollisionAlgorithm(ci, &wa, &wb);
        ours = new (room) BodyPairAlgorithm(ci, &wa, &wb, *usual, vehicles);
    }
    ~Rig() {
        bullet->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(bullet);
        ours->~BodyPairAlgorithm();
    }

    /// Both algorithms at the given poses: the points each keeps.
    void Step(const btTransform& poseA, const btTransform& poseB) {
        a.setWorldTransform(poseA);
        b.setWorldTransform(poseB);
        for (btCollisionAlgorithm* alg : {bullet, static_cast<btCollisionAlgorithm*>(ours)}) {
            btManifoldResult out(&wa, &wb);
            alg->processCollision(&wa, &wb, info, &out);
        }
    }

    static const btPersistentManifold& Points(btCollisionAlgorithm* alg) {
        btManifoldArray list;
        alg->getAllContactManifolds(list);
        return *list[0];
    }
};

void ExpectSamePoints(const btPersistentManifold& want, const btPersistentManifold& got) {
    ASSERT_EQ(got.getNumContacts(), want.getNumContacts());
    for (int i = 0; i < want.getNumContacts(); ++i) {
        const btManifoldPoint& w = want.getContactPoint(i);
        const btManifoldPoint& g = got.getContactPoint(i);
        EXPECT_EQ(g.getDistance(), w.getDistance());
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(g.m_positionWorldOnB[k], w.m_positionWorldOnB[k]);
            EXPECT_EQ(g.m_normalWorldOnB[k], w.m_normalWorldOnB[k]);
        }
    }
}

btTransform Pose(btVector3 at, btScalar yaw, btScalar roll = 0) {
    btQuaternion q;
    q.setEulerZYX(roll, yaw, 0);
    return btTransform(q, at);
}

// A second car drives up to the first from a random side, turning as it comes, stops at a random gap
// (touching, or a few centimetres apart) and backs away again. In every step both algorithms hold the
// same points.
TEST(BodyPair, KeepsExactlyThePointsBulletFinds) {
    struct Row {
        const char* why;
        btConvexShape* a;
        btConvexShape* b;
    } rows[] = {
        {"hull against hull", &CarHull(), &CarHull()},
        {"hull against the other car's bumper", &CarHull(), &Bumper()},
        {"a mirror against a hull, the smaller shape turned most", &Mirror(), &CarHull()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(-1, 1), yaw(-3.1f, 3.1f), gap(-0.3f, 0.3f);
        int touching = 0, apart = 0;
        for (int run = 0; run < 100; ++run) {
            Rig rig(*r.a, *r.b);
            const btTransform poseA = Pose({0, 0.3f, 0}, unit(rng) * 0.2f, unit(rng) * 0.05f);
            btVector3 dir(unit(rng), unit(rng) * 0.1f, unit(rng));
            if (dir.length2() < 1e-4f) dir = {0, 0, 1};
            dir.normalize();
            const btScalar yaw0 = yaw(rng), turn = unit(rng) * 0.3f;
            // How far the second shape's origin stands from the first's where the two would just
            // meet along `dir`: found by halving, with Bullet's own points as the test.
            btScalar lo = 0, hi = 8;
            for (int i = 0; i < 20; ++i) {
                const btScalar mid = (lo + hi) / 2;
                Rig probe(*r.a, *r.b);
                probe.Step(poseA, Pose(poseA.getOrigin() + dir * mid, yaw0 + turn));
                (Rig::Points(probe.bullet).getNumContacts() ? lo : hi) = mid;
            }
            const btScalar stop = hi + gap(rng);
            const int steps = 40;
            for (int i = 0; i <= 2 * steps; ++i) {
                const btScalar t = btScalar(i <= steps ? i : 2 * steps - i) / steps; // 0 far, 1 at the stop
                const btScalar along = stop + (1 - t) * (1 - t) * 3;                 // slowest near the stop
                rig.Step(poseA, Pose(poseA.getOrigin() + dir * along, yaw0 + turn * t, 0.02f * t));
                const btPersistentManifold& want = Rig::Points(rig.bullet);
                ASSERT_NO_FATAL_FAILURE(ExpectSamePoints(want, Rig::Points(rig.ours)))
                    << "run " << run << " step " << i;
                (want.getNumContacts() ? touching : apart)++;
            }
        }
        EXPECT_GT(touching, 150) << "the shapes meet in many steps";
        EXPECT_GT(apart, 1000);
    }
}

btScalar Deepest(const btPersistentManifold& m) {
    btScalar d = BT_LARGE_FLOAT;
    for (int i = 0; i < m.getNumContacts(); ++i) d = std::min(d, m.getContactPoint(i).getDistance());
    return d;
}

// A chase car pushing the player's tail, square on, a little turned and on its corner: with one
// extra pass a step once touching, the two vehicles hold as many points as with all of Bullet's, and
// as deep.
TEST(BodyPair, AVehiclePushingAnotherKeepsItsPoints) {
    struct Row {
        const char* why;
        btScalar yaw, roll;
    } rows[] = {
        {"square on: four points", 0, 0},
        {"square on and rolled a little", 0, 0.02f},
        {"turned 3 degrees: two points", 0.05f, 0},
        {"on its corner, turned 17 degrees", 0.3f, 0.02f},
    };
    const btTransform poseA = Pose({0, 0.3f, 0}, 0);
    const btVector3 behind(0, 0, -1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        btScalar lo = 0, hi = 8; // where the nose meets the tail, as in the test above
        for (int i = 0; i < 20; ++i) {
            const btScalar mid = (lo + hi) / 2;
            Rig probe(CarHull(), CarHull());
            probe.Step(poseA, Pose(poseA.getOrigin() + behind * mid, r.yaw, r.roll));
            (Rig::Points(probe.bullet).getNumContacts() ? lo : hi) = mid;
        }
        Rig rig(CarHull(), CarHull(), true);
        for (int step = 0; step < 10; ++step) { // pressing in by a millimetre a step
            rig.Step(poseA, Pose(poseA.getOrigin() + behind * (hi - 0.01f - 0.001f * step), r.yaw, r.roll));
            const btPersistentManifold& want = Rig::Points(rig.bullet);
            const btPersistentManifold& got = Rig::Points(rig.ours);
            ASSERT_GT(want.getNumContacts(), 0);
            EXPECT_EQ(got.getNumContacts(), want.getNumContacts()) << "step " << step;
            EXPECT_NEAR(Deepest(got), Deepest(want), 1e-3f) << "step " << step;
        }
    }
}

} // namespace
} // namespace fr::test
