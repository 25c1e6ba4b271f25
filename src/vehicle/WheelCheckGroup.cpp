/*
 * Switches contact detection for a whole group by writing getContact on each wheel and hover unit
 * whose handle resolves. Handles that yield null are skipped, so a group may hold either kind,
 * both or none.
 */
#include "vehicle/WheelCheckGroup.h"

#include "physics/HoverWheel.h"
#include "physics/Wheel.h"
#include "platform/core/Reflection.h"

namespace fr {

void WheelCheckGroup::Fields(StructFields<WheelCheckGroup>& f) {
    f.Field("wheels", &WheelCheckGroup::wheels);
    f.Field("hoverWheels", &WheelCheckGroup::hoverWheels);
}

void WheelCheckGroup::Activate() {
    for (auto& w : wheels)
        if (Wheel* p = w.get()) p->getContact = true;
    for (auto& w : hoverWheels)
        if (HoverWheel* p = w.get()) p->getContact = true;
}

void WheelCheckGroup::Deactivate() {
    for (auto& w : wheels)
        if (Wheel* p = w.get()) p->getContact = false;
    for (auto& w : hoverWheels)
        if (HoverWheel* p = w.get()) p->getContact = false;
}

} // namespace fr
