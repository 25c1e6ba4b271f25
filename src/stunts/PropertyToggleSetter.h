#pragma once
// Switches a vehicle between steering presets (normal, skid, crab...): writes the preset's switches
// into the steering control, the transmission and every wheel toggle. The HUD shows currentPreset.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "stunts/PropertyTogglePreset.h"

namespace fr {

class SteeringControl;
class Transmission;
class SuspensionPropertyToggle;

class PropertyToggleSetter : public Component {
  public:
    Handle<SteeringControl> steerer;   ///< setting: receives limitSteer; may be empty
    Handle<Transmission> transmission; ///< setting: receives skidSteerDrive; may be empty
    std::vector<Handle<SuspensionPropertyToggle>> suspensionProperties; ///< setting: in wheel order
    std::vector<PropertyTogglePreset> presets;                          ///< setting: by index
    int currentPreset = 0;    ///< preset in force (none applied until the first change)
    std::string changeButton; ///< setting: input button that cycles presets; empty = off

    /// Selects preset `preset` modulo the number of presets and applies it. A preset whose entries
    /// do not cover every toggle and property is refused whole (nothing changes).
    void ChangePreset(int preset);
    /// Whether `presets[index]` has an entry for every toggle and a value for every property.
    bool PresetFits(int index) const;

    /// The change button cycles to the next preset.
    void Update() override;

  private:
    void ApplyPreset();
};

} // namespace fr
