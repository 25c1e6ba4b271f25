/*
 * Resolves anchors, pivot and offsets against a parent rectangle.
 */
#include "platform/ui/RectTransform.h"

namespace fr {

UiRect RectTransform::ComputeRect(const UiRect& parent) const {
    Vec2 aMin{parent.x + anchorMin.x * parent.w, parent.y + anchorMin.y * parent.h};
    Vec2 aMax{parent.x + anchorMax.x * parent.w, parent.y + anchorMax.y * parent.h};
    // Anchors 0 and 1 with sizeDelta -20 in a 100 unit parent give 80.
    float w = aMax.x - aMin.x + sizeDelta.x;
    float h = aMax.y - aMin.y + sizeDelta.y;
    float px = aMin.x + (aMax.x - aMin.x) * pivot.x + anchoredPosition.x;
    float py = aMin.y + (aMax.y - aMin.y) * pivot.y + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

} // namespace fr
