/*
 * Maps a 0..1 value to handle anchors, and a pointer position back to a value. Presses and drags
 * run through SetFromPointer into SetValue, which stores the value, moves the handle and then
 * notifies. UpdateVisuals and SetFromPointer both mirror the value for the two reversed
 * directions, so a change to one needs the same change in the other.
 */
#include "platform/ui/Scrollbar.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace fr {

namespace {
float Clamp01Finite(float v) { return std::isfinite(v) ? Clamp01(v) : 0.0f; }
} // namespace

// ValueMember() gives direct access to value_, so the range is enforced on reading too.
float Scrollbar::value() const { return Clamp01Finite(value_); }

void Scrollbar::SetValue(float v) {
    float old = value();
    SetValueWithoutNotify(v);
    if (value_ != old && onValueChanged) onValueChanged(value_);
}

void Scrollbar::SetValueWithoutNotify(float v) {
    value_ = Clamp01Finite(v);
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    RectTransform* h = handleRect.get();
    if (!h) return;
    float s = Clamp01Finite(size);
    bool reverse =
        direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
    float v = reverse ? 1 - value() : value();
    // The handle slides over the length it leaves free: size 0.2 and v 0.5 give anchors 0.4 to
    // 0.6.
    float lo = v * (1 - s);
    bool horizontal =
        direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft;
    if (horizontal) {
        h->anchorMin.x = lo;
        h->anchorMax.x = lo + s;
    } else {
        h->anchorMin.y = lo;
        h->anchorMax.y = lo + s;
    }
}

void Scrollbar::SetFromPointer(const PointerEventData& e) {
    const RectTransform* track = nullptr;
    if (RectTransform* h = handleRect.get(); h && h->transform().parent())
        track = h->transform().parent()->gameObject().GetComponent<RectTransform>();
    if (!track) track = GetComponent<RectTransform>();
    if (!track) return;
    const UiRect& r = track->rect();
    bool horizontal =
        direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft;
    float len = horizontal ? r.w : r.h;
    float s = Clamp01Finite(size);
    float free = len * (1 - s);
    // A handle as long as its track cannot move, and the division below needs a positive length.
    if (free <= 0) return;
    // The handle's centre follows the pointer.
    float p = horizontal ? e.canvasPosition.x - r.x : e.canvasPosition.y - r.y;
    // On a 100-unit track with size 0.2, a pointer at 50 gives (50 - 10) / 80 = 0.5. Beyond the
    // ends t leaves 0..1 and SetValue clamps it.
    float t = (p - len * s * 0.5f) / free;
    if (direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom)
        t = 1 - t;
    SetValue(t);
}

void Scrollbar::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (interactable) SetFromPointer(e);
}

void Scrollbar::OnDrag(const PointerEventData& e) {
    if (interactable) SetFromPointer(e);
}

} // namespace fr
