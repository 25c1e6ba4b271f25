/*
 * Turns a transform, then shifts it along its turned axes, caching the turn between calls.
 */
#include "track/SpinDrift.h"

#include <cstring>

#include "platform/core/Transform.h"

namespace fr {

void SpinDrift::SpinAndDrift(Transform& t) const {
    const Vec3 speeds{RotationSpeedX, RotationSpeedY, RotationSpeedZ};
    // The NaN start value matches no ordinary speeds, so the first call computes the turn.
    if (std::memcmp(&speeds, &turnOf_, sizeof speeds) != 0) {
        turnOf_ = speeds;
        turn_ = Euler(speeds);
    }
    t.SetLocalRotation(t.localRotation() * turn_); // as Rotate(speeds, Space::Self) turns it
    t.Translate(Vec3{TranslationSpeedX, TranslationSpeedY, TranslationSpeedZ}, Space::Self);
}

} // namespace fr
