#pragma once
// Hover engine: turns the throttle (and boost) into each hover unit's target speed, thrust and
// float switch every physics step. The time of forceCurve's last key is the vehicle's top speed.
#include <vector>

#include "vehicle/Motor.h"

namespace fr {

class HoverWheel;

class HoverMotor : public Motor {
  public:
    AnimationCurve forceCurve =
        AnimationCurve::EaseInOut(0, 1, 50, 0); ///< setting: thrust factor by forward m/s
    std::vector<Handle<HoverWheel>> wheels;     ///< setting: the units driven

    /// Time of forceCurve's last key (m/s); 0 for an empty curve.
    float TopSpeed() const;

    void Start() override;
    /// Boost (base), then the units' targets.
    void FixedUpdate() override;
    /// Revs indicator from input and speed, then the base frame work.
    void Update() override;
};

} // namespace fr
