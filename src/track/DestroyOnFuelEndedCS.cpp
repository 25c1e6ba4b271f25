/*
 * Destroys its own object once the stored failure reason equals kFuelEnded; with nothing stored,
 * kNoReason is compared instead.
 */
#include "track/DestroyOnFuelEndedCS.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

FR_COMPONENT(DestroyOnFuelEndedCS, t) {}

void DestroyOnFuelEndedCS::Update() {
    if (Prefs().GetString(kLevelFailedReason, kNoReason) == kFuelEnded) engine().Destroy(&gameObject());
}

} // namespace fr
