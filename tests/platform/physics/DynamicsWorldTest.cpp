// The world's step against Bullet's own: the solver is handed the same bodies, manifolds and joints in
// the same order and batches, and every body ends each step on the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/DynamicsWorld.h"

namespace fr::test {
namespace {

using phys::DynamicsWorld;

/// Bullet's solver, writing down what each call is handed: objects by their index in the world.
class RecordingSolver : public btSequentialImpulseConstraintSolver {
  public:
    std::vector<int> log;
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                        int numManifolds, btTypedConstraint** joints, int numJoints,
                        const btContactSolverInfo& info, btIDebugDraw* draw,
                        btDispatcher* dispatcher) override {
        log.push_back(-1000 - numBodies);
        for (int i = 0; i < numBodies; ++i) log.push_back(bodies[i]->getUserIndex());
        // Manifolds without a point give the solver nothing to do, and ours leaves them out.
        log.push_back(-2000);
        for (int i = 0; i < numManifolds; ++i) {
            if (manifolds[i]->getNumContacts() == 0) continue;
            log.push_back(manifolds[i]->getBody0()->getUserIndex());
            log.push_back(manifolds[i]->getBody1()->getUserIndex());
            log.push_back(manifolds[i]->getNumContacts());
        }
        log.push_back(-3000 - numJoints);
        for (int i = 0; i < numJoints; ++i) log.push_back(joints[i]->getUserConstraintId());
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds,
                                                               joints, numJoints, info, draw, dispatcher);
    }
};

struct Row {
    const char* reason;
    int batch = 128;       ///< the solver's smallest batch (Bullet's default)
    int piles = 8;         ///< piles of boxes, apart: an island each
    int perPile = 6;       ///< boxes in each
    bool hinge = false;    ///< two boxes of the first pile hinged together, a joint in its island
    bool pusher = false;   ///< kinematic boxes sweeping through the piles once they sleep
    bool trigger = false;  ///< a box that answers no contact (its manifolds need no response)
    bool restless = false; ///< a box of the first pile that never sleeps, nor lets its island sleep
    bool frozen = false;   ///< the second pile taken out of the simulation at step 100, its contacts kept
    bool ccd = false;      ///< the boxes of the first pile ask for continuous collision
};

/// Piles of boxes dropped on static ground; they settle, fall asleep and are woken again.
struct World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    RecordingSolver solver;
    std::unique_ptr<DynamicsWorld> world;
    btBoxShape groundShape{btVector3(60, 1, 60)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::vector<btRigidBody*> pushers;
    std::vector<btRigidBody*> frozen;

    World(const Row& s, bool bullet) {
        world = std::make_unique<DynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->bulletsOwn = bullet;
        world->getSolverInfo().m_minimumSolverBatchSize = s.batch;
        Add(0, btVector3(0, -1, 0), &groundShape);
        // One pusher before the piles and one after, so each comes first in some manifolds and
        // second in others.
        if (s.pusher) Pusher(btVector3(-30, 0.5f, -20));
        uint32_t seed = 12345;
        auto jitter = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24) * 0.2f - 0.1f;
        };
        for (int p = 0; p < s.piles; ++p)
            for (int k = 0; k < s.perPile; ++k) {
                const btVector3 at(float(p % 6) * 8 - 20 + jitter(), 0.5f + float(k / 4) * 1.05f + 0.2f,
                                   float(p / 6) * 8 - 20 + float(k % 4) * 1.1f + jitter());
                btRigidBody* b = Add(1, at, &boxShape);
                b->setAngularVelocity(btVector3(jitter(), jitter(), jitter()));
                if (s.frozen && p == 1) frozen.push_back(b);
                if (s.ccd && p == 0) {
                    b->setCcdMotionThreshold(0.01f);
                    b->setCcdSweptSphereRadius(0.3f);
                }
            }
        if (s.hinge && bodies.size() > 2) {
            auto h = std::make_unique<btHingeConstraint>(*bodies[1], *bodies[2], btVector3(0, 0, 0.55f),
                                                         btVector3(0, 0, -0.55f), btVector3(1, 0, 0),
                                                         btVector3(1, 0, 0));
            h->setUserConstraintId(7);
            world->addConstraint(h.get(), true);
            joints.push_back(std::move(h));
        }
        if (s.trigger) {
            btRigidBody* t = Add(1, btVector3(-20, 3, -16), &boxShape);
            t->setCollisionFlags(t->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        }
        if (s.pusher) Pusher(btVector3(-30, 0.5f, -12));
        if (s.restless) bodies[3]->forceActivationState(DISABLE_DEACTIVATION);
    }
    ~World() {
        for (auto& j : joints) world->removeConstraint(j.get());
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    btRigidBody* Add(float mass, const btVector3& at, btCollisionShape* shape) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        ci.m_startWorldTransform.setOrigin(at);
        ci.m_friction = 0.6f;
        auto b = std::make_unique<btRigidBody>(ci);
        b->setUserIndex(int(bodies.size()));
        b->setSleepingThresholds(0.3f, 0.3f);
        world->addRigidBody(b.get());
        bodies.push_back(std::move(b));
        return bodies.back().get();
    }

    void Pusher(const btVector3& at) {
        btRigidBody* p = Add(0, at, &boxShape);
        p->setCollisionFlags(p->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        p->forceActivationState(DISABLE_DEACTIVATION);
        pushers.push_back(p);
    }

    void Step(int step) {
        if (step == 100)
            for (btRigidBody* b : frozen) b->forceActivationState(DISABLE_SIMULATION);
        // From step 150 the pushers sweep along the first two rows of piles, at 4 m/s.
        if (step >= 150)
            for (btRigidBody* p : pushers) {
                btTransform t = p->getWorldTransform();
                t.setOrigin(t.getOrigin() + btVector3(0.08f, 0, 0));
                p->setWorldTransform(t);
            }
        world->stepSimulation(1.0f / 50, 0, 1.0f / 50);
    }
};

bool SameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a.x(), &b.x(), sizeof(float)) == 0 &&
           std::memcmp(&a.y(), &b.y(), sizeof(float)) == 0 && std::memcmp(&a.z(), &b.z(), sizeof(float)) == 0;
}

TEST(DynamicsWorld, StepsExactlyAsBulletsOwnPassesDo) {
    const Row rows[] = {
        {.reason = "several islands gathered into batches, as Bullet does by default"},
        {.reason = "more manifolds than a batch holds: batches go to the solver mid-pass",
         .piles = 12,
         .perPile = 16},
        {.reason = "one island at a time to the solver", .batch = 1},
        {.reason = "a lone box dropping onto the ground, alone with a manifold yet without a point",
         .batch = 1,
         .piles = 1,
         .perPile = 1},
        {.reason = "a joint in an island, the joints sorted by island", .piles = 6, .hinge = true},
        {.reason = "sleeping piles woken by kinematic pushers", .piles = 12, .perPile = 8, .pusher = true},
        {.reason = "a box that answers no contact: its manifolds stay out", .piles = 4, .trigger = true},
        {.reason = "a box that never sleeps keeps its pile awake", .piles = 4, .restless = true},
        {.reason = "an island out of the simulation keeps its manifolds, between the others' in a batch",
         .piles = 6,
         .frozen = true},
        {.reason = "boxes that ask for continuous collision: Bullet's look ahead", .piles = 4, .ccd = true},
        {.reason = "all of it, one island at a time",
         .batch = 1,
         .piles = 12,
         .perPile = 8,
         .hinge = true,
         .pusher = true,
         .trigger = true,
         .restless = true,
         .frozen = true,
         .ccd = true},
    };
    for (const Row& s : rows) {
        SCOPED_TRACE(s.reason);
        World ours(s, false), bullet(s, true);
        int sleeping = 0, maxManifolds = 0;
        for (int step = 0; step < 400; ++step) {
            ours.Step(step);
            bullet.Step(step);
            ASSERT_EQ(ours.solver.log, bullet.solver.log) << "step " << step;
            maxManifolds = std::max(maxManifolds, ours.dispatcher.getNumManifolds());
            for (size_t i = 0; i < ours.bodies.size(); ++i) {
                const btRigidBody& a = *ours.bodies[i];
                const btRigidBody& b = *bullet.bodies[i];
                const btTransform& ta = a.getWorldTransform();
                const btTransform& tb = b.getWorldTransform();
                ASSERT_TRUE(SameBits(ta.getOrigin(), tb.getOrigin()) &&
                            SameBits(ta.getBasis()[0], tb.getBasis()[0]) &&
                            SameBits(ta.getBasis()[1], tb.getBasis()[1]) &&
                            SameBits(ta.getBasis()[2], tb.getBasis()[2]) &&
                            SameBits(a.getLinearVelocity(), b.getLinearVelocity()) &&
                            SameBits(a.getAngularVelocity(), b.getAngularVelocity()))
                    << "body " << i << " at step " << step;
                ASSERT_EQ(a.getActivationState(), b.getActivationState())
                    << "body " << i << " at step " << step;
                ASSERT_EQ(a.getHitFraction(), b.getHitFraction()) << "body " << i << " at step " << step;
                sleeping += a.getActivationState() == ISLAND_SLEEPING;
            }
            ours.solver.log.clear();
            bullet.solver.log.clear();
        }
        // The rows show what they say: bodies fell asleep, and the big piles overfill a batch.
        EXPECT_GT(sleeping, 0);
        if (s.perPile >= 16) {
            EXPECT_GT(maxManifolds, 128);
        }
    }
}

} // namespace
} // namespace fr::test
