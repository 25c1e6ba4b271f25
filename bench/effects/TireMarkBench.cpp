// Four wheels laying tyre marks: the marks' frame work (edges, collapsing tails, mesh writes, strip
// ends and starts from the pool) with the wheels held in a slide on asphalt. Reports heap
// allocations a frame once the pool is warm.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <memory>
#include <vector>

#include "effects/TireMarkCreate.h"
#include "physics/GroundSurfaceMaster.h"
#include "physics/Wheel.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"

using namespace fr;

namespace {

// A car with four wheels whose contact state is written by hand. Drive sets the pose and the slip,
// then the engine's frame lets each TireMarkCreate read them, so Drive has to come before every
// Frame. The engine is declared after the preferences and is therefore destroyed before them.
struct SlidingCar {
    ScopedPrefs prefs;
    Engine e;
    GameObject* car = nullptr;
    Collider* ground = nullptr;
    std::vector<Wheel*> wheels;

    SlidingCar() {
        // The scene has no GlobalControl or GroundSurfaceMaster object to fill these statics, so
        // they are set here before any wheel exists.
        GlobalControl::tireMarkLengthStatic = 100;
        GlobalControl::tireMarkGapStatic = 0.1f;
        GlobalControl::tireMarkHeightStatic = 0.02f;
        GlobalControl::tireFadeTimeStatic = 2;
        GroundSurfaceMaster::surfaceTypesStatic = {GroundSurface{}};
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Off}));
        ground = e.CreateObject("Ground")->AddComponent<BoxCollider>();
        car = e.CreateObject("Car");
        car->AddComponent<VehicleParent>()->SetEnabled(false);
        auto mat = std::make_shared<Material>();
        for (int i = 0; i < 4; ++i) {
            GameObject* wo = e.CreateObject("Wheel", &car->transform());
            // Odd wheels sit at x = 0.8 and the first two at z = 1.3: wheel 1 is at (0.8, 0, 1.3),
            // wheel 2 at (-0.8, 0, -1.3).
            wo->transform().SetLocalPosition({i % 2 ? 0.8f : -0.8f, 0, i < 2 ? 1.3f : -1.3f});
            Wheel* w = wo->AddComponent<Wheel>();
            // A disabled wheel does no physics work of its own, so the contact and slip written by
            // Drive are still there when the marks read them.
            w->SetEnabled(false);
            w->tireWidth = 0.2f;
            wo->AddComponent<TireMarkCreate>()->tireMarkMaterials = {mat};
            wheels.push_back(w);
        }
    }
    void Drive(int frame) {
        // At 60 frames a second, 0.3 a frame is 18 units a second, and each frame covers three
        // times the 0.1 mark gap set above. The car moves first because the contact points below
        // are taken from the wheels' new world positions.
        car->transform().SetPosition({0, 0, float(frame) * 0.3f});
        for (Wheel* w : wheels) {
            w->grounded = w->connected = true;
            w->sidewaysSlip = 2;
            w->contactPoint.col = ground;
            w->contactPoint.point = w->transform().position();
            w->contactPoint.normal = Vec3::up();
        }
    }
};

void BM_FourWheelsLayingMarks(benchmark::State& state) {
    SlidingCar car;
    int i = 0;
    // 3000 frames are 50 simulated seconds, 25 times the fade time of 2, so strips have been ended
    // and reused before counting starts. The index runs on into the measured loop: starting again
    // from 0 would throw the car back 900 units in one frame.
    for (int k = 0; k < 3000; ++k) {
        car.Drive(i++);
        car.e.Frame(1.0 / 60);
    }
    const long before = gAllocs.load();
    long frames = 0;
    for (auto _ : state) {
        car.Drive(i++);
        car.e.Frame(1.0 / 60);
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames ? frames : 1);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_FourWheelsLayingMarks)->Unit(benchmark::kMicrosecond);

// The same frame without the mark creators, to read the marks' own share off the difference.
void BM_FourWheelsFrameWithoutMarks(benchmark::State& state) {
    SlidingCar car;
    // The creators are switched off rather than left out, so both benchmarks have the same objects
    // and the same Drive work, and the difference is what the enabled creators cost.
    for (Wheel* w : car.wheels) w->GetComponent<TireMarkCreate>()->SetEnabled(false);
    int i = 0;
    for (auto _ : state) {
        car.Drive(i++);
        car.e.Frame(1.0 / 60);
    }
}
BENCHMARK(BM_FourWheelsFrameWithoutMarks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
