#pragma once
// Blocks of a few sizes handed out again once freed, for small objects the game makes and drops
// while it runs (routine frames and their records): once the pool has held as many as were ever
// alive at once, starting another allocates nothing. A miss goes to the global operator new; blocks
// over the largest size go there always. One pool per thread. Sanitizer builds bypass it, so a
// freed frame is still caught when touched.
#include <cstddef>

namespace fr::pool {

void* Allocate(std::size_t size);
void Free(void* block, std::size_t size) noexcept;
/// Puts `count` blocks of every size up to `upTo` bytes in this thread's pool now (a game starts
/// with some, so its first routines allocate nothing either).
void Reserve(std::size_t upTo, int count);
/// False in sanitizer builds, where every block comes from operator new and goes back at once.
bool Enabled();

/// Gives a class its objects from the pool.
struct Pooled {
    static void* operator new(std::size_t size) { return Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { Free(block, size); }
};

} // namespace fr::pool
