/*
 * Keeps a number inside a range and shows it by anchoring the fill and handle rects at its
 * fraction. A pointer position becomes a fraction of the track, then a value through
 * SetNormalizedValue and SetValue, which moves the rects before it notifies.
 */
#include "platform/ui/Slider.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace fr {

float Slider::Clamped(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!std::isfinite(v)) v = lo; // a NaN from game arithmetic must not stick in the gauge
    v = Clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

// Clamped on reading as well, because the range may change, or value_ be written through
// ValueMember(), after the last SetValue.
float Slider::value() const { return Clamped(value_); }

void Slider::SetValue(float v) {
    float old = value();
    value_ = Clamped(v);
    UpdateVisuals();
    if (value_ != old && onValueChanged) onValueChanged(value_);
}

float Slider::normalizedValue() const {
    // An empty range has no fraction to compute, so it counts as the start.
    return minValue == maxValue ? 0.0f : InverseLerp(minValue, maxValue, value());
}

// Also works for a reversed range: with minValue 10 and maxValue 0, t = 0.3 gives 7.
void Slider::SetNormalizedValue(float t) { SetValue(LerpUnclamped(minValue, maxValue, Clamp01(t))); }

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    int axis =
        (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1;
    auto setAxis = [axis](Vec2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
    if (RectTransform* f = fillRect.get()) {
        // At t = 0.3 the fill spans 0 to 0.3, or 0.7 to 1 when reversed, so it grows from the
        // opposite end.
        setAxis(f->anchorMin, reverse ? 1 - t : 0);
        setAxis(f->anchorMax, reverse ? 1 : t);
    }
    if (RectTransform* h = handleRect.get()) {
        float a = reverse ? 1 - t : t;
        setAxis(h->anchorMin, a);
        setAxis(h->anchorMax, a);
    }
}

void Slider::SetFromPointer(const PointerEventData& e) {
    // The fill's parent (the fill area) is the track; without a fill, the slider's own rect.
    const RectTransform* track = nullptr;
    if (RectTransform* f = fillRect.get(); f && f->transform().parent())
        track = f->transform().parent()->gameObject().GetComponent<RectTransform>();
    if (!track) track = GetComponent<RectTransform>();
    if (!track) return;
    const UiRect& r = track->rect();
    bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    // A track without length gives 0 instead of a division by zero.
    float t = horizontal ? (r.w > 0 ? (e.canvasPosition.x - r.x) / r.w : 0)
                         : (r.h > 0 ? (e.canvasPosition.y - r.y) / r.h : 0);
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (interactable) SetFromPointer(e);
}

void Slider::OnDrag(const PointerEventData& e) {
    if (interactable) SetFromPointer(e);
}

} // namespace fr
