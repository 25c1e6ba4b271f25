#pragma once
// While the primary pointer button is held, the object faces `player`, turned aside in yaw by the
// pointer's horizontal movement of this frame (100 degrees per unit of "Mouse X" per second).
#include "platform/core/Component.h"

namespace fr {

class mouseSpin : public Component {
  public:
    // settings
    Handle<GameObject> player; ///< what to look at

    static constexpr float kYawPerPointer = 100;

    void Update() override;
};

} // namespace fr
