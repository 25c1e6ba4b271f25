#pragma once
// Small helpers every vehicle component uses: finding the vehicle above a part, and the
// largest-magnitude value of a few slips or inputs.
#include <cmath>
#include <initializer_list>
#include <span>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace fr {

struct F {
    /// The T on the highest ancestor of `t` that carries one, not counting `t` itself; null if none.
    template <typename T>
    static T* GetTopmostParentComponent(const Transform& t) {
        T* found = nullptr;
        for (const Transform* p = t.parent(); p; p = p->parent())
            if (T* c = p->gameObject().GetComponent<T>()) found = c;
        return found;
    }

    /// The element with the greatest magnitude, sign kept; the earlier one wins a tie; 0 when empty.
    static float MaxAbs(std::span<const float> nums) {
        float best = 0;
        float bestAbs = -1;
        for (float v : nums)
            if (std::fabs(v) > bestAbs) {
                best = v;
                bestAbs = std::fabs(v);
            }
        return best;
    }
    static float MaxAbs(std::initializer_list<float> nums) {
        return MaxAbs(std::span<const float>(nums.begin(), nums.size()));
    }
};

} // namespace fr
