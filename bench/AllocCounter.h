#pragma once
// Counts heap allocations in a benchmark binary. Include it in the binary's one source file:
// it replaces the global allocator. Read gAllocs (every allocation) or gStepAllocs (those made
// inside a physics step) before and after the work measured. Bullet's aligned allocator goes to
// malloc and is not counted.
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

#include "platform/core/Engine.h"

namespace {
std::atomic<long> gAllocs{0};
std::atomic<long> gStepAllocs{0};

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
    long steps = 0;
    for (auto _ : state) {
        car.Drive(i++);
        car.e.Frame(0.02);
        ++steps;
    }
    state.counters["allocs/step"] = double(gAllocs.load() - before) / double(steps ? steps : 1);
    state.SetItemsProcessed(steps);
}
} // namespace

// Counting replacement of the global allocator; the pairs match, whatever the inliner thinks.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (fr::Engine::HasCurrent() && fr::Engine::Current().time.inFixedStep)
        gStepAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
