#pragma once
// A trigger across the road that pays 1 experience for every AI vehicle driving into it, shown in
// the stunt text, and chimes the pickup sound once for a run of cash pickups entering it back to back.
#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class RaceLink;

class ExperienceCounter : public Component {
  public:
    Handle<RaceLink> vehicleMenu; ///< the race controller on the "Canvas" object, found at start
    int c = 0;                    ///< cash-sound latch: 0 means the next cash pickup chimes

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
};

} // namespace fr
