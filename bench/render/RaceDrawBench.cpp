// The race scene as it is drawn: the player's vehicle on the autopilot, the chase car, the level's
// track content and the heads-up display, at each quality preset. Reports the view's draw calls,
// the shadow pass's calls, the triangles drawn and the pixels the view is drawn in, and times our
// own CPU work per frame (gathering, culling, sorting, batching the view and the shadow casters;
// no GL). BM_RaceFrameOffscreen draws whole frames on Mesa's software renderer, HUD included, and
// reports our part of each frame ("our_cpu_ms": the HUD's quads queued, the view and the casters
// gathered and batched) apart from the GL driver's.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "RaceRig.h"
#include "platform/render/RenderSystem.h"

using namespace fr;

namespace {

constexpr double kFrame = RaceRig::kFrame;

/// The race with the quality preset chosen, drawn offscreen or only gathered.
struct Race : RaceRig {
    RenderSystem* render = nullptr;
    bool ready = false;

    Race(QualityPreset preset, bool draw) : RaceRig(0, 1) {
        render = &e.GetSystem<RenderSystem>();
        render->SetQuality(RenderQuality::For(preset));
        if (draw) {
            WindowDef def;
            def.width = 1280, def.height = 720, def.offscreen = true;
            if (!render->Open(def)) {
                error = "no offscreen GLES 3 context";
                return;
            }
        }
        // Past the countdown and the chase car's arrival, out on the track.
        ready = Start(draw ? 250 : 500);
    }
};

void Report(benchmark::State& state, const RenderStats& s) {
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["calls2D"] = s.drawCalls2D;
    state.counters["shadowCalls"] = s.shadowDrawCalls;
    state.counters["triangles"] = s.triangles;
    state.counters["shadowTris"] = s.shadowTriangles;
    state.counters["objects"] = s.objects;
    state.counters["casters"] = s.shadowCasters;
    state.counters["pixels"] = double(s.targetWidth) * double(s.targetHeight);
    state.counters["msaa"] = s.msaaSamples;
}

/// Our own CPU time for one frame's drawing at a preset, with the race running between measured
/// frames so the view keeps changing: the HUD's overlays queue their quads, then the view and the
/// shadow casters are gathered, culled, sorted and batched and the 2D runs counted (no GL).
void BM_RaceDrawCpu(benchmark::State& state) {
    Race r(QualityPreset(state.range(0)), false);
    if (!r.ready) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        r.e.Frame(kFrame);
        state.ResumeTiming();
        r.render->EndFrame();
        benchmark::DoNotOptimize(r.render->stats());
    }
    Report(state, r.render->stats());
}
BENCHMARK(BM_RaceDrawCpu)
    ->Arg(int(QualityPreset::Low))
    ->Arg(int(QualityPreset::Medium))
    ->Arg(int(QualityPreset::High))
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

/// Whole frames of the race drawn offscreen at 1280x720 on Mesa's software renderer (wall time).
void BM_RaceFrameOffscreen(benchmark::State& state) {
    Race r(QualityPreset(state.range(0)), true);
    if (!r.ready) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    double cpu = 0, worst = 0;
    for (auto _ : state) {
        r.e.Frame(kFrame);
        cpu += r.render->stats().cpuMs;
        worst = std::max(worst, r.render->stats().cpuMs);
    }
    Report(state, r.render->stats());
    state.counters["our_cpu_ms"] = cpu / double(state.iterations());
    state.counters["our_cpu_ms_max"] = worst;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceFrameOffscreen)
    ->Arg(int(QualityPreset::Low))
    ->Arg(int(QualityPreset::High))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);

} // namespace

BENCHMARK_MAIN();
