/*
 * Turns a button press or an outside request into a change of steering preset. Both routes meet in
 * ChangePreset, which wraps the number, lets PresetFits compare list sizes, and then stores the
 * index and calls ApplyPreset. ApplyPreset indexes the preset's lists without checks of its own,
 * so it must not run before that test has passed.
 */
#include "stunts/PropertyToggleSetter.h"

#include "physics/SteeringControl.h"
#include "physics/SuspensionPropertyToggle.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "vehicle/Transmission.h"

namespace fr {

FR_COMPONENT(PropertyToggleSetter, t) {
    t.Field("steerer", &PropertyToggleSetter::steerer);
    t.Field("transmission", &PropertyToggleSetter::transmission);
    t.Field("suspensionProperties", &PropertyToggleSetter::suspensionProperties);
    t.Field("presets", &PropertyToggleSetter::presets);
    t.Field("currentPreset", &PropertyToggleSetter::currentPreset);
    t.Field("changeButton", &PropertyToggleSetter::changeButton);
}

void PropertyToggleSetter::Update() {
    // The request may lie one past the end: with 3 presets, 2 + 1 wraps to 0 in ChangePreset.
    if (!changeButton.empty() && Input::GetButtonDown(changeButton)) ChangePreset(currentPreset + 1);
}

bool PropertyToggleSetter::PresetFits(int index) const {
    if (index < 0 || index >= int(presets.size())) return false;
    const PropertyTogglePreset& p = presets[size_t(index)];
    if (p.wheels.size() < suspensionProperties.size()) return false;
    for (size_t i = 0; i < suspensionProperties.size(); ++i) {
        const SuspensionPropertyToggle* toggle = suspensionProperties[i].get();
        // An empty handle needs no values but still takes a place in wheels, because the lists are
        // matched by position.
        if (toggle && p.wheels[i].preset.size() < toggle->properties.size()) return false;
    }
    return true;
}

void PropertyToggleSetter::ChangePreset(int preset) {
    const int n = int(presets.size());
    // Leaving here also keeps the remainder below from dividing by zero.
    if (n == 0) return;
    // Wrapped into 0..n-1, so a negative request cannot index before the list.
    const int index = ((preset % n) + n) % n;
    if (!PresetFits(index)) {
        LogWarning("preset does not fit the wheel toggles", index);
        return;
    }
    currentPreset = index;
    ApplyPreset();
}

void PropertyToggleSetter::ApplyPreset() {
    const PropertyTogglePreset& p = presets[size_t(currentPreset)];
    if (SteeringControl* s = steerer.get()) s->limitSteer = p.limitSteer;
    if (Transmission* t = transmission.get()) t->skidSteerDrive = p.skidSteerTransmission;
    for (size_t i = 0; i < suspensionProperties.size(); ++i) {
        SuspensionPropertyToggle* toggle = suspensionProperties[i].get();
        if (!toggle) continue;
        for (size_t j = 0; j < toggle->properties.size(); ++j)
            toggle->SetProperty(int(j), p.wheels[i].preset[j]);
    }
}

} // namespace fr
