// Six vehicles, in the race (the player on the autopilot, four AI cars and the chase car) and on
// the proving ground (the player and five AI cars). Drawn: our own CPU time for the render
// preparation alone (gathering, culling, sorting, batching) and for a whole frame as a drawn one
// costs us, GL excluded (the frame's update, physics and sound, then the scene's draw list and the
// interface's quads), with the heap allocations once running ("allocs/frame", goal 0). Headless:
// simulated seconds per wall-clock second on one core ("sim_s/s").
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"

using namespace fr;

namespace {

constexpr double kFrame = 1.0 / 60;

/// The proving ground with two more AI spawn points on the loop: six vehicles in all.
std::string SixVehicleScene() {
    std::ifstream in(AssetPath("scenes/ProvingGround.json"));
    nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    if (scene.is_discarded()) return {};
    auto& objects = scene["objects"];
    for (auto& o : objects)
        if (o.value("id", "") == "spawner") {
            auto& spawner = o["components"][0];
            spawner["aiSpawnPoints"].push_back({{"ref", "aiSpawn3"}});
            spawner["aiSpawnPoints"].push_back({{"ref", "aiSpawn4"}});
        }
    for (auto [id, fraction] : {std::pair{"aiSpawn3", 0.37}, std::pair{"aiSpawn4", 0.87}})
        objects.push_back({{"id", id},
                           {"name", id},
                           {"components",
                            {{{"type", "TrackPlacer"},
                              {"track", {{"ref", "track"}}},
                              {"lapFraction", fraction},
                              {"sideways", 0},
                              {"height", 0.6}}}}});
    std::string path = "/tmp/fr-bench-six-vehicles-" + std::to_string(getpid()) + ".json";
    std::ofstream(path) << scene.dump();
    return path;
}

enum Where { kRace, kProvingGround };

struct SixVehicles {
    ScopedPrefs prefs;
    Engine e;
    RenderSystem* render = nullptr;
    UiSystem* ui = nullptr;
    bool ready = false;

    explicit SixVehicles(Where where) {
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Null}));
        e.GetSystem<InputSystem>();
        ui = &e.GetSystem<UiSystem>();
        render = &e.GetSystem<RenderSystem>();
        const std::string path = where == kRace ? "Scene1" : SixVehicleScene();
        const bool loaded = !path.empty() && e.LoadSceneNow(path);
        if (where == kProvingGround) std::remove(path.c_str());
        if (!loaded) return;
        // The race spawns its vehicles as it starts; 10 s in, every one is running and the race's
        // delayed calls (some scheduled every step, 6 s ahead) have all their slots.
        GameObject* player = nullptr;
        for (int i = 0; i < 600; ++i) {
            DrawnFrame();
            if (!player && (player = e.FindWithTag("Player"))) {
                Autopilot* pilot = player->GetComponent<Autopilot>();
                if (!pilot) pilot = player->AddComponent<Autopilot>();
                pilot->SetEnabled(true);
            }
        }
        ready = player != nullptr;
    }

    /// One frame as a drawn one costs our side: the frame, the scene's and the interface's lists.
    void DrawnFrame() {
        e.Frame(kFrame);
        render->PrepareFrame();
        ui->BuildDrawList();
    }
};

void BM_PrepareSixVehicles(benchmark::State& state) {
    SixVehicles g(Where(state.range(0)));
    if (!g.ready) {
        state.SkipWithError("the scene did not load");
        return;
    }
    g.render->PrepareFrame();
    const long a0 = gAllocs.load();
    for (auto _ : state) g.render->PrepareFrame();
    state.counters["allocs/frame"] = double(gAllocs.load() - a0) / double(state.iterations());
    state.counters["objects"] = g.render->stats().objects;
    state.counters["drawCalls"] = g.render->stats().drawCalls;
}
BENCHMARK(BM_PrepareSixVehicles)
    ->ArgName("provingGround")
    ->Arg(kRace)
    ->Arg(kProvingGround)
    ->Unit(benchmark::kMicrosecond);

void BM_DrawnFrameSixVehicles(benchmark::State& state) {
    SixVehicles g(Where(state.range(0)));
    if (!g.ready) {
        state.SkipWithError("the scene did not load");
        return;
    }
    const long a0 = gAllocs.load();
    for (auto _ : state) g.DrawnFrame();
    state.counters["allocs/frame"] = double(gAllocs.load() - a0) / double(state.iterations());
}
BENCHMARK(BM_DrawnFrameSixVehicles)
    ->ArgName("provingGround")
    ->Arg(kRace)
    ->Arg(kProvingGround)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1500);

/// Headless, nothing drawn, 50 frames a second with one physics step each: simulated seconds per
/// wall-clock second on one core ("sim_s/s").
void BM_HeadlessSixVehicles(benchmark::State& state) {
    SixVehicles g(Where(state.range(0)));
    if (!g.ready) {
        state.SkipWithError("the scene did not load");
        return;
    }
    double sim = 0, wall = 0;
    for (auto _ : state) {
        const double t0 = g.e.time.time;
        auto w0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i) g.e.Frame(1.0 / 50);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        sim += g.e.time.time - t0;
    }
    state.counters["sim_s/s"] = sim / wall;
}
BENCHMARK(BM_HeadlessSixVehicles)
    ->ArgName("provingGround")
    ->Arg(kRace)
    ->Arg(kProvingGround)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

BENCHMARK_MAIN();
