// The race scene headless: the player's vehicle on the autopilot, the chase car behind it, the
// level's track content, the heads-up display and the race rules every frame and step, at 50 frames
// a second with one physics step each, nothing drawn. Reports simulated seconds per wall-clock
// second on one core ("sim_s/s", goal at least 300) and the heap allocations made once running:
// inside the physics steps ("allocs/step", goal 0) and in a whole frame ("allocs/frame"), for each
// vehicle on each level. The race is given laps, fuel and health enough never to end while it is
// measured, so the cars go on crashing, denting and sliding. FR_BENCH_ITERS sets the number of
// iterations (a profile of a longer run); FR_ALLOC_STACKS=1 prints where each step allocates.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <cstdint>
#include <cstdlib>

#include "RaceRig.h"

using namespace fr;

namespace {

void BM_RaceHeadless(benchmark::State& state) {
    RaceRig r(int(state.range(0)), int(state.range(1)));
    // Past the countdown and the chase car's arrival: every buffer at its running size.
    if (!r.Start(500)) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const uint64_t dents = r.Dents();
    const int topUps = r.topUps;
    long marking = 0;
    RunFrames(state, r.e, RaceRig::kFrame, 50, [&] { // one simulated second an iteration
        r.KeepRacing();
        marking += r.Marking();
    });
    state.counters["laps"] = r.menu->lapsCount - 1;
    state.counters["chasers"] = r.menu->chaseCarNum;
    // What the measured part went through: hits that dented a body, wheel-seconds of tyre marks
    // laid, and health top-ups that kept the player racing.
    state.counters["dents"] = double(r.Dents() - dents);
    state.counters["mark_s"] = double(marking) * RaceRig::kFrame;
    state.counters["topUps"] = r.topUps - topUps;
}
BENCHMARK(BM_RaceHeadless)
    ->ArgNames({"vehicle", "level"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::getenv("FR_BENCH_ITERS") ? std::atoi(std::getenv("FR_BENCH_ITERS")) : 60);

} // namespace

BENCHMARK_MAIN();
