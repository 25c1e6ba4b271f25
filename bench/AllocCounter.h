#pragma once
// Counts heap allocations in a benchmark binary. Include it in the binary's one source file:
// it replaces the global allocator. Read gAllocs (every allocation) or gStepAllocs (those made
// inside a physics step) before and after the work measured. Bullet's aligned allocator goes to
// malloc and is not counted. FR_ALLOC_STACKS in the environment prints where the measured part
// allocates (see below).
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <execinfo.h>
#include <new>
#include <string_view>
#include <unistd.h>

#include "platform/core/Engine.h"

namespace {
std::atomic<long> gAllocs{0};
std::atomic<long> gStepAllocs{0};
bool gMeasuring = false;           ///< a benchmark's measured part has begun
thread_local bool gInHook = false; ///< inside the backtrace printer (which may allocate)

/// Runs `car` for 1000 warm-up frames of one physics step each, then once a benchmark iteration,
/// reporting heap allocations a step; `car` has an Engine `e` and a Drive(frameIndex).
template <typename Car>
void RunCountingAllocations(benchmark::State& state, Car& car) {
    int i = 0;
    for (int k = 0; k < 1000; ++k) {
        car.Drive(i++);
        car.e.Frame(0.02);
    }
    const long before = gAllocs.load();
    gMeasuring = true;
    long steps = 0;
    for (auto _ : state) {
        car.Drive(i++);
        car.e.Frame(0.02);
        ++steps;
    }
    gMeasuring = false;
    state.counters["allocs/step"] = double(gAllocs.load() - before) / double(steps ? steps : 1);
    state.SetItemsProcessed(steps);
}

struct NoWork {
    void operator()() const {}
};

/// Runs `frames` frames of `frame` s on `e` a benchmark iteration, reporting simulated seconds per
/// wall-clock second ("sim_s/s") and the heap allocations a frame ("allocs/frame") and inside the
/// physics steps ("allocs/step"). `between` runs before each frame (outside the steps).
template <typename Between = NoWork>
void RunFrames(benchmark::State& state, fr::Engine& e, double frame, int frames, Between between = {}) {
    double sim = 0, wall = 0;
    long allocs = 0, stepAllocs = 0;
    int64_t steps = 0;
    gMeasuring = true;
    for (auto _ : state) {
        const int64_t s0 = e.time.stepCount;
        const double t0 = e.time.time;
        const long a0 = gAllocs.load(), s0Allocs = gStepAllocs.load();
        auto w0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            between();
            e.Frame(frame);
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        allocs += gAllocs.load() - a0;
        stepAllocs += gStepAllocs.load() - s0Allocs;
        steps += e.time.stepCount - s0;
        sim += e.time.time - t0;
    }
    gMeasuring = false;
    state.counters["sim_s/s"] = sim / wall;
    state.counters["allocs/frame"] = double(allocs) / double(frames) / double(state.iterations());
    state.counters["allocs/step"] = steps ? double(stepAllocs) / double(steps) : 0;
}
} // namespace

// Counting replacement of the global allocator; the pairs match, whatever the inliner thinks.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// FR_ALLOC_STACKS=1: a backtrace of each allocation inside a measured physics step, on stderr, "--"
// after each (symbolise the "+0x..." offsets with addr2line -f -C -e BINARY); =all: of every
// allocation in the measured frames.
const int gStacks = [] {
    const char* v = std::getenv("FR_ALLOC_STACKS");
    return !v ? 0 : std::string_view(v) == "all" ? 2 : 1;
}();
void PrintStack() {
    gInHook = true;
    void* frames[40];
    backtrace_symbols_fd(frames, backtrace(frames, 40), 2);
    (void)!write(2, "--\n", 3);
    gInHook = false;
}
} // namespace

void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    const bool step = fr::Engine::HasCurrent() && fr::Engine::Current().time.inFixedStep;
    if (step) gStepAllocs.fetch_add(1, std::memory_order_relaxed);
    if (gStacks && gMeasuring && !gInHook && (step || gStacks == 2)) PrintStack();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
