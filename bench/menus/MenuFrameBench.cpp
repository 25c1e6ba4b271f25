// One frame of each menu screen without drawing: the interface laid out and its draw list built,
// every component's frame (the scene-wide audio-source search of the sound setting, the level
// panel's nearest-button search, the garage's labels and turntable, the showroom camera) and the
// 3D scene gathered and culled as the renderer would. Heap allocations per frame are reported as
// "allocs/frame".
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <string>

#include "ads/AdmobBanner.h"
#include "ads/Interstitial.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "progress/PrefKeys.h"

using namespace fr;

namespace {

void BM_MenuFrame(benchmark::State& state, const char* scene) {
    ScopedPrefs prefs;
    prefs.Store().SetInt(kSound, 1);
    Interstitial::created = false;
    AdmobBanner::created = false;
    ScriptedAds::Install(ScriptedAdMode::Never);
    Engine e;
    RenderSystem& render = e.GetSystem<RenderSystem>();
    UiSystem& ui = e.GetSystem<UiSystem>();
    if (!e.LoadSceneNow(scene)) {
        state.SkipWithError("scene did not load");
        return;
    }
    for (int i = 0; i < 30; ++i) e.Frame(1.0 / 60); // started, panels settled
    long frames = 0;
    const long allocsBefore = gAllocs.load();
    for (auto _ : state) {
        e.Frame(1.0 / 60);
        ui.BuildDrawList();
        render.PrepareFrame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - allocsBefore) / double(frames);
    state.counters["objects"] = double(e.objects().size());
}

BENCHMARK_CAPTURE(BM_MenuFrame, MainMenu, "MainMenu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MenuFrame, Garage, "VehicleSelection")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MenuFrame, LevelSelector, "LevelSelection")->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
