#pragma once
// Counts heap allocations in a benchmark binary. Include it in the binary's one source file:
// it replaces the global allocator. Read gAllocs before and after the work measured.
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocs{0};
}

// Counting replacement of the global allocator; the pair matches, whatever the inliner thinks.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
