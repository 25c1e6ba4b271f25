#pragma once
// Turns its object steadily about its own vertical axis every physics step (spinning signs).
#include "platform/core/Component.h"

namespace fr {

class RotateObj : public Component {
  public:
    float speed =
        0; ///< setting: degrees per second of game time; positive turns to the left (seen from above)

    void FixedUpdate() override;
};

} // namespace fr
