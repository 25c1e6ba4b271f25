#pragma once
// The cash pickup: spins and drifts like Translate, but after every frame and whatever the time
// scale (it keeps turning while a race is paused), and pays out when the player's nose enters its
// trigger. Sits on the pickup's root, next to the trigger collider and the "CashPickUp" tag.
#include "platform/core/Component.h"

namespace fr {

class translatee : public Component {
  public:
    float RotationSpeedX = 0;    ///< degrees per frame about the object's own x axis
    float RotationSpeedY = 0;    ///< degrees per frame about its own y axis
    float RotationSpeedZ = 0;    ///< degrees per frame about its own z axis
    float TranslationSpeedX = 0; ///< m per frame along its own (already turned) x axis
    float TranslationSpeedY = 0; ///< m per frame along its own y axis
    float TranslationSpeedZ = 0; ///< m per frame along its own z axis

    static constexpr int kCashValue = 500; ///< added to "TotalCash" per pickup

    void LateUpdate() override;
    void OnTriggerEnter(Collider& other) override;
};

} // namespace fr
