#pragma once
// Per-wheel switches that steering presets flip: each entry names a suspension switch and its value.
#include <array>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"

namespace fr {

class Suspension;

/// The suspension switch an entry drives.
enum class Properties {
    steerEnable = 0,   ///< steerEnabled: the wheel follows steering
    steerInvert = 1,   ///< steerInverted: the wheel steers the opposite way
    driveEnable = 2,   ///< driveEnabled: the wheel receives drive
    driveInvert = 3,   ///< driveInverted: the wheel's drive is reversed
    ebrakeEnable = 4,  ///< ebrakeEnabled: the handbrake acts on the wheel
    skidSteerBrake = 5 ///< skidSteerBrake: the wheel brakes for skid steering
};

template <>
struct EnumNames<Properties> {
    static constexpr std::array<std::pair<Properties, const char*>, 6> names{{
        {Properties::steerEnable, "steerEnable"},
        {Properties::steerInvert, "steerInvert"},
        {Properties::driveEnable, "driveEnable"},
        {Properties::driveInvert, "driveInvert"},
        {Properties::ebrakeEnable, "ebrakeEnable"},
        {Properties::skidSteerBrake, "skidSteerBrake"},
    }};
};

struct SuspensionToggledProperty {
    Properties property = Properties::steerEnable; ///< which switch
    bool toggled = false;                          ///< its value

    static void Fields(StructFields<SuspensionToggledProperty>& f);
};

class SuspensionPropertyToggle : public Component {
  public:
    std::vector<SuspensionToggledProperty> properties; ///< setting: the switches, applied in order
    Handle<Suspension> sus;                            ///< the suspension on this object, found at start

    /// Inverts property `index` and refreshes the suspension; an index out of range does nothing.
    void ToggleProperty(int index);
    /// Sets property `index` and refreshes the suspension; an index out of range does nothing.
    void SetProperty(int index, bool value);
    /// Writes the switches of the suspension's own toggle into it, in order (later entries win).
    void RefreshSuspension();

    void Start() override;
};

} // namespace fr
