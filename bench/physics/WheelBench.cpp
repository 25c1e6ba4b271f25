// Per-step cost of a four-wheeled car: ground casts, springs, drive, slip friction and steering, on a
// live hub over a flat terrain. The first benchmark runs the whole frame loop (simulation step
// included); the second only the wheel parts' own physics-step work. Heap allocations per step are
// counted and reported as "allocs/step". For reference, the third runs Bullet's own btRaycastVehicle
// (same body, wheel layout and ground mesh, a raycaster that skips its own chassis) in a bare Bullet world.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"
#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "physics/SteeringControl.h"
#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/terrain/Terrain.h"
#include "vehicle/DriveForce.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

using namespace fr;

namespace {

struct Car {
    Engine e;
    RigidBody* rb = nullptr;
    VehicleParent* vp = nullptr;
    std::vector<Suspension*> susp;
    std::vector<Wheel*> wheels;
    std::vector<DriveForce*> drives;

    Car() {
        e.time.fixedDeltaTime = 0.02f;
        TimeMaster::inverseFixedTimeFactor = 2;
        TimeMaster::fixedTimeFactor = 0.5f;
        GlobalControl::worldUpDir = Vec3::up();
        GlobalControl::ignoreWheelCastLayer = Physics::NameToLayer("Ignore Wheel Cast");
        GlobalControl::wheelCastMaskStatic = LayerMask{~(1u << GlobalControl::ignoreWheelCastLayer)};

        // Flat terrain (a triangle mesh, as real track ground is) centred on the start.
        GameObject* ground = e.CreateObject("Ground");
        ground->transform().SetPosition({-2000, 0, -2000});
        Terrain* terrain = ground->AddComponent<Terrain>();
        terrain->size = {4000, 1, 4000};
        terrain->heightmapResolution = 129;
        terrain->drawMesh = false;

        GameObject* root = e.CreateObject("Car");
        root->transform().SetPosition({0, 1, 0});
        root->AddComponent<BoxCollider>()->size = {1.6f, 0.4f, 3.6f};
        rb = root->AddComponent<RigidBody>();
        rb->mass = 1000;
        vp = root->AddComponent<VehicleParent>();
        auto* steer = e.CreateObject("Steering", &root->transform())->AddComponent<SteeringControl>();

        const Vec3 corners[] = {
            {0.8f, -0.3f, 1.3f}, {-0.8f, -0.3f, 1.3f}, {0.8f, -0.3f, -1.3f}, {-0.8f, -0.3f, -1.3f}};
        for (const Vec3& c : corners) {
            GameObject* so = e.CreateObject("Suspension", &root->transform());
            so->transform().SetLocalPosition(c);
            so->transform().SetLocalEulerAngles({0, c.x > 0 ? 90.0f : -90.0f, 0});
            drives.push_back(so->AddComponent<DriveForce>());
            Suspension* s = so->AddComponent<Suspension>();
            s->suspensionDistance = 0.5f;
            s->springForce = 20;
            s->springDampening = 0.5f;
            s->brakeForce = 1;
            if (c.z > 0) s->steerRangeMin = -30, s->steerRangeMax = 30;
            GameObject* wo = e.CreateObject("Wheel", &so->transform());
            wo->AddComponent<DriveForce>();
            Wheel* w = wo->AddComponent<Wheel>();
            w->tireRadius = 0.35f, w->rimRadius = 0.25f, w->tireWidth = 0.25f, w->rimWidth = 0.2f;
            e.CreateObject("Rim", &wo->transform());
            s->wheel = w;
            vp->wheels.push_back(w);
            if (c.z > 0) steer->steeredWheels.push_back(s);
            susp.push_back(s);
            wheels.push_back(w);
        }
        e.Frame(0.02); // start everything
    }

    /// Inputs for step i: weaving on and off the throttle; every 1000 steps back to the start.
    void Drive(int i) {
        if (i % 1000 == 0) {
            vp->transform().SetPositionAndRotation({0, 1, 0}, Quat::identity());
            rb->SetVelocity(Vec3::zero());
            rb->SetAngularVelocity(Vec3::zero());
        }
        const bool gas = (i / 300) % 2 == 0;
        for (size_t k = 2; k < 4; ++k) {
            drives[k]->rpm = 3000;
            drives[k]->torque = gas ? 0.5f : 0;
        }
        vp->SetBrake(gas ? 0 : 0.3f);
        vp->SetSteer((i / 150) % 3 == 0 ? 0.8f : 0.0f);
    }
};

// One physics step of the car through the frame loop, simulation step included.
void BM_WheeledCarFrame(benchmark::State& state) {
    Car car;
    RunCountingAllocations(state, car);
}
BENCHMARK(BM_WheeledCarFrame);

// The wheel parts' own step only (four suspensions and four wheels: casts, springs, drive, friction).
void BM_WheelPartsStep(benchmark::State& state) {
    Car car;
    for (int k = 0; k < 200; ++k) car.e.Frame(0.02); // settled on its springs
    const long before = gAllocs.load();
    long steps = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < 4; ++k) {
            car.susp[k]->FixedUpdate();
            car.wheels[k]->FixedUpdate();
        }
        ++steps;
    }
    state.counters["allocs/step"] = double(gAllocs.load() - before) / double(steps);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_WheelPartsStep);

// Bullet's own vehicle on the same ground, stepped alone: the yardstick for the two above.
void BM_BulletRaycastVehicleStep(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity({0, -9.81f, 0});

    // The same 4 km flat grid of 128 x 128 cells as the terrain.
    const int n = 129;
    std::vector<btVector3> verts;
    std::vector<int> tris;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            verts.emplace_back(-2000 + 4000.0f * x / (n - 1), 0, -2000 + 4000.0f * z / (n - 1));
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = z * n + x;
            tris.insert(tris.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
        }
    btTriangleIndexVertexArray mesh(int(tris.size() / 3), tris.data(), 3 * sizeof(int), int(verts.size()),
                                    verts[0].m_floats, sizeof(btVector3));
    btBvhTriangleMeshShape groundShape(&mesh, true);
    btRigidBody ground(0, nullptr, &groundShape);
    world.addRigidBody(&ground);

    btBoxShape chassisShape({0.8f, 0.2f, 1.8f});
    btVector3 inertia;
    chassisShape.calculateLocalInertia(1000, inertia);
    btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), {0, 1, 0}));
    btRigidBody chassis(1000, &motion, &chassisShape, inertia);
    chassis.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&chassis);

    btRaycastVehicle::btVehicleTuning tuning;
    btDefaultVehicleRaycaster raycaster(&world); // skips the chassis: the ray result ignores its own body
    btRaycastVehicle vehicle(tuning, &chassis, &raycaster);
    vehicle.setCoordinateSystem(0, 1, 2);
    world.addAction(&vehicle);
    const btVector3 corners[] = {
        {0.8f, -0.3f, 1.3f}, {-0.8f, -0.3f, 1.3f}, {0.8f, -0.3f, -1.3f}, {-0.8f, -0.3f, -1.3f}};
    for (int i = 0; i < 4; ++i)
        vehicle.addWheel(corners[i], {0, -1, 0}, {-1, 0, 0}, 0.5f, 0.35f, tuning, i < 2);

    auto drive = [&](int i) {
        if (i % 1000 == 0) {
            chassis.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, 1, 0}));
            chassis.setLinearVelocity({0, 0, 0});
            chassis.setAngularVelocity({0, 0, 0});
        }
        const bool gas = (i / 300) % 2 == 0;
        for (int k = 2; k < 4; ++k) {
            vehicle.applyEngineForce(gas ? 2000.0f : 0.0f, k);
            vehicle.setBrake(gas ? 0.0f : 30.0f, k);
        }
        const float steer = (i / 150) % 3 == 0 ? 0.4f : 0.0f;
        vehicle.setSteeringValue(steer, 0);
        vehicle.setSteeringValue(steer, 1);
    };
    int i = 0;
    for (int k = 0; k < 1000; ++k) {
        drive(i++);
        world.stepSimulation(0.02f, 0);
    }
    const long before = gAllocs.load();
    long steps = 0;
    for (auto _ : state) {
        drive(i++);
        world.stepSimulation(0.02f, 0);
        ++steps;
    }
    state.counters["allocs/step"] = double(gAllocs.load() - before) / double(steps);
    state.SetItemsProcessed(steps);
    world.removeAction(&vehicle);
    world.removeRigidBody(&chassis);
    world.removeRigidBody(&ground);
}
BENCHMARK(BM_BulletRaycastVehicleStep);

} // namespace

BENCHMARK_MAIN();
