/*
 * Keeps freed blocks in per-thread linked lists, one per 64-byte step of size, and pops them again
 * for later requests. The size alone picks the list, so Free must be given a size from the same
 * step as Allocate was. A block freed on another thread joins that thread's list.
 */
#include "platform/core/BlockPool.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/core/Sanitizer.h"

namespace fr::pool {

namespace {

constexpr bool kBypass = kAddressSanitizer;

constexpr std::size_t kGrain = 64;     // bytes between sizes
constexpr std::size_t kLargest = 4096; // bytes; larger blocks are not kept
constexpr std::size_t kClasses = kLargest / kGrain;

struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    std::array<FreeBlock*, kClasses> heads{};
    ~Lists() {
        for (FreeBlock*& head : heads)
            while (head) {
                FreeBlock* b = head;
                head = b->next;
                ::operator delete(b);
            }
    }
};

thread_local Lists tLists;

// Rounds up and counts from 0: 1 to 64 bytes give 0, 65 gives 1, 4096 gives 63. Size 0 would wrap
// around, so Allocate and Free raise it to 1 first.
std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }

} // namespace

void* Allocate(std::size_t size) {
    if (size == 0) size = 1;
    if (kBypass || size > kLargest) return ::operator new(size);
    const std::size_t c = ClassOf(size);
    if (FreeBlock* b = tLists.heads[c]) {
        tLists.heads[c] = b->next;
        return b;
    }
    // Takes the whole step, 128 bytes for a request of 65, so the block later fits any size in its
    // list.
    return ::operator new((c + 1) * kGrain);
}

void Free(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == 0) size = 1;
    if (kBypass || size > kLargest) {
        ::operator delete(block);
        return;
    }
    auto* b = static_cast<FreeBlock*>(block);
    const std::size_t c = ClassOf(size);
    b->next = tLists.heads[c];
    tLists.heads[c] = b;
}

bool Enabled() { return !kBypass; }

void Reserve(std::size_t upTo, int count) {
    if (kBypass) return;
    for (std::size_t c = 0; c <= ClassOf(std::min(upTo, kLargest)); ++c) {
        int have = 0;
        for (FreeBlock* b = tLists.heads[c]; b; b = b->next) ++have;
        for (; have < count; ++have) Free(::operator new((c + 1) * kGrain), (c + 1) * kGrain);
    }
}

} // namespace fr::pool
