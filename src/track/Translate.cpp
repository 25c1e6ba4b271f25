#include "track/Translate.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

FR_COMPONENT(Translate, t) {
    t.Field("RotationSpeedX", &Translate::RotationSpeedX);
    t.Field("RotationSpeedY", &Translate::RotationSpeedY);
    t.Field("RotationSpeedZ", &Translate::RotationSpeedZ);
    t.Field("TranslationSpeedX", &Translate::TranslationSpeedX);
    t.Field("TranslationSpeedY", &Translate::TranslationSpeedY);
    t.Field("TranslationSpeedZ", &Translate::TranslationSpeedZ);
}

void Translate::SpinAndDrift(Transform& t, Vec3 degrees, Vec3 metres) {
    t.Rotate(degrees, Space::Self);
    t.Translate(metres, Space::Self);
}

void Translate::Update() {
    if (engine().time.timeScale != 1 || Prefs().GetInt(kIsPaused, 0) != 0) return;
    SpinAndDrift(transform(), {RotationSpeedX, RotationSpeedY, RotationSpeedZ},
                 {TranslationSpeedX, TranslationSpeedY, TranslationSpeedZ});
}

} // namespace fr
