#pragma once
// Base of the widgets a pointer can press: buttons, toggles, sliders, scrollbars. Tracks which
// pointers hold it down and tints its graphic while pressed or not interactable.
#include <vector>

#include "platform/ui/Graphic.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
  public:
    // settings
    bool interactable = true;      ///< false: ignores pointers, drawn with disabledColor
    Handle<Graphic> targetGraphic; ///< tinted graphic; empty: the first one on this object
    Color normalColor = Color::white();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    /// At least one pointer holds it down.
    bool isPressed() const { return !pressers_.empty(); }
    int pressCount() const { return int(pressers_.size()); }
    /// The tint its graphic is drawn with now.
    Color currentTint() const;
    Graphic* tintedGraphic() const;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDisable() override { pressers_.clear(); }

  private:
    std::vector<int64_t> pressers_;
};

} // namespace fr
