/*
 * Keeps the ids of the pointers holding the widget down and derives its tint from them, with
 * disabled taking precedence over pressed.
 */
#include "platform/ui/Selectable.h"

#include <algorithm>

namespace fr {

Color Selectable::currentTint() const {
    if (!interactable) return disabledColor;
    return isPressed() ? pressedColor : normalColor;
}

Graphic* Selectable::tintedGraphic() const {
    if (Graphic* g = targetGraphic.get()) return g;
    return GetComponent<Graphic>();
}

void Selectable::OnPointerDown(const PointerEventData& e) {
    if (!interactable) return;
    if (std::find(pressers_.begin(), pressers_.end(), e.pointerId) == pressers_.end())
        pressers_.push_back(e.pointerId);
}

void Selectable::OnPointerUp(const PointerEventData& e) {
    // Not tied to interactable, so a widget switched off while held still lets go.
    pressers_.erase(std::remove(pressers_.begin(), pressers_.end(), e.pointerId), pressers_.end());
}

} // namespace fr
