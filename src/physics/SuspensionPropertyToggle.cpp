/*
 * Holds a list of switch values and has the suspension on the same object read its switches again
 * after each change. Both setters check the index, write the entry and end in the same refresh.
 */
#include "physics/SuspensionPropertyToggle.h"

#include "physics/Suspension.h"
#include "platform/core/Reflection.h"

namespace fr {

void SuspensionToggledProperty::Fields(StructFields<SuspensionToggledProperty>& f) {
    f.Field("property", &SuspensionToggledProperty::property);
    f.Field("toggled", &SuspensionToggledProperty::toggled);
}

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

// Does nothing while sus is empty or the suspension has no toggle set; the changed entry stays
// stored either way.
void SuspensionPropertyToggle::RefreshSuspension() {
    // The suspension maps its own toggle's entries onto its switches, in order (later entries win).
    if (Suspension* s = sus.get(); s && s->properties) s->ApplyProperties();
}

} // namespace fr
