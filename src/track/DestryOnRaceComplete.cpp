/*
 * Destroys its own object when an update reads the stored race-completed flag as 1; a missing flag
 * reads as 0.
 */
#include "track/DestryOnRaceComplete.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

FR_COMPONENT(DestryOnRaceComplete, t) {}

void DestryOnRaceComplete::Update() {
    if (Prefs().GetInt(kRaceCompleted, 0) == 1) engine().Destroy(&gameObject());
}

} // namespace fr
