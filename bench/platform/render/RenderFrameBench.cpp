// Drawing costs: our CPU time per frame for 500 objects (gathering, culling, sorting, batching),
// the draw calls that makes, and the offscreen frame rate on Mesa's software renderer.
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderSystem.h"

namespace fr {
namespace {

/// 500 objects on a grid: 5 meshes x 4 opaque materials and a few transparent panes (1 in 25), a
/// light, fog, a particle system and a camera.
void BuildScene(Engine& e, int count = 500) {
    GameObject* cam = e.CreateObject("Camera");
    cam->transform().SetPosition({0, 12, -30});
    cam->transform().SetEulerAngles({20, 0, 0});
    cam->AddComponent<Camera>();
    e.CreateObject("Sun")->AddComponent<Light>()->transform().SetEulerAngles({50, -30, 0});
    auto* rs = e.CreateObject("Settings")->AddComponent<RenderSettings>();
    rs->fog = true;
    const char* meshes[] = {"cube", "sphere", "cylinder", "quad", "cube"};
    std::vector<MaterialPtr> mats;
    for (int i = 0; i < 5; ++i) {
        auto m = std::make_shared<Material>();
        m->color = {0.3f + 0.2f * float(i), 0.5f, 0.8f - 0.2f * float(i), i == 4 ? 0.5f : 1.0f};
        m->transparent = i == 4;
        if (i == 1) m->mainTexture = Texture::Find("checker");
        mats.push_back(m);
    }
    for (int i = 0; i < count; ++i) {
        GameObject* o = e.CreateObject("Object");
        o->transform().SetPosition({float(i % 25) * 2.0f - 25.0f, 0, float(i / 25) * 2.0f});
        o->transform().SetEulerAngles({0, float(i * 17 % 360), 0});
        o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Find(meshes[i % 5]);
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(mats[i % 25 == 0 ? 4 : size_t(i / 5 % 4)]);
    }
    auto* ps = e.CreateObject("Smoke")->AddComponent<ParticleSystem>();
    ps->emissionRate = 100;
}

void Report(benchmark::State& state, const RenderStats& s) {
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["objects"] = s.objects;
    state.counters["triangles"] = s.triangles;
}

/// Our own CPU time: gather, cull, sort and batch 500 renderers, no GL.
void BM_Prepare500Objects(benchmark::State& state) {
    Engine e;
    BuildScene(e);
    auto& r = e.GetSystem<RenderSystem>();
    e.Frame(1.0 / 60.0);
    for (auto _ : state) r.PrepareFrame();
    Report(state, r.stats());
}
BENCHMARK(BM_Prepare500Objects)->Unit(benchmark::kMicrosecond);

/// The same while objects move every frame (world matrices rebuilt).
void BM_Prepare500MovingObjects(benchmark::State& state) {
    Engine e;
    BuildScene(e);
    auto& r = e.GetSystem<RenderSystem>();
    std::vector<GameObject*> objs;
    for (GameObject* o : e.objects())
        if (o->name == "Object") objs.push_back(o);
    float t = 0;
    for (auto _ : state) {
        t += 0.016f;
        for (GameObject* o : objs) o->transform().SetEulerAngles({0, t * 30, 0});
        r.PrepareFrame();
    }
    Report(state, r.stats());
}
BENCHMARK(BM_Prepare500MovingObjects)->Unit(benchmark::kMicrosecond);

/// A full interface's worth of 2D quads queued and batched (no GL).
void BM_Queue2000Quads(benchmark::State& state) {
    Engine e;
    auto& r = e.GetSystem<RenderSystem>();
    auto tex = Texture::Find("white");
    std::vector<Quad2D> quads(2000);
    for (size_t i = 0; i < quads.size(); ++i) {
        quads[i].rect = {float(i % 50) * 20, float(i / 50) * 15, 18, 12};
        quads[i].texture = (i % 7 == 0) ? nullptr : tex.get();
    }
    for (auto _ : state) {
        r.DrawQuads2D(quads);
        r.EndFrame();
    }
    state.counters["drawCalls"] = r.stats().drawCalls;
}
BENCHMARK(BM_Queue2000Quads)->Unit(benchmark::kMicrosecond);

/// Whole frames drawn offscreen at 1280x720 on Mesa's software renderer (wall time; reported
/// as frames per second).
void BM_OffscreenFrame1280x720(benchmark::State& state) {
    Engine e;
    BuildScene(e);
    auto& r = e.GetSystem<RenderSystem>();
    WindowDef def;
    def.width = 1280, def.height = 720, def.offscreen = true;
    if (!r.Open(def)) {
        state.SkipWithError("no offscreen GLES 3 context");
        return;
    }
    e.Frame(1.0 / 60.0);
    for (auto _ : state) e.Frame(1.0 / 60.0);
    Report(state, r.stats());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffscreenFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
} // namespace fr

BENCHMARK_MAIN();
