// Per-frame cost of the level manager on the race track in the race scene (its test loop swapped
// for this track), with the race's vehicles, chase car and every sound source of the scene: the
// sound setting applied to every source, the player lookup and allowance refresh, and the five
// spawners' calls with their gates closed (as in most frames); apart, one pickup spawned (once a
// second at most in a race) and a whole race frame. Heap allocations are reported per frame.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "progress/PrefKeys.h"
#include "track/LevelManager.h"
#include "vehicle/VehicleParent.h"

using namespace fr;

namespace {

/// The race scene file with this track in place of its test loop (its sun and fog give way to the
/// track's).
std::string RaceSceneWithTrack() {
    std::ifstream in(AssetPath("scenes/Scene1.json"));
    Json doc = Json::parse(in, nullptr, false);
    Json kept = Json::array();
    for (Json& o : doc["objects"]) {
        if (o.value("id", "") == "sun" || o.value("id", "") == "render") continue;
        if (o.contains("template") && o["template"] == "Test Loop") o["template"] = "Race Track";
        kept.push_back(o);
    }
    doc["objects"] = kept;
    std::string p = "/tmp/fuelrush-bench-race-" + std::to_string(getpid()) + ".json";
    std::ofstream(p) << doc.dump();
    return p;
}

struct TrackScene {
    ScopedPrefs prefs;
    Engine e;
    LevelManager* lm = nullptr;
    size_t sources = 0;

    TrackScene() {
        prefs.Store().SetInt(kSound, 1);
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Off}));
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        const std::string scene = RaceSceneWithTrack();
        e.LoadSceneNow(scene);
        std::remove(scene.c_str());
        for (int i = 0; i < 500; ++i)
            e.Frame(0.02); // past the countdown: AI and chase cars out, pickups spawned
        lm = e.FindObjectOfType<LevelManager>();
        sources = e.GetSystem<AudioSystem>().sourceCount();
    }
};

void BM_LevelManagerFrame(benchmark::State& state) {
    TrackScene s;
    if (!s.lm) {
        state.SkipWithError("no level manager in the race scene");
        return;
    }
    LevelManager& lm = *s.lm;
    lm.cashPickupCounter = lm.totalCashPickups; // allowances used up: the gates close at once
    lm.feulPickupCounter = lm.totalFeulPickups;
    const long before = gAllocs.load();
    long frames = 0;
    for (auto _ : state) {
        lm.Update();
        lm.SpawnCashPickups();
        lm.SpawnFuelPickups();
        lm.SpawnGemPickups();
        lm.SpawnBoostPickups();
        lm.SpawnRepairPickups();
        ++frames;
    }
    state.counters["sources"] = double(s.sources);
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames ? frames : 1);
}
BENCHMARK(BM_LevelManagerFrame);

void BM_PickupSpawnAndClear(benchmark::State& state) {
    TrackScene s;
    if (!s.lm) {
        state.SkipWithError("no level manager in the race scene");
        return;
    }
    LevelManager& lm = *s.lm;
    for (auto _ : state) {
        lm.cashPickupCounter = 0;
        lm.SpawnCashPickups();
        state.PauseTiming();
        for (GameObject* o : s.e.FindGameObjectsWithTag("CashPickUp")) s.e.DestroyImmediate(o);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PickupSpawnAndClear);

// The whole race on this track, headless, one physics step a frame, the autopilot driving: reported as
// simulated seconds per wall-clock second.
void BM_RaceFrame(benchmark::State& state) {
    TrackScene s;
    GameObject* player = s.e.FindWithTag("Player");
    if (Autopilot* a = player ? player->GetComponent<Autopilot>() : nullptr) a->SetEnabled(true);
    for (auto _ : state) s.e.Frame(0.02);
    state.counters["simSeconds/s"] =
        benchmark::Counter(0.02 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceFrame)->Iterations(1500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
