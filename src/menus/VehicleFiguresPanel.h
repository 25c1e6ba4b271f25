#pragma once
// A vehicle's figures panel in the garage: its figures read from its race template when the
// panel starts (so they always match what the race drives).
#include <string>

#include "menus/VehicleFigures.h"
#include "platform/core/Assets.h"
#include "platform/core/Component.h"
#include "platform/ui/Text.h"

namespace fr {

class VehicleFiguresPanel : public Component {
  public:
    // settings
    TemplateRef vehicleTemplate; ///< the race template the figures come from
    Handle<Text> figures;        ///< receives the lines of VehicleFigures::Describe

    // state
    VehicleFigures specs;

    void Awake() override;
};

} // namespace fr
