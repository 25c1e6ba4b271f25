#pragma once
// Components of one kind that are enabled on active objects, kept in scene order (the order
// Engine::FindObjectsOfType gives: object creation, then the object's own component order), so a
// system walks its components each frame without scanning the scene. Components join in OnEnable
// and leave in OnDisable; joining and leaving cost a binary search and a vector shift.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/core/Component.h"

namespace fr {

template <typename T>
class ComponentList {
  public:
    void Join(T& c) {
        auto at = std::lower_bound(items_.begin(), items_.end(), &c, Before);
        if (at == items_.end() || *at != &c) items_.insert(at, &c);
    }
    void Leave(T& c) {
        auto at = std::lower_bound(items_.begin(), items_.end(), &c, Before);
        if (at != items_.end() && *at == &c) items_.erase(at);
    }
    void Clear() { items_.clear(); }
    bool contains(const T& c) const {
        return std::binary_search(items_.begin(), items_.end(), const_cast<T*>(&c), Before);
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

  private:
    static bool Before(const T* a, const T* b) {
        const uint64_t oa = a->gameObject().sceneOrder(), ob = b->gameObject().sceneOrder();
        return oa != ob ? oa < ob : a->creationOrder() < b->creationOrder();
    }
    std::vector<T*> items_;
};

} // namespace fr
