/*
 * Applies the SpinDrift step in each Update, but only while timeScale is exactly 1 and kIsPaused
 * reads 0.
 */
#include "track/Translate.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

FR_COMPONENT(Translate, t) { SpinDrift::Fields(t); }

void Translate::Update() {
    if (engine().time.timeScale != 1 || Prefs().GetInt(kIsPaused, 0) != 0) return;
    SpinAndDrift(transform());
}

} // namespace fr
