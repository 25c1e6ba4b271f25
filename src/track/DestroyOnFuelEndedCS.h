#pragma once
// A banner that leaves the track once the stored failure reason says the tank ran dry.
#include "platform/core/Component.h"

namespace fr {

class DestroyOnFuelEndedCS : public Component {
  public:
    void Update() override;
};

} // namespace fr
