/*
 * Turns the pickup in LateUpdate unless kIsPaused is set, and on a matching trigger contact adds
 * kCashValue to the saved kTotalCash, then destroys the object.
 */
#include "track/translatee.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

FR_COMPONENT(translatee, t) { SpinDrift::Fields(t); }

void translatee::LateUpdate() {
    if (Prefs().GetInt(kIsPaused, 0) != 0) return;
    SpinAndDrift(transform());
}

void translatee::OnTriggerEnter(Collider& other) {
    // Both tags must match, so other colliders touching the trigger pay nothing.
    if (!other.gameObject().CompareTag("FrontCollide") || !gameObject().CompareTag("CashPickUp")) return;
    Log("parent: ", other.gameObject().name);
    PrefStore& p = Prefs();
    p.SetInt(kTotalCash, p.GetInt(kTotalCash, 0) + kCashValue);
    Log("c:", p.GetInt(kTotalCash, 0));
    engine().Destroy(&gameObject());
}

} // namespace fr
