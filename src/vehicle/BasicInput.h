#pragma once
// Feeds the vehicle hub from named input axes and buttons (keyboard, game controller), as named in
// assets/settings/input.json. An empty name switches that input off and leaves the hub's value alone.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class VehicleParent;

class BasicInput : public Component {
  public:
    Handle<VehicleParent> vp; ///< the hub on this object, found at start

    // settings: input names
    std::string accelAxis = "Accelerate";       ///< throttle axis
    std::string brakeAxis = "Brake";            ///< brake axis
    std::string steerAxis = "Horizontal";       ///< steering axis
    std::string ebrakeAxis = "Handbrake";       ///< handbrake axis
    std::string boostButton = "Boost";          ///< boost while held
    std::string upshiftButton = "Shift Up";     ///< gear up on press; also read as the held gear-up axis
    std::string downshiftButton = "Shift Down"; ///< gear down on press; also read as the held gear-down axis
    std::string pitchAxis = "Pitch";            ///< air-control pitch axis
    std::string yawAxis = "Yaw";                ///< air-control yaw axis
    std::string rollAxis = "Roll";              ///< air-control roll axis

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
};

} // namespace fr
