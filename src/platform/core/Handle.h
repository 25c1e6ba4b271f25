#pragma once
// Checked references. Every GameObject and Component owns a slot in one registry; a handle keeps the
// slot and its generation, so it reads empty once the target is destroyed and the slot reused.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/core/Assert.h"

namespace fr {

class Registry {
  public:
    struct Slot {
        void* ptr = nullptr;
        uint32_t gen = 1;
    };
    static uint32_t Acquire(void* p);
    static void Release(uint32_t slot); ///< bumps the generation: every handle to it reads empty
    /// Null for a slot that was never handed out, so an id read from anywhere is safe to look up.
    static void* Get(uint32_t slot, uint32_t gen) {
        if (slot >= slots_.size()) return nullptr;
        const Slot& s = slots_[slot];
        return s.gen == gen ? s.ptr : nullptr;
    }
    static uint32_t Gen(uint32_t slot) { return slots_[slot].gen; }
    static size_t LiveCount() { return slots_.size() - free_.size() - 1; }

  private:
    static std::vector<Slot> slots_; // slot 0 is the null slot
    static std::vector<uint32_t> free_;
};

/// Base of everything a handle can point at.
class Tracked {
  public:
    Tracked() : slot_(Registry::Acquire(this)), gen_(Registry::Gen(slot_)) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked() { Registry::Release(slot_); }
    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return gen_; }
    /// A process-wide id, unique for the lifetime of the process (slot + generation).
    uint64_t instanceId() const { return (uint64_t(gen_) << 32) | slot_; }

  private:
    uint32_t slot_;
    uint32_t gen_;
};

template <typename T>
class Handle {
  public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* p) {
        if (p) {
            slot_ = p->slot();
            gen_ = p->generation();
            ptr_ = p;
        }
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& o) : Handle(static_cast<T*>(o.get())) {}

    /// The target, or null when it was never set or has been destroyed.
    T* get() const { return (ptr_ && Registry::Get(slot_, gen_)) ? ptr_ : nullptr; }
    /// Use only a handle known to be live (checked with get() or bool first).
    T* operator->() const {
        T* p = get();
        FR_ASSERT(p != nullptr, "a handle used after its target was destroyed");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { *this = Handle(); }

  private:
    uint32_t slot_ = 0;
    uint32_t gen_ = 0;
    T* ptr_ = nullptr;
};

} // namespace fr
