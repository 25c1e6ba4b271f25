#pragma once
// A banner that leaves the track once the stored race-completed flag is 1.
#include "platform/core/Component.h"

namespace fr {

class DestryOnRaceComplete : public Component {
  public:
    void Update() override;
};

} // namespace fr
