// One vehicle's physics step on the proving ground against Bullet's own btRaycastVehicle driving the
// same track in the same run. Ours: every vehicle part's physics-step work (hub, engine, gearbox,
// suspensions and wheels with their ground casts and friction, steering, assists, air control, stunt
// detection, touch input), timed on its own while the simulation steps around it; the autopilot that
// drives it and the AI vehicles are left out. Bullet's: btRaycastVehicle::updateVehicle with a
// raycaster that skips its own chassis, on a bare Bullet world holding the proving ground's static
// meshes, steered along the same centre line. Reported per vehicle per step ("ours_us",
// "bullet_us"), their ratio ("ratio", goal at most 1.0) and the heap allocations of our step
// ("allocs/step", goal 0).
#include <benchmark/benchmark.h>

#include "AllocCounter.h"
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "autopilot/Autopilot.h"
#include "physics/HoverSteer.h"
#include "physics/HoverWheel.h"
#include "physics/SteeringControl.h"
#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/MeshCollider.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "stunts/FlipControl.h"
#include "stunts/StuntDetect.h"
#include "track/TrackBuilder.h"
#include "vehicle/MobileInputGet.h"
#include "vehicle/Motor.h"
#include "vehicle/Transmission.h"
#include "vehicle/VehicleAssist.h"
#include "vehicle/VehicleParent.h"

using namespace fr;

namespace {

constexpr double kFrame = 1.0 / 50;
constexpr float kStep = 0.02f;
using Clock = std::chrono::steady_clock;

btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }

bool IsVehiclePart(Component* c) {
    return dynamic_cast<VehicleParent*>(c) || dynamic_cast<Motor*>(c) || dynamic_cast<Transmission*>(c) ||
           dynamic_cast<Suspension*>(c) || dynamic_cast<Wheel*>(c) || dynamic_cast<SteeringControl*>(c) ||
           dynamic_cast<HoverWheel*>(c) || dynamic_cast<HoverSteer*>(c) || dynamic_cast<VehicleAssist*>(c) ||
           dynamic_cast<FlipControl*>(c) || dynamic_cast<StuntDetect*>(c) || dynamic_cast<MobileInputGet*>(c);
}

/// The proving ground with the player's vehicle alone, its parts stepped by hand.
struct Ours {
    ScopedPrefs prefs;
    Engine e;
    GameObject* car = nullptr;
    TrackBuilder* track = nullptr;
    std::vector<Component*> parts;
    long allocs = 0; ///< heap allocations made by the parts' steps

    explicit Ours(int vehicle) {
        prefs.Store().SetInt("VehicleIndex", vehicle);
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Null}));
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        if (!e.LoadSceneNow("ProvingGround")) return;
        for (GameObject* ai : e.FindGameObjectsWithTag("AI")) e.DestroyImmediate(ai);
        track = e.FindObjectOfType<TrackBuilder>();
        car = e.FindWithTag("Player");
        if (!car) return;
        car->GetComponent<Autopilot>()->SetEnabled(true);
        for (int i = 0; i < 100; ++i) e.Frame(kFrame);
        std::vector<Component*> all;
        car->GetComponentsInChildren(all);
        for (Component* c : all)
            if (IsVehiclePart(c)) {
                parts.push_back(c);
                c->SetEnabled(false); // the engine leaves them to us from now on
            }
    }

    /// One step of the vehicle's parts, timed; then the rest of the frame (simulation, autopilot).
    double Step() {
        Time& t = e.time;
        const float frameDelta = t.deltaTime;
        t.deltaTime = t.fixedDeltaTime;
        t.inFixedStep = true;
        const long a0 = gAllocs.load();
        auto t0 = Clock::now();
        for (Component* c : parts) c->FixedUpdate();
        auto t1 = Clock::now();
        allocs += gAllocs.load() - a0;
        t.inFixedStep = false;
        t.deltaTime = frameDelta;
        e.Frame(kFrame);
        return std::chrono::duration<double>(t1 - t0).count();
    }
};

/// A wheel raycaster that never sees its own chassis.
struct SkipChassisRaycaster : btVehicleRaycaster {
    btDynamicsWorld* world;
    const btCollisionObject* chassis;
    SkipChassisRaycaster(btDynamicsWorld* w, const btCollisionObject* c) : world(w), chassis(c) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* skip;
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* s)
                : ClosestRayResultCallback(a, b), skip(s) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                return proxy->m_clientObject != skip && ClosestRayResultCallback::needsCollision(proxy);
            }
        } cb(from, to, chassis);
        world->rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        const btRigidBody* body = btRigidBody::upcast(cb.m_collisionObject);
        if (!body || !body->hasContactResponse()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }
};

/// Bullet's raycast vehicle on the proving ground's static meshes: the hatchback's body, wheel layout
/// and spring travel, steered along the track's centre line.
struct Theirs {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btTriangleMesh>> meshes;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> statics;
    btCompoundShape chassisShape;
    btBoxShape box{btVector3(0.84f, 0.29f, 1.92f)};
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> chassis;
    std::unique_ptr<SkipChassisRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;
    const TrackBuilder* track = nullptr;
    int section = 0;

    Theirs(Engine& e, const TrackBuilder* tb) : track(tb) {
        world.setGravity(btVector3(0, -9.81f, 0));
        for (MeshCollider* mc : e.FindObjectsOfType<MeshCollider>()) {
            if (mc->convex || mc->attachedRigidbody() || mc->triangles.empty()) continue;
            auto mesh = std::make_unique<btTriangleMesh>();
            const Transform& t = mc->transform();
            for (size_t i = 0; i + 2 < mc->triangles.size(); i += 3)
                mesh->addTriangle(Bt(t.TransformPoint(mc->vertices[size_t(mc->triangles[i])])),
                                  Bt(t.TransformPoint(mc->vertices[size_t(mc->triangles[i + 1])])),
                                  Bt(t.TransformPoint(mc->vertices[size_t(mc->triangles[i + 2])])));
            auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            auto body = std::make_unique<btRigidBody>(0.0f, nullptr, shape.get());
            world.addRigidBody(body.get());
            meshes.push_back(std::move(mesh));
            shapes.push_back(std::move(shape));
            statics.push_back(std::move(body));
        }
        btTransform up;
        up.setIdentity();
        up.setOrigin(btVector3(0, 0.28f, 0));
        chassisShape.addChildShape(up, &box);
        const float mass = 1100;
        btVector3 inertia;
        chassisShape.calculateLocalInertia(mass, inertia);
        btTransform start;
        start.setIdentity();
        Vec3 p = track->centre[0] + Vec3{0, 0.6f, 0};
        start.setOrigin(Bt(p));
        Vec3 f = track->tangents[0];
        start.setRotation(btQuaternion(btVector3(0, 1, 0), std::atan2(f.x, f.z)));
        motion = std::make_unique<btDefaultMotionState>(start);
        chassis = std::make_unique<btRigidBody>(mass, motion.get(), &chassisShape, inertia);
        chassis->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(chassis.get());
        raycaster = std::make_unique<SkipChassisRaycaster>(&world, chassis.get());
        tuning.m_suspensionStiffness = 30;
        tuning.m_suspensionCompression = 2.3f;
        tuning.m_suspensionDamping = 4.4f;
        tuning.m_frictionSlip = 1.6f;
        tuning.m_maxSuspensionTravelCm = 22;
        tuning.m_maxSuspensionForce = 60000;
        vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis.get(), raycaster.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        for (int k = 0; k < 4; ++k) {
            bool front = k < 2;
            btVector3 at(k % 2 ? 0.76f : -0.76f, 0, front ? 1.28f : -1.2f);
            vehicle->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.22f, 0.31f, tuning, front);
        }
    }

    /// Steering and throttle along the centre line (not timed), then the vehicle's own update, timed.
    double Step() {
        btTransform tr = chassis->getWorldTransform();
        Vec3 pos{tr.getOrigin().x(), tr.getOrigin().y(), tr.getOrigin().z()};
        btVector3 fw = tr.getBasis().getColumn(2);
        const int n = int(track->centre.size());
        for (int k = 0; k < 6; ++k) {
            int next = (section + 1) % n;
            if (Distance(pos, track->centre[size_t(next)]) < Distance(pos, track->centre[size_t(section)]))
                section = next;
        }
        Vec3 aim = track->centre[size_t(track->SectionAhead(section, 12))] - pos;
        float angle = std::atan2(fw.x() * aim.z - fw.z() * aim.x, fw.x() * aim.x + fw.z() * aim.z);
        const float steer = std::clamp(-angle * 1.2f, -0.45f, 0.45f);
        const float speed = chassis->getLinearVelocity().length();
        for (int k = 0; k < 2; ++k) {
            vehicle->setSteeringValue(steer, k);
            vehicle->applyEngineForce(speed < 22 ? 2600.0f : 0.0f, k);
        }
        auto t0 = Clock::now();
        vehicle->updateVehicle(kStep);
        auto t1 = Clock::now();
        world.stepSimulation(kStep, 0);
        return std::chrono::duration<double>(t1 - t0).count();
    }
};

void BM_VehicleStepAgainstRaycastVehicle(benchmark::State& state) {
    Ours ours(int(state.range(0)));
    if (!ours.car || !ours.track) {
        state.SkipWithError("the proving ground did not load");
        return;
    }
    Theirs theirs(ours.e, ours.track);
    for (int i = 0; i < 100; ++i) theirs.Step();
    double oursTotal = 0, theirsTotal = 0;
    int64_t steps = 0;
    ours.allocs = 0;
    for (auto _ : state) {
        const double o = ours.Step();
        theirsTotal += theirs.Step();
        oursTotal += o;
        ++steps;
        state.SetIterationTime(o);
    }
    state.counters["ours_us"] = oursTotal / double(steps) * 1e6;
    state.counters["bullet_us"] = theirsTotal / double(steps) * 1e6;
    state.counters["ratio"] = oursTotal / theirsTotal;
    state.counters["allocs/step"] = double(ours.allocs) / double(steps);
}
BENCHMARK(BM_VehicleStepAgainstRaycastVehicle)
    ->ArgName("vehicle")
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000);

} // namespace

BENCHMARK_MAIN();
