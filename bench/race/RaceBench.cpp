// The race scene headless: the player's vehicle on the autopilot, the chase car behind it, the
// level's track content, the heads-up display and the race rules every frame and step, at 50 frames
// a second with one physics step each, nothing drawn. Reports simulated seconds per wall-clock
// second on one core ("sim_s/s", goal at least 300) and the heap allocations made once running:
// inside the physics steps ("allocs/step", goal 0) and in a whole frame ("allocs/frame").
// The race is given laps and fuel enough never to end while it is measured. FR_BENCH_ITERS sets the
// number of iterations (a profile of a longer run).
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "race/VehicleMenu.h"

using namespace fr;

namespace {

constexpr double kFrame = 1.0 / 50;

struct Race {
    ScopedPrefs prefs;
    Engine e;
    VehicleMenu* menu = nullptr;
    Autopilot* pilot = nullptr;
    std::string error = "the race scene did not load";

    Race(int vehicle, int level) {
        prefs.Store().SetInt("VehicleIndex", vehicle);
        prefs.Store().SetInt("Level", level);
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Null}));
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        if (!e.LoadSceneNow("Scene1", &error)) return;
        e.Frame(kFrame); // the race controller spawns the player's vehicle
        GameObject* canvas = e.FindWithTag("Canvas");
        menu = canvas ? canvas->GetComponent<VehicleMenu>() : nullptr;
        GameObject* player = e.FindWithTag("Player");
        pilot = player ? player->GetComponent<Autopilot>() : nullptr;
        if (!menu || !pilot) return;
        pilot->SetEnabled(true);
        menu->totalLaps = 1 << 20;
        menu->timeLeft = menu->totalTime = 1e9f;
        // Past the countdown and the chase car's arrival: every buffer at its running size.
        for (int i = 0; i < 500; ++i) e.Frame(kFrame);
    }
};

void BM_RaceHeadless(benchmark::State& state) {
    Race r(int(state.range(0)), int(state.range(1)));
    if (!r.menu || !r.pilot) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    RunFrames(state, r.e, kFrame, 50); // one simulated second an iteration
    state.counters["laps"] = r.menu->lapsCount - 1;
    state.counters["chasers"] = r.menu->chaseCarNum;
}
BENCHMARK(BM_RaceHeadless)
    ->ArgNames({"vehicle", "level"})
    ->Args({0, 1})
    ->Args({4, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::getenv("FR_BENCH_ITERS") ? std::atoi(std::getenv("FR_BENCH_ITERS")) : 60);

} // namespace

BENCHMARK_MAIN();
