/*
 * Keeps the render system's list of lights in step with which light components are enabled, and
 * names their two settings for files; without a render system, both hooks do nothing.
 */
#include "platform/render/Light.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/RenderSystem.h"

namespace fr {

FR_COMPONENT(Light, t) {
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
}

void Light::OnEnable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().lights.Join(*this);
}

void Light::OnDisable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().lights.Leave(*this);
}

} // namespace fr
