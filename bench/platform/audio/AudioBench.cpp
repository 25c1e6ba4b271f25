// Cost of the sound side of a frame: keeping OpenAL's voices in step with the sources (null
// backend: no mixing) and mixing a 60 Hz frame on the loopback device; and making the engine loop.
#include <benchmark/benchmark.h>

#include "platform/audio/Audio.h"

using namespace fr;

namespace {

void Frames(benchmark::State& state, AudioBackend backend) {
    Engine e;
    e.AddSystem(
        std::make_unique<AudioSystem>(e, AudioSettings{.backend = backend, .captureLimitFrames = 4096}));
    AudioSystem& audio = *e.FindSystem<AudioSystem>();
    e.CreateObject("Ears")->AddComponent<AudioListener>();
    auto engineLoop = Synth::EngineTone({});
    for (int i = 0; i < state.range(0); ++i) {
        auto* s = e.CreateObject("Car")->AddComponent<AudioSource>();
        s->clip = engineLoop;
        s->loop = true;
        s->spatialBlend = i % 2 ? 1.0f : 0.0f;
        s->transform().SetLocalPosition({float(i), 0, 10});
        s->Play();
    }
    e.time.unscaledDeltaTime = 1.0f / 60;
    float pitch = 1;
    for (auto _ : state) {
        pitch = pitch > 2 ? 1 : pitch + 0.01f;
        for (auto* s : e.FindObjectsOfType<AudioSource>()) s->pitch = pitch;
        audio.EndFrame();
        benchmark::DoNotOptimize(audio.TakeCapture());
    }
    state.counters["voices"] = double(audio.voiceCount());
}

} // namespace

static void BM_AudioSyncNull(benchmark::State& state) { Frames(state, AudioBackend::Null); }
BENCHMARK(BM_AudioSyncNull)->Arg(8)->Arg(32);

static void BM_AudioMixLoopback(benchmark::State& state) { Frames(state, AudioBackend::Loopback); }
BENCHMARK(BM_AudioMixLoopback)->Arg(8)->Arg(32);

static void BM_SynthEngineLoop(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Synth::EngineTone({}));
}
BENCHMARK(BM_SynthEngineLoop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
