/*
 * Reads the vehicle template's specifications on Awake and writes their description to the text
 * element. With no template nothing happens; a read error is logged and the text stays as it was.
 */
#include "menus/VehicleSpecPanel.h"

#include "platform/core/Log.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(VehicleSpecPanel, t) {
    t.Field("vehicleTemplate", &VehicleSpecPanel::vehicleTemplate);
    t.Field("figures", &VehicleSpecPanel::figures);
}

void VehicleSpecPanel::Awake() {
    if (!vehicleTemplate) return;
    std::string error;
    if (!ReadVehicleSpecs(vehicleTemplate.data->doc, specs, &error)) {
        LogError("vehicle figures", vehicleTemplate.name + ": " + error);
        return;
    }
    if (Text* t = figures.get()) t->text = specs.Describe();
}

} // namespace fr
