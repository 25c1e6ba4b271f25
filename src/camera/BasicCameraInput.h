#pragma once
// Feeds the chase camera's look input from two named input axes every physics step.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class CameraControl;

class BasicCameraInput : public Component {
  public:
    Handle<CameraControl> cam; ///< the chase camera on this object, found at start
    std::string xInputAxis;    ///< setting: sideways look axis (e.g. "Look X"); empty switches the input off
    std::string yInputAxis; ///< setting: forward/back look axis (e.g. "Look Y"); empty switches the input off

    void Start() override;
    void FixedUpdate() override;
};

} // namespace fr
