// Cost of one frame of input: latching devices and smoothing every axis of the shipped settings,
// then the lookups a race frame makes.
#include <benchmark/benchmark.h>

#include "platform/core/Assets.h"
#include "platform/input/Input.h"

using namespace fr;

static void BM_InputFrame(benchmark::State& state) {
    Engine e;
    InputSystem& in = e.GetSystem<InputSystem>();
    in.LoadSettingsFile(AssetPath("settings/input.json"));
    e.time.unscaledDeltaTime = 1.0f / 60;
    bool down = false;
    for (auto _ : state) {
        in.SetKey(Key::RightArrow, down = !down);
        in.BeginFrame();
        float sum = 0;
        for (const char* axis :
             {"Horizontal", "Vertical", "Pitch", "Yaw", "Roll", "Shift Up", "Shift Down", "Mouse X"})
            sum += in.GetAxis(axis);
        bool b = in.GetButton("Boost") || in.GetButtonDown("Restart") || in.GetButtonDown("Change Preset");
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_InputFrame);

BENCHMARK_MAIN();
