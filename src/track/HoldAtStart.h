#pragma once
// Keeps an AI car's driver off while the car is held still: the start countdown freezes every body,
// and a driver left on would count the wait as being stuck, back up against the freeze and put itself
// forward to its next waypoint before the race has begun. The driver takes over once the car moves
// under the physics again.
#include "platform/core/Component.h"

namespace fr {

class HoldAtStart : public Component {
  public:
    bool holding = false; ///< the driver is off because the car is held

    void FixedUpdate() override;
};

} // namespace fr
