#pragma once
// The garage's figures of a vehicle, read from its template file so they always match what the
// race drives: top speed, engine power, driven wheels, transmission and mass.
#include <string>

#include "platform/core/FieldTypes.h"

namespace fr {

struct VehicleFigures {
    float topSpeed =
        0; ///< m/s: rev limit through the top gear and the driven tyres, or a hover car's thrust limit
    float power = 0;          ///< the engine's power setting (drive torque factor)
    float peakTorqueRpm = 0;  ///< rpm where the torque curve peaks; 0 for a hover engine
    float mass = 0;           ///< kg
    int forwardGears = 0;     ///< gears with a forward ratio; 0 for a continuously variable or no gearbox
    std::string drive;        ///< "Front-wheel drive", "Rear-wheel drive", "All-wheel drive", "Hover thrust"
    std::string transmission; ///< e.g. "5-speed automatic", "Continuously variable", "Direct thrust"

    /// Whole miles per hour of topSpeed.
    int topSpeedMph() const;
    /// The lines the figures panel shows.
    std::string Describe() const;
};

/// Reads the figures of a vehicle template document; false with `error` naming what is missing.
bool ReadVehicleFigures(const Json& doc, VehicleFigures& out, std::string* error = nullptr);

} // namespace fr
