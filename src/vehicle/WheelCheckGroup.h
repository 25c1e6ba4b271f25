#pragma once
// A set of wheels that detect ground contact together; the hub switches one group on per physics
// step, in turn, to spread the cost of the contact casts.
#include <vector>

#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"

namespace fr {

class Wheel;
class HoverWheel;

struct WheelCheckGroup {
    std::vector<Handle<Wheel>> wheels;           ///< setting
    std::vector<Handle<HoverWheel>> hoverWheels; ///< setting

    /// Contact detection on for every wheel and hover unit of the group.
    void Activate();
    /// Contact detection off for every wheel and hover unit of the group.
    void Deactivate();

    static void Fields(StructFields<WheelCheckGroup>& f);
};

} // namespace fr
