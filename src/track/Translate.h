#pragma once
// Spins and drifts its object by fixed amounts every frame (balloons, flags, hovering signs). The
// amounts are per frame, not per second, and the prop holds still in slow motion or a pause.
#include "platform/core/Component.h"
#include "track/SpinDrift.h"

namespace fr {

class Translate : public Component, public SpinDrift {
  public:
    void Update() override;
};

} // namespace fr
