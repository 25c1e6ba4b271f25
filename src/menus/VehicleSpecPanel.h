#pragma once
// A vehicle's specification panel in the garage: its figures read from its race template when the
// panel starts (so they always match what the race drives).
#include <string>

#include "menus/VehicleSpecs.h"
#include "platform/core/Assets.h"
#include "platform/core/Component.h"
#include "platform/ui/Text.h"

namespace fr {

class VehicleSpecPanel : public Component {
  public:
    // settings
    TemplateRef vehicleTemplate; ///< the race template the figures come from
    Handle<Text> figures;        ///< receives the lines of VehicleSpecs::Describe

    // state
    VehicleSpecs specs;

    void Awake() override;
};

} // namespace fr
