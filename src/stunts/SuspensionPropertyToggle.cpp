/*
 * Keeps a list of on/off properties and writes them into a suspension as flags. ToggleProperty and
 * SetProperty change one entry, ignoring an index outside the list, and then have
 * RefreshSuspension write the flags. Until sus is set, as Start does, a change stays in the list.
 */
#include "stunts/SuspensionPropertyToggle.h"

#include "physics/Suspension.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(SuspensionPropertyToggle, t) {
    t.Field("properties", &SuspensionPropertyToggle::properties);
    t.Field("sus", &SuspensionPropertyToggle::sus);
}

void SuspensionPropertyToggle::Start() { sus = GetComponent<Suspension>(); }

void SuspensionPropertyToggle::ToggleProperty(int index) {
    if (index < 0 || index >= int(properties.size())) return;
    properties[size_t(index)].toggled = !properties[size_t(index)].toggled;
    RefreshSuspension();
}

void SuspensionPropertyToggle::SetProperty(int index, bool value) {
    if (index < 0 || index >= int(properties.size())) return;
    properties[size_t(index)].toggled = value;
    RefreshSuspension();
}

void SuspensionPropertyToggle::RefreshSuspension() {
    Suspension* s = sus.get();
    // The list applied is that of the toggle the suspension itself points to; while it points to
    // none, entries change but the flags stay as they are.
    const SuspensionPropertyToggle* own = s ? s->properties.get() : nullptr;
    if (!own) return;
    // The whole list is written, so when two entries name the same property the later one wins.
    for (const SuspensionToggledProperty& p : own->properties) {
        switch (p.property) {
        case Properties::steerEnable:
            s->steerEnabled = p.toggled;
            break;
        case Properties::steerInvert:
            s->steerInverted = p.toggled;
            break;
        case Properties::driveEnable:
            s->driveEnabled = p.toggled;
            break;
        case Properties::driveInvert:
            s->driveInverted = p.toggled;
            break;
        case Properties::ebrakeEnable:
            s->ebrakeEnabled = p.toggled;
            break;
        case Properties::skidSteerBrake:
            s->skidSteerBrake = p.toggled;
            break;
        }
    }
}

} // namespace fr
