#pragma once
// Spins and drifts its object by fixed amounts every frame (balloons, flags, hovering signs). The
// amounts are per frame, not per second, and the prop holds still in slow motion or a pause.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace fr {

class Translate : public Component {
  public:
    float RotationSpeedX = 0;    ///< degrees per frame about the object's own x axis
    float RotationSpeedY = 0;    ///< degrees per frame about its own y axis
    float RotationSpeedZ = 0;    ///< degrees per frame about its own z axis
    float TranslationSpeedX = 0; ///< m per frame along its own (already turned) x axis
    float TranslationSpeedY = 0; ///< m per frame along its own y axis
    float TranslationSpeedZ = 0; ///< m per frame along its own z axis

    /// Turns `t` by `degrees` as Euler angles about its own axes, then moves it by `metres` in them.
    static void SpinAndDrift(Transform& t, Vec3 degrees, Vec3 metres);

    void Update() override;
};

} // namespace fr
