#pragma once
// A value between minValue and maxValue, shown by a fill rect whose width (or height) is the value's
// fraction of the range; pressing or dragging sets the value from the pointer.
#include <functional>

#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace fr {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IDragHandler {
  public:
    // settings
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false; ///< values are rounded to integers
    SliderDirection direction = SliderDirection::LeftToRight;
    Handle<RectTransform> fillRect;   ///< anchored from the start to the value's fraction
    Handle<RectTransform> handleRect; ///< anchored at the value's fraction

    std::function<void(float)> onValueChanged; ///< called when the value changes

    /// The value, always within minValue..maxValue (whichever order they are in).
    float value() const;
    void SetValue(float v);
    /// 0..1 position of the value in the range; 0 when the range is empty.
    float normalizedValue() const;
    void SetNormalizedValue(float t);
    /// Moves the fill and handle rects to the value (run by the interface every layout).
    void UpdateVisuals();

    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    bool UsesDragThreshold() const override { return false; }

    static float Slider::*ValueMember() { return &Slider::value_; } ///< for the "value" field

  private:
    float Clamped(float v) const;
    void SetFromPointer(const PointerEventData& e);
    float value_ = 0;
};

} // namespace fr
