#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/ui/UiSystem.h"

namespace fr {

float Canvas::ScaleFor(Vec2 screen, Vec2 reference, float match) {
    if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
    // Blending in log space keeps a screen twice as wide and half as tall at scale 1 for match 0.5.
    float lw = std::log2(screen.x / reference.x);
    float lh = std::log2(screen.y / reference.y);
    return std::exp2(LerpUnclamped(lw, lh, Clamp01(match)));
}

void Canvas::OnEnable() { engine().GetSystem<UiSystem>().AddCanvas(*this); }
void Canvas::OnDisable() {
    if (UiSystem* ui = engine().FindSystem<UiSystem>()) ui->RemoveCanvas(*this);
}

} // namespace fr
