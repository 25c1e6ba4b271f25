/*
 * Gives out registry slots, reusing the most recently released before growing the table.
 */
#include "platform/core/Handle.h"

namespace fr {

std::vector<Registry::Slot> Registry::slots_(1);
std::vector<uint32_t> Registry::free_;

uint32_t Registry::Acquire(void* p) {
    if (!free_.empty()) {
        uint32_t s = free_.back();
        free_.pop_back();
        // The generation stays as Release left it, so handles to the previous owner keep failing.
        slots_[s].ptr = p;
        return s;
    }
    slots_.push_back(Slot{p, 1});
    return uint32_t(slots_.size() - 1);
}

void Registry::Release(uint32_t slot) {
    Slot& s = slots_[slot];
    s.ptr = nullptr;
    ++s.gen;
    if (s.gen == 0) s.gen = 1; // generation 0 is never handed out
    free_.push_back(slot);
}

} // namespace fr
