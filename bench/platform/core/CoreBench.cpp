// Frame-loop costs: the per-component callback overhead and an empty frame.
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/core/SceneLoader.h"

using namespace fr;

namespace {

class Ticker : public Component {
  public:
    void Update() override { ++ticks; }
    void FixedUpdate() override { ++steps; }
    int ticks = 0;
    int steps = 0;
};

class Idle : public Component {}; // overrides nothing: skipped after its first call

// One frame (one physics step) over N components that each take Update and FixedUpdate:
// items/s counts component callbacks.
void BM_ComponentCallbacks(benchmark::State& state) {
    Engine e;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) e.CreateObject("T")->AddComponent<Ticker>();
    e.Frame(0.02);
    for (auto _ : state) e.Frame(0.02);
    state.SetItemsProcessed(state.iterations() * int64_t(n) * 2);
}
BENCHMARK(BM_ComponentCallbacks)->Arg(10000);

// The same count of components that override nothing.
void BM_IdleComponents(benchmark::State& state) {
    Engine e;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) e.CreateObject("I")->AddComponent<Idle>();
    e.Frame(0.02);
    for (auto _ : state) e.Frame(0.02);
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_IdleComponents)->Arg(10000);

// A frame with nothing in it, at 60 fps (alternately 0 and 1 physics steps).
void BM_EmptyHeadlessFrame(benchmark::State& state) {
    Engine e;
    for (auto _ : state) e.Frame(1.0 / 60);
}
BENCHMARK(BM_EmptyHeadlessFrame);

// Reading a world position of a child whose parent moves every time (the lazy rebuild).
void BM_DirtyChildPosition(benchmark::State& state) {
    Engine e;
    GameObject* p = e.CreateObject("P");
    GameObject* c = e.CreateObject("C", &p->transform());
    c->transform().SetLocalPosition({0, 0, 1});
    float x = 0;
    for (auto _ : state) {
        x += 0.001f;
        p->transform().SetPosition({x, 0, 0});
        benchmark::DoNotOptimize(c->transform().position());
    }
}
BENCHMARK(BM_DirtyChildPosition);

// A scene file of N objects (flat, or each the child of the one before) built, committed and torn
// down: items/s counts objects and stays flat as N grows (each removal once searched the whole list).
void BM_LoadAndTearDownScene(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool chain = state.range(1) != 0;
    Json objects = Json::array();
    auto id = [](int i) {
        std::string s(1, 'o'); // (GCC 12 warns falsely on "o" + to_string)
        s += std::to_string(i);
        return s;
    };
    for (int i = 0; i < n; ++i) {
        Json o{{"id", id(i)}, {"name", "O"}, {"components", Json::array({{{"type", "Idle"}}})}};
        if (chain && i > 0) o["parent"] = id(i - 1);
        objects.push_back(std::move(o));
    }
    const Json doc{{"format", 1}, {"objects", objects}};
    for (auto _ : state) {
        Engine e;
        std::vector<GameObject*> staged;
        std::string error;
        if (!BuildObjects(e, doc, "bench.json", nullptr, staged, error)) state.SkipWithError(error.c_str());
        e.Commit(staged);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_LoadAndTearDownScene)
    ->ArgsProduct({{1000, 10000, 100000}, {0}})
    ->ArgsProduct({{1000, 10000, 100000}, {1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

FR_COMPONENT(Idle, t) { (void)t; }

BENCHMARK_MAIN();
