#include "track/SpinDrift.h"

#include "platform/core/Transform.h"

namespace fr {

void SpinDrift::SpinAndDrift(Transform& t) const {
    t.Rotate(Vec3{RotationSpeedX, RotationSpeedY, RotationSpeedZ}, Space::Self);
    t.Translate(Vec3{TranslationSpeedX, TranslationSpeedY, TranslationSpeedZ}, Space::Self);
}

} // namespace fr
