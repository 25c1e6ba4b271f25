/*
 * Press, release and disable update this button's finger count, then recompute the steer value
 * from all SteerButtons found and pass it to the parent MobileInput.
 */
#include "settings/SteerButton.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "vehicle/MobileInput.h"

namespace fr {

FR_COMPONENT(SteerButton, t) { t.Field("direction", &SteerButton::direction); }

void SteerButton::OnPointerDown(const PointerEventData&) {
    ++pointersDown;
    Steer();
}

void SteerButton::OnPointerUp(const PointerEventData&) {
    // A release arriving after OnDisable cleared the count must not take it below zero.
    if (pointersDown > 0) --pointersDown;
    Steer();
}

void SteerButton::OnDisable() {
    pointersDown = 0;
    Steer();
}

void SteerButton::Steer() {
    MobileInput* m = GetComponentInParent<MobileInput>();
    if (!m) return;
    // Both buttons held cancel out, as two keys do.
    float f = 0;
    for (SteerButton* b : engine().FindObjectsOfType<SteerButton>())
        if (b->pointersDown > 0) f += b->direction;
    m->SetSteer(f);
}

} // namespace fr
