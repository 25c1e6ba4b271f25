#pragma once
// The cash pickup: spins and drifts like Translate, but after every frame and whatever the time
// scale (it keeps turning while a race is paused), and pays out when the player's nose enters its
// trigger. Sits on the pickup's root, next to the trigger collider and the "CashPickUp" tag.
#include "platform/core/Component.h"
#include "track/SpinDrift.h"

namespace fr {

class translatee : public Component, public SpinDrift {
  public:
    static constexpr int kCashValue = 500; ///< added to "TotalCash" per pickup

    void LateUpdate() override;
    void OnTriggerEnter(Collider& other) override;
};

} // namespace fr
