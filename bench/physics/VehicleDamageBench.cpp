// One damage point on the densest body (the hatchback's, 3,000+ vertices) with its convex hull
// collider: the dent, the finishing step (vertices written back, normals, bounds) and the physics
// step that rebuilds the hull. The hit alternates between two points so every iteration dents.
// FR_BENCH_ITERS sets the number of iterations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "physics/VehicleDamage.h"
#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/store/PrefStore.h"
#include "world/GlobalControl.h"

using namespace fr;

namespace {

struct DamagedCar {
    ScopedPrefs prefs;
    Engine e;
    GameObject* car = nullptr;
    VehicleDamage* dmg = nullptr;
    DamagedCar() {
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Off}));
        e.GetSystem<PhysicsWorld>();
        auto t = LoadTemplate("Hatchback");
        car = e.Instantiate(*t, Vec3{0, 50, 0}, Quat{});
        car->GetComponent<RigidBody>()->useGravity = false;
        e.Frame(0.02);
        dmg = car->GetComponent<VehicleDamage>();
    }
};

void BM_DamagePointWithHullRebuild(benchmark::State& state) {
    DamagedCar c;
    int i = 0;
    for (auto _ : state) {
        const Vec3 at = c.car->transform().TransformPoint({(i++ % 2) ? 0.5f : -0.5f, 0.4f, 1.9f});
        c.dmg->ApplyDamage(at, c.car->transform().TransformDirection({0, 0, -20}));
        c.e.GetSystem<PhysicsWorld>().SyncStructure(); // the hull is rebuilt here
        if (i % 50 == 0) {
            state.PauseTiming();
            c.dmg->Repair();
            c.e.GetSystem<PhysicsWorld>().SyncStructure();
            state.ResumeTiming();
        }
    }
    state.counters["vertices"] = double(c.dmg->meshVertices[0].verts.size());
    state.counters["hullVertices"] = double(c.dmg->colVertices[0].verts.size());
}
BENCHMARK(BM_DamagePointWithHullRebuild)
    ->Unit(benchmark::kMicrosecond)
    ->Apply([](benchmark::internal::Benchmark* b) {
        if (const char* n = std::getenv("FR_BENCH_ITERS")) b->Iterations(std::atoi(n));
    });

} // namespace

BENCHMARK_MAIN();
