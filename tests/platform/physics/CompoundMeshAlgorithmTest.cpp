// A body's compound against a triangle mesh: the steps our algorithm skips, on what earlier steps
// proved, leave exactly the contacts Bullet's own algorithm finds.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/CompoundMeshAlgorithm.h"
#include "platform/physics/ConvexMeshAlgorithm.h"

namespace fr::test {
namespace {

using phys::CompoundMeshAlgorithm;
using phys::ConvexMeshAlgorithm;

/// A collision world with a road, a barrier along it and a car-like compound of three colliders.
struct Scene {
    explicit Scene(bool ours) {
        dispatcher = std::make_unique<btCollisionDispatcher>(&config);
        if (ours) {
            static CompoundMeshAlgorithm::Create<false> compoundMesh;
            static CompoundMeshAlgorithm::Create<true> meshCompound;
            static ConvexMeshAlgorithm::Create<false> convexMesh;
            static ConvexMeshAlgorithm::Create<true> meshConvex;
            dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE,
                                                    &compoundMesh);
            dispatcher->registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE,
                                                    &meshCompound);
            for (int shape : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE}) {
                dispatcher->registerCollisionCreateFunc(shape, TRIANGLE_MESH_SHAPE_PROXYTYPE, &convexMesh);
                dispatcher->registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, shape, &meshConvex);
            }
        }
        world = std::make_unique<btCollisionWorld>(dispatcher.get(), &broadphase, &config);
        // The road, 1 m squares from z = -40 to 40, with a barrier 1 m high along x = 3.
        for (int z = -40; z < 40; z += 2)
            for (int x = -6; x < 6; x += 2) {
                btVector3 a(x, 0, z), b(x + 2, 0, z), c(x, 0, z + 2), d(x + 2, 0, z + 2);
                tris.addTriangle(a, c, b);
                tris.addTriangle(b, c, d);
            }
        for (int z = -40; z < 40; z += 10) {
            btVector3 a(3, 0, z), b(3, 1, z), c(3, 0, z + 10), d(3, 1, z + 10);
            tris.addTriangle(a, b, c);
            tris.addTriangle(b, d, c);
        }
        mesh = std::make_unique<btBvhTriangleMeshShape>(&tris, true);
        road.setCollisionShape(mesh.get());
        world->addCollisionObject(&road, btBroadphaseProxy::StaticFilter);
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0)), &chassis);
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.45f, -0.3f)), &cabin);
        for (btVector3 p : {btVector3(-0.5f, 0, 1.6f), btVector3(0.5f, 0, 1.6f), btVector3(0, 0.3f, 2.1f),
                            btVector3(-0.5f, 0.2f, 1.2f), btVector3(0.5f, 0.2f, 1.2f)})
            nose.addPoint(p, false);
        nose.recalcLocalAabb();
        compound.addChildShape(btTransform::getIdentity(), &nose);
        car.setCollisionShape(&compound);
        car.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
        world->addCollisionObject(&car);
    }
    ~Scene() {
        world->removeCollisionObject(&car);
        world->removeCollisionObject(&road);
    }

    void Step(const btTransform& pose) {
        car.setWorldTransform(pose);
        world->performDiscreteCollisionDetection();
    }
    /// Every contact point of every contact list, in order.
    std::vector<btVector3> Points() const {
        std::vector<btVector3> out;
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            for (int k = 0; k < m->getNumContacts(); ++k) {
                out.push_back(m->getContactPoint(k).getPositionWorldOnB());
                out.push_back(m->getContactPoint(k).m_normalWorldOnB * m->getContactPoint(k).getDistance());
            }
        }
        return out;
    }

    btDefaultCollisionConfiguration config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    btTriangleMesh tris;
    std::unique_ptr<btBvhTriangleMeshShape> mesh;
    btCollisionObject road, car;
    btCompoundShape compound;
    btBoxShape chassis{btVector3(0.9f, 0.25f, 2.0f)};
    btBoxShape cabin{btVector3(0.7f, 0.25f, 1.0f)};
    btConvexHullShape nose;
};

/// Where the car is at a step of the drive.
btTransform Drive(int step) {
    const btScalar t = btScalar(step) * 0.02f;
    btScalar x = 0, y = 0.6f, z = -35 + 5 * t, yaw = 0.05f * std::sin(t), roll = 0;
    if (step >= 100 && step < 200) { // drifting sideways into the barrier at x = 3
        x = btMin(btScalar(step - 100) * 0.05f, 2.3f);
    } else if (step >= 200 && step < 300) { // sinking slowly onto the road
        z = 10;
        y = 0.6f - btScalar(step - 200) * 0.005f;
        yaw = 0;
    } else if (step >= 300 && step < 330) { // rocking on it
        z = 10;
        y = 0.2f;
        roll = 0.1f * std::sin(t * 7);
    } else if (step >= 330 && step < 400) { // spinning on the spot, clear of the road
        z = 0;
        yaw = btScalar(step - 330) * 0.04f;
    } else if (step >= 400 && step < 450) { // standing still
        z = 5;
    } else if (step >= 450) { // a jump, then fast along the barrier, weaving into it
        x = 1.6f + 0.5f * std::sin(t * 2);
        y = step < 460 ? 3.0f : 0.5f;
        z = -35 + std::fmod(25 * (t - 9), 70.0f);
    }
    return btTransform(btQuaternion(btVector3(0, 1, 0), yaw) * btQuaternion(btVector3(0, 0, 1), roll),
                       btVector3(x, y, z));
}

// A drive along the road: clear of it, drifting into the barrier, sinking onto the road, rocking,
// spinning, standing still, jumping, and with a collider moved inside the body on the way. Each
// step, the contacts are those of Bullet's own algorithm, bit for bit.
TEST(CompoundMeshAlgorithm, SkippedStepsLeaveBulletsOwnContacts) {
    Scene ours(true), bullet(false);
    int touching = 0;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        if (step == 470) { // the cabin moved forward and down, within the body's bounds
            for (Scene* s : {&ours, &bullet})
                s->compound.updateChildTransform(
                    1, btTransform(btQuaternion::getIdentity(), btVector3(0, 0.1f, 0.4f)), true);
        }
        ours.Step(Drive(step));
        bullet.Step(Drive(step));
        const std::vector<btVector3> a = ours.Points(), b = bullet.Points();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i] == b[i]) << "point " << i;
        touching += a.empty() ? 0 : 1;
    }
    EXPECT_GT(touching, 100) << "the drive touches the road and the barrier";
    EXPECT_LT(touching, 450) << "and is clear of them for long stretches";
}

} // namespace
} // namespace fr::test
