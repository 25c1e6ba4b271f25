/*
 * Flips isOn and matches the check mark's enabled state to it before the callback runs; setting
 * the same state again does nothing.
 */
#include "platform/ui/Toggle.h"

namespace fr {

void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    UpdateVisuals();
    if (onValueChanged) onValueChanged(isOn);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (interactable) SetIsOn(!isOn);
}

void Toggle::UpdateVisuals() {
    if (Graphic* g = graphic.get(); g && g->enabled() != isOn) g->SetEnabled(isOn);
}

} // namespace fr
