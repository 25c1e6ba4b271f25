#include "track/translatee.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"
#include "track/Translate.h"

namespace fr {

FR_COMPONENT(translatee, t) {
    t.Field("RotationSpeedX", &translatee::RotationSpeedX);
    t.Field("RotationSpeedY", &translatee::RotationSpeedY);
    t.Field("RotationSpeedZ", &translatee::RotationSpeedZ);
    t.Field("TranslationSpeedX", &translatee::TranslationSpeedX);
    t.Field("TranslationSpeedY", &translatee::TranslationSpeedY);
    t.Field("TranslationSpeedZ", &translatee::TranslationSpeedZ);
}

void translatee::LateUpdate() {
    if (Prefs().GetInt(kIsPaused, 0) != 0) return;
    Translate::SpinAndDrift(transform(), {RotationSpeedX, RotationSpeedY, RotationSpeedZ},
                            {TranslationSpeedX, TranslationSpeedY, TranslationSpeedZ});
}

void translatee::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("FrontCollide") || !gameObject().CompareTag("CashPickUp")) return;
    Log("parent: ", other.gameObject().name);
    PrefStore& p = Prefs();
    p.SetInt(kTotalCash, p.GetInt(kTotalCash, 0) + kCashValue);
    Log("c:", p.GetInt(kTotalCash, 0));
    engine().Destroy(&gameObject());
}

} // namespace fr
