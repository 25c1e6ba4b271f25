#pragma once
// A scrolling view: dragging it moves its `content` rect (horizontally by default), and what lies
// outside the view's own rect is clipped away for drawing and pointers. Other components on the
// same object that implement IDragHandler (or an EventTrigger) get the same drag events.
#include "platform/ui/RectTransform.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class ScrollRect : public Component, public IDragHandler {
  public:
    // settings
    Handle<RectTransform> content; ///< the moving rect, a child of this one
    bool horizontal = true;
    bool vertical = false;
    bool clip = true;                      ///< hide content outside the view
    Handle<Scrollbar> horizontalScrollbar; ///< follows the content; dragging it scrolls

    // state
    bool dragging = false;

    /// 0 with the content's left edge at the view's left edge, 1 with the right edges together.
    float horizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float t);
    /// Keeps the scrollbar in step with the content (run by the interface every layout).
    void UpdateVisuals();

    void Start() override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

  private:
    Vec2 startContent_;
    Vec2 startPointer_;
};

} // namespace fr
