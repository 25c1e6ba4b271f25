/*
 * Clamps the panel's anchored x every frame, so -620 becomes -500 and 25 becomes 10, while values
 * between stay untouched.
 */
#include "menus/LimitPanel.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(LimitPanel, t) { t.Field("recTransform", &LimitPanel::recTransform); }

void LimitPanel::Update() {
    RectTransform* r = recTransform.get();
    if (!r) return;
    const Vec2 p = r->anchoredPosition;
    if (p.x < kMinX)
        r->anchoredPosition = {kMinX, p.y};
    else if (p.x > kMaxX)
        r->anchoredPosition = {kMaxX, p.y};
}

} // namespace fr
