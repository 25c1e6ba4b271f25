// The proving ground headless: the player's vehicle on the autopilot and the three AI vehicles,
// stepped at 50 frames a second with one physics step each, nothing drawn. Reports simulated seconds
// per wall-clock second on one core ("sim_s/s", goal at least 300) and the heap allocations made
// once running: inside the physics steps ("allocs/step": components and simulation, goal 0) and in
// a whole frame ("allocs/frame": drawing's scene gathering and the interface's layout included).
// Bullet's own aligned allocator goes to malloc and is not counted.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <cstdlib>
#include <memory>

#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"

using namespace fr;

namespace {

constexpr double kFrame = 1.0 / 50;

struct Ground {
    ScopedPrefs prefs;
    Engine e;
    Autopilot* pilot = nullptr;

    explicit Ground(int vehicle) {
        prefs.Store().SetInt("VehicleIndex", vehicle);
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Null}));
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        if (!e.LoadSceneNow("ProvingGround")) return;
        if (GameObject* p = e.FindWithTag("Player")) pilot = p->GetComponent<Autopilot>();
        if (pilot) pilot->SetEnabled(true);
        // Past the start: every component started, every buffer at its running size.
        for (int i = 0; i < 250; ++i) e.Frame(kFrame);
    }
};

void BM_ProvingGroundHeadless(benchmark::State& state) {
    Ground g(int(state.range(0)));
    if (!g.pilot) {
        state.SkipWithError("the proving ground did not load");
        return;
    }
    RunFrames(state, g.e, kFrame, 50); // one simulated second an iteration
    state.counters["laps"] = g.pilot->laps;
}
BENCHMARK(BM_ProvingGroundHeadless)
    ->Arg(0)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::getenv("FR_BENCH_ITERS") ? std::atoi(std::getenv("FR_BENCH_ITERS")) : 60);

} // namespace

BENCHMARK_MAIN();
