/*
 * Moves a content rectangle within its view by dragging or through a scrollbar. Start routes the
 * bar's changes to SetHorizontalNormalizedPosition, and UpdateVisuals passes the visible fraction
 * and position back. Both use rects from the last layout, while a drag changes only
 * anchoredPosition.
 */
#include "platform/ui/ScrollRect.h"

namespace fr {

float ScrollRect::horizontalNormalizedPosition() const {
    const RectTransform* view = GetComponent<RectTransform>();
    const RectTransform* c = content.get();
    if (!view || !c) return 0;
    float range = c->rect().w - view->rect().w;
    // A 300 wide content shifted 50 left in a 100 wide view gives 50 / 200 = 0.25.
    return range > 0 ? (view->rect().x - c->rect().x) / range : 0.0f;
}

void ScrollRect::SetHorizontalNormalizedPosition(float t) {
    const RectTransform* view = GetComponent<RectTransform>();
    RectTransform* c = content.get();
    if (!view || !c) return;
    float range = c->rect().w - view->rect().w;
    if (range <= 0) return;
    float targetX = view->rect().x - Clamp01(t) * range;
    float shift = targetX - c->rect().x;
    c->anchoredPosition.x += shift;
    c->rect_.x += shift; // so a second call before the next layout sees the move
}

void ScrollRect::UpdateVisuals() {
    Scrollbar* bar = horizontalScrollbar.get();
    const RectTransform* view = GetComponent<RectTransform>();
    const RectTransform* c = content.get();
    if (!bar || !view || !c) return;
    if (c->rect().w > 0) bar->size = Clamp01(view->rect().w / c->rect().w);
    bar->SetValueWithoutNotify(horizontalNormalizedPosition());
}

void ScrollRect::Start() {
    if (Scrollbar* bar = horizontalScrollbar.get()) {
        // The callback is stored in the bar, so it holds a handle and checks it instead of
        // capturing this.
        Handle<ScrollRect> self(this);
        bar->onValueChanged = [self](float v) {
            if (ScrollRect* s = self.get(); s && !s->dragging) s->SetHorizontalNormalizedPosition(v);
        };
    }
}

void ScrollRect::OnBeginDrag(const PointerEventData& e) {
    if (RectTransform* c = content.get()) startContent_ = c->anchoredPosition;
    startPointer_ = e.canvasPosition;
    dragging = true;
}

void ScrollRect::OnDrag(const PointerEventData& e) {
    RectTransform* c = content.get();
    if (!c || !dragging) return;
    // Measured from the drag's start, so repeated events do not accumulate error.
    Vec2 d = e.canvasPosition - startPointer_;
    Vec2 p = c->anchoredPosition;
    if (horizontal) p.x = startContent_.x + d.x;
    if (vertical) p.y = startContent_.y + d.y;
    c->anchoredPosition = p;
}

void ScrollRect::OnEndDrag(const PointerEventData& e) {
    // Applies the final pointer position first, because OnDrag ignores calls once dragging is
    // false.
    OnDrag(e);
    dragging = false;
}

} // namespace fr
