// The physics service against bare Bullet in the same process, on a generated 50,000-triangle track.
// Ratios (ours / bare) are reported as counters; the goals are under 1.2 for the all-hits ray and a
// world step (10 bodies, 20 triggers) under 25 us. The wheel casts compare the plain and the near cast.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/DynamicsWorld.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace fr {
namespace {

// A 250 m x 400 m rolling track: 125 x 200 cells, two triangles each (50,000 triangles).
struct Track {
    std::vector<Vec3> verts;
    std::vector<int> tris;
    static float Height(float x, float z) { return 1.5f * std::sin(x * 0.05f) * std::cos(z * 0.03f); }
    Track() {
        const int nx = 125, nz = 200;
        const float cell = 2;
        for (int i = 0; i <= nx; ++i)
            for (int k = 0; k <= nz; ++k) {
                float x = float(i) * cell - 125, z = float(k) * cell - 200;
                verts.push_back({x, Height(x, z), z});
            }
        auto at = [&](int i, int k) { return i * (nz + 1) + k; };
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k) {
                tris.insert(tris.end(), {at(i, k), at(i, k + 1), at(i + 1, k)});
                tris.insert(tris.end(), {at(i + 1, k), at(i, k + 1), at(i + 1, k + 1)});
            }
    }
};

const Track& TheTrack() {
    static Track t;
    return t;
}

Vec3 Spot(int i) { return {float(i % 5) * 12 - 24, 0, float(i / 5) * 15 - 30}; }

/// Ours: the track, `bodies` car-like bodies (a hull box and a nose box as children) and `triggers`
/// pickup triggers along the road.
struct OurScene {
    Engine engine;
    PhysicsWorld& world = engine.GetSystem<PhysicsWorld>();
    std::vector<RigidBody*> bodies;
    /// hover: the bodies float 1 m over the road, as cars held up by their wheel casts do.
    OurScene(int nBodies, int nTriggers, bool hover = false) {
        PhysicsSettings::Get().Reset();
        GameObject* track = engine.CreateObject("Track");
        track->AddComponent<MeshCollider>()->SetMesh(TheTrack().verts, TheTrack().tris);
        for (int i = 0; i < nBodies; ++i) {
            Vec3 p = Spot(i);
            p.y = Track::Height(p.x, p.z) + (hover ? 1.5f : 0.6f);
            GameObject* car = engine.CreateObject("Car");
            car->transform().SetPosition(p);
            auto* rb = car->AddComponent<RigidBody>();
            rb->mass = 1000;
            rb->useGravity = !hover;
            car->AddComponent<BoxCollider>()->size = {1.8f, 1.0f, 4.0f};
            GameObject* nose = engine.CreateObject("Nose", &car->transform());
            nose->transform().SetLocalPosition({0, 0, 2.2f});
            nose->AddComponent<BoxCollider>()->size = {1.6f, 0.6f, 0.4f};
            bodies.push_back(rb);
        }
        for (int i = 0; i < nTriggers; ++i) {
            GameObject* t = engine.CreateObject("Pickup");
            Vec3 p = {float(i % 4) * 20 - 30, 0, float(i / 4) * 20 - 40};
            p.y = Track::Height(p.x, p.z) + 1;
            t->transform().SetPosition(p);
            auto* c = t->AddComponent<BoxCollider>();
            c->size = {2, 2, 2};
            c->isTrigger = true;
        }
        world.SyncStructure();
        for (int i = 0; i < 50; ++i) Step(); // settled on the road
    }
    void Step() {
        // Driven like the game's cars: a push every step, so nothing sleeps.
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->AddForce({0.5f * float(i % 3) - 0.5f, 0, 2}, ForceMode::Acceleration);
        world.PhysicsStep(0.02f);
    }
};

/// Bare Bullet with the same track and bodies (a compound of the same two boxes each), no triggers.
struct BareScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<float> verts;
    std::vector<int> tris;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> mesh;
    btCollisionObject track;
    btBoxShape hull{btVector3(0.9f, 0.5f, 2.0f)}, nose{btVector3(0.8f, 0.3f, 0.2f)};
    std::vector<std::unique_ptr<btCompoundShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    BareScene(int nBodies, bool hover = false) {
        config.setConvexConvexMultipointIterations(3, 3);
        world.setForceUpdateAllAabbs(false);
        for (Vec3 v : TheTrack().verts) verts.insert(verts.end(), {v.x, v.y, v.z});
        tris = TheTrack().tris;
        array = std::make_unique<btTriangleIndexVertexArray>(int(tris.size() / 3), tris.data(), 12,
                                                             int(verts.size() / 3), verts.data(), 12);
        mesh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
        track.setCollisionShape(mesh.get());
        world.addCollisionObject(&track, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        for (int i = 0; i < nBodies; ++i) {
            Vec3 p = Spot(i);
            p.y = Track::Height(p.x, p.z) + (hover ? 1.5f : 0.6f);
            auto c = std::make_unique<btCompoundShape>();
            c->addChildShape(btTransform::getIdentity(), &hull);
            c->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 2.2f)), &nose);
            btVector3 inertia;
            c->calculateLocalInertia(1000, inertia);
            auto b = std::make_unique<btRigidBody>(1000, nullptr, c.get(), inertia);
            b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            b->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(b.get());
            if (hover) b->setGravity(btVector3(0, 0, 0));
            shapes.push_back(std::move(c));
            bodies.push_back(std::move(b));
        }
        for (int i = 0; i < 50; ++i) Step();
    }
    ~BareScene() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeCollisionObject(&track);
    }
    void Step() {
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->applyCentralForce(btVector3(0.5f * float(i % 3) - 0.5f, 0, 2) * 1000);
        world.stepSimulation(0.02f, 0, 0.02f);
    }
};

// Ray origins over the road, the same sequence for both.
std::vector<Vec3> RayOrigins() {
    Random r;
    r.Seed(7);
    std::vector<Vec3> out;
    for (int i = 0; i < 1024; ++i) out.push_back({r.Range(-100.0f, 100.0f), 5, r.Range(-150.0f, 150.0f)});
    return out;
}

struct AllHits : btCollisionWorld::AllHitsRayResultCallback {
    AllHits(const btVector3& a, const btVector3& b) : AllHitsRayResultCallback(a, b) {}
};

template <typename F>
double NsPerCall(F&& f, int n) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f(i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

void BM_RaycastAllOnTrack(benchmark::State& state) {
    OurScene ours(7, 20);
    BareScene bare(7);
    auto origins = RayOrigins();
    std::vector<RaycastHit> hits;
    size_t n = origins.size();
    auto oursCast = [&](int i) {
        Vec3 o = origins[size_t(i) % n];
        ours.world.RaycastAll(o, {0, -1, 0}, 10, hits, kAllLayers);
        benchmark::DoNotOptimize(hits.data());
    };
    auto bareCast = [&](int i) {
        Vec3 o = origins[size_t(i) % n];
        AllHits cb(btVector3(o.x, o.y, o.z), btVector3(o.x, o.y - 10, o.z));
        bare.world.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
        benchmark::DoNotOptimize(cb.m_hitFractions.size());
    };
    double oursNs = 0, bareNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        oursNs += NsPerCall(oursCast, 2000);
        bareNs += NsPerCall(bareCast, 2000);
        ++rounds;
    }
    state.counters["ours_ns"] = oursNs / rounds;
    state.counters["bare_ns"] = bareNs / rounds;
    state.counters["ratio"] = oursNs / bareNs;
}
BENCHMARK(BM_RaycastAllOnTrack)->Unit(benchmark::kMillisecond);

void BM_NearestRayIgnoringOwnBody(benchmark::State& state) {
    OurScene ours(7, 20);
    auto origins = RayOrigins();
    RaycastHit hit;
    size_t i = 0;
    for (auto _ : state) {
        RigidBody* own = ours.bodies[i % ours.bodies.size()];
        Vec3 o = own->transform().position();
        benchmark::DoNotOptimize(ours.world.Raycast(o, {0, -1, 0}, 2, &hit, kAllLayers, own));
        ++i;
    }
}
BENCHMARK(BM_NearestRayIgnoringOwnBody);

// Four wheel casts a step from each of 7 driving cars, the way a wheel asks for the ground: arg 0
// the plain cast skipping the own body, arg 1 the near cast reusing the geometry gathered around
// the body. Only the casts are timed ("ns/cast"); the step that moves the cars runs between them.
void BM_WheelCasts(benchmark::State& state) {
    const bool near = state.range(0) == 1;
    OurScene ours(7, 20);
    const Vec3 corners[] = {{-0.8f, 0, 1.4f}, {0.8f, 0, 1.4f}, {-0.8f, 0, -1.4f}, {0.8f, 0, -1.4f}};
    RaycastHit hit;
    double seconds = 0;
    int64_t casts = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (RigidBody* own : ours.bodies) {
            const Transform& t = own->transform();
            for (Vec3 c : corners) {
                const Vec3 from = t.TransformPoint(c);
                benchmark::DoNotOptimize(
                    near ? ours.world.RaycastNear(from, -t.up(), 1, &hit, kAllLayers, *own)
                         : ours.world.Raycast(from, -t.up(), 1, &hit, kAllLayers, own));
                ++casts;
            }
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += took;
        state.SetIterationTime(took);
        ours.Step();
    }
    state.counters["ns/cast"] = seconds / double(casts ? casts : 1) * 1e9;
}
BENCHMARK(BM_WheelCasts)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Arg 1: the bodies float over the road (cars on their wheel casts); 0: they rest on it.
void BM_WorldStep(benchmark::State& state) {
    const int nBodies = 10, nTriggers = 20;
    bool hover = state.range(0) != 0;
    OurScene ours(nBodies, nTriggers, hover);
    BareScene bare(nBodies, hover);
    double oursNs = 0, bareNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        oursNs += NsPerCall([&](int) { ours.Step(); }, 200);
        bareNs += NsPerCall([&](int) { bare.Step(); }, 200);
        ++rounds;
    }
    state.counters["ours_us"] = oursNs / rounds / 1000;
    state.counters["bare_us"] = bareNs / rounds / 1000;
    state.counters["ratio"] = oursNs / bareNs;
    state.counters["pairs"] = ours.world.stats().touchingPairs;
}
BENCHMARK(BM_WorldStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Contacts delivered per step: boxes resting on a flat box floor (cheap for Bullet, so what the
// service adds shows), each root hearing OnCollisionStay, against bare Bullet with the same boxes.
class StayListener : public Component {
  public:
    int stays = 0;
    void OnCollisionStay(const Collision& c) override { stays += c.contactCount(); }
};

void BM_ContactDelivery(benchmark::State& state) {
    const int n = int(state.range(0));
    PhysicsSettings::Get().Reset();
    Engine engine;
    PhysicsWorld& world = engine.GetSystem<PhysicsWorld>();
    GameObject* floor = engine.CreateObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {200, 1, 200};
    floor->AddComponent<StayListener>();
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < n; ++i) {
        GameObject* b = engine.CreateObject("Box");
        b->transform().SetPosition({float(i % 10) * 3 - 15, 0.5f, float(i / 10) * 3 - 15});
        b->AddComponent<BoxCollider>();
        b->AddComponent<StayListener>();
        bodies.push_back(b->AddComponent<RigidBody>());
    }
    auto oursStep = [&](int) {
        for (RigidBody* b : bodies) b->AddForce({0, 0, 0.01f}, ForceMode::Acceleration);
        world.PhysicsStep(0.02f);
    };

    btDefaultCollisionConfiguration config;
    config.setConvexConvexMultipointIterations(3, 3);
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld bare(&dispatcher, &broadphase, &solver, &config);
    btBoxShape floorShape(btVector3(100, 0.5f, 100)), unit(btVector3(0.5f, 0.5f, 0.5f));
    btCollisionObject floorObj;
    floorObj.setCollisionShape(&floorShape);
    floorObj.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    bare.addCollisionObject(&floorObj);
    std::vector<std::unique_ptr<btCompoundShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bareBodies;
    for (int i = 0; i < n; ++i) {
        auto c = std::make_unique<btCompoundShape>();
        c->addChildShape(btTransform::getIdentity(), &unit);
        auto b = std::make_unique<btRigidBody>(1, nullptr, c.get(), btVector3(1, 1, 1) / 6.0f);
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                         btVector3(float(i % 10) * 3 - 15, 0.5f, float(i / 10) * 3 - 15)));
        b->setActivationState(DISABLE_DEACTIVATION);
        bare.addRigidBody(b.get());
        shapes.push_back(std::move(c));
        bareBodies.push_back(std::move(b));
    }
    auto bareStep = [&](int) {
        for (auto& b : bareBodies) b->applyCentralForce(btVector3(0, 0, 0.01f));
        bare.stepSimulation(0.02f, 0, 0.02f);
    };
    for (int i = 0; i < 50; ++i) {
        oursStep(i);
        bareStep(i);
    }
    double oursNs = 0, bareNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        oursNs += NsPerCall(oursStep, 200);
        bareNs += NsPerCall(bareStep, 200);
        ++rounds;
    }
    int receivers = world.stats().touchingPairs; // each box and the floor hear one collision a pair
    state.counters["ours_us"] = oursNs / rounds / 1000;
    state.counters["bare_us"] = bareNs / rounds / 1000;
    state.counters["receivers"] = receivers;
    state.counters["added_ns_per_receiver"] = receivers ? (oursNs - bareNs) / rounds / receivers : 0;
    for (auto& b : bareBodies) bare.removeRigidBody(b.get());
    bare.removeCollisionObject(&floorObj);
}
BENCHMARK(BM_ContactDelivery)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The constraint solve of a step, the world's island pass against Bullet's own in the same run, on
// rows of boxes resting on a floor a hand's breadth apart: many manifolds, most of them empty (each box
// near its neighbours, touching only the floor), in a few dozen islands.
struct BoxRows {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    phys::DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floorShape{btVector3(100, 1, 100)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit BoxRows(bool bullets) {
        world.bulletsOwn = bullets;
        Add(0, btVector3(0, -1, 0), &floorShape);
        for (int row = 0; row < 8; ++row)
            for (int k = 0; k < 12; ++k) Add(1, btVector3(float(k) * 1.03f, 0.5f, float(row) * 4), &boxShape);
        for (int i = 0; i < 100; ++i) world.stepSimulation(0.02f, 0, 0.02f);
    }
    ~BoxRows() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void Add(float mass, const btVector3& at, btCollisionShape* shape) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        ci.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        bodies.back()->forceActivationState(mass > 0 ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        world.addRigidBody(bodies.back().get());
    }
    void Step() {
        // A nudge along the rows keeps the boxes sliding, so contacts change from step to step.
        for (size_t i = 1; i < bodies.size(); ++i) bodies[i]->applyCentralForce(btVector3(1.5f, 0, 0));
        world.stepSimulation(0.02f, 0, 0.02f);
    }
};

void BM_IslandSolve(benchmark::State& state) {
    BoxRows ours(false), bullets(true);
    double oursNs = 0, bulletsNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        oursNs += NsPerCall([&](int) { ours.Step(); }, 100);
        bulletsNs += NsPerCall([&](int) { bullets.Step(); }, 100);
        ++rounds;
    }
    state.counters["ours_us"] = oursNs / rounds / 1000;
    state.counters["bullets_us"] = bulletsNs / rounds / 1000;
    state.counters["ratio"] = oursNs / bulletsNs;
    state.counters["manifolds"] = ours.dispatcher.getNumManifolds();
}
BENCHMARK(BM_IslandSolve)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace fr

BENCHMARK_MAIN();
