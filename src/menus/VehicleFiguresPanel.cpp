/*
 * Fills a text element once, on Awake, with the figures read from the vehicle's template. Without
 * a template it does nothing; a failed read is logged with the template's name and leaves the text
 * untouched.
 */
#include "menus/VehicleFiguresPanel.h"

#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/core/TemplateData.h"

namespace fr {

FR_COMPONENT(VehicleFiguresPanel, t) {
    t.Field("vehicleTemplate", &VehicleFiguresPanel::vehicleTemplate);
    t.Field("figures", &VehicleFiguresPanel::figures);
}

void VehicleFiguresPanel::Awake() {
    if (!vehicleTemplate) return;
    std::string error;
    if (!ReadVehicleFigures(vehicleTemplate.data->doc, specs, &error)) {
        LogError("vehicle figures", vehicleTemplate.name + ": " + error);
        return;
    }
    if (Text* t = figures.get()) t->text = specs.Describe();
}

} // namespace fr
