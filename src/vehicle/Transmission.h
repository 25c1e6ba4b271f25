#pragma once
// Transmission base: reads the DriveForce on its own object (an engine output), converts it through
// a ratio into newDrive and shares that out to the driven wheels' drive records.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "vehicle/F.h"

namespace fr {

class DriveForce;
class VehicleParent;

class Transmission : public Component {
  public:
    float strength = 1;             ///< resistance to damage
    float health = 1;               ///< 0..1; a gearbox at 0 cannot shift
    Handle<VehicleParent> vp;       ///< the hub above, found at start
    Handle<DriveForce> targetDrive; ///< input drive record on this object
    Handle<DriveForce> newDrive;    ///< output drive record, added to this object at start
    bool automatic = false;         ///< automatic shifting / automatic ratio
    bool skidSteerDrive = false;    ///< setting: tank drive; feedback by magnitude, direction from the pedals
    std::vector<Handle<DriveForce>> outputDrives; ///< setting: drive records of the driven wheels
    float driveDividePower = 3;                   ///< setting: torque share per active output = (1/n)^this
    float maxRPM = -1; ///< engine rev limit as known here; -1 = read it from the input's curve

    /// Shares newDrive out to the active outputs; input feedback = mean output feedback * ratio.
    void SetOutputDrives(float ratio);
    void ResetMaxRPM() { maxRPM = -1; }

    void Start() override;
};

/// The Transmission fields, for the registration of every transmission type.
template <typename T>
void TransmissionFields(FieldList<T>& t) {
    t.Field("strength", &T::strength);
    t.Field("health", &T::health);
    t.Field("vp", &T::vp);
    t.Field("targetDrive", &T::targetDrive);
    t.Field("newDrive", &T::newDrive);
    t.Field("automatic", &T::automatic);
    t.Field("skidSteerDrive", &T::skidSteerDrive);
    t.Field("outputDrives", &T::outputDrives);
    t.Field("driveDividePower", &T::driveDividePower);
    t.Field("maxRPM", &T::maxRPM);
}

} // namespace fr
