#pragma once
// Turning and drifting by fixed amounts every frame, shared by the props that spin (Translate) and
// the cash pickup (translatee). The amounts are per frame, not per second.
#include <limits>

#include "platform/core/Math.h"

namespace fr {

class Transform;
template <typename Owner>
class FieldList;

struct SpinDrift {
    float RotationSpeedX = 0;    ///< degrees per frame about the object's own x axis
    float RotationSpeedY = 0;    ///< degrees per frame about its own y axis
    float RotationSpeedZ = 0;    ///< degrees per frame about its own z axis
    float TranslationSpeedX = 0; ///< m per frame along its own (already turned) x axis
    float TranslationSpeedY = 0; ///< m per frame along its own y axis
    float TranslationSpeedZ = 0; ///< m per frame along its own z axis

    /// Turns `t` by the rotation speeds as Euler angles about its own axes, then moves it by the
    /// translation speeds along them.
    void SpinAndDrift(Transform& t) const;

    /// Registers the six speeds as fields of the component `T` that has them.
    template <typename T>
    static void Fields(FieldList<T>& t) {
        t.Field("RotationSpeedX", &SpinDrift::RotationSpeedX);
        t.Field("RotationSpeedY", &SpinDrift::RotationSpeedY);
        t.Field("RotationSpeedZ", &SpinDrift::RotationSpeedZ);
        t.Field("TranslationSpeedX", &SpinDrift::TranslationSpeedX);
        t.Field("TranslationSpeedY", &SpinDrift::TranslationSpeedY);
        t.Field("TranslationSpeedZ", &SpinDrift::TranslationSpeedZ);
    }

  private:
    static constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
    // The turn of one frame, worked out again only when the speeds change (every frame otherwise).
    mutable Vec3 turnOf_{kUnset, kUnset, kUnset};
    mutable Quat turn_ = Quat::identity();
};

} // namespace fr
