#pragma once
// A bar with a handle whose length is `size` of the track and whose position is `value` (0..1).
#include <functional>

#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace fr {

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Scrollbar : public Selectable, public IDragHandler {
  public:
    // settings
    float size = 0.2f; ///< handle length as a fraction of the track, 0..1
    ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
    Handle<RectTransform> handleRect; ///< moved along its parent (the sliding area)

    std::function<void(float)> onValueChanged; ///< called when the value changes

    /// 0..1.
    float value() const;
    void SetValue(float v);
    /// Sets the value without calling onValueChanged (for a scroll view that follows its content).
    void SetValueWithoutNotify(float v);
    void UpdateVisuals();

    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    bool UsesDragThreshold() const override { return false; }

    static float Scrollbar::*ValueMember() { return &Scrollbar::value_; } ///< for the "value" field

  private:
    void SetFromPointer(const PointerEventData& e);
    float value_ = 0;
};

} // namespace fr
