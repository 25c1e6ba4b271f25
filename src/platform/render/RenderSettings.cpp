/*
 * Registers the scene-wide lighting fields and lists the component with the render system while
 * enabled. When a frame is prepared, the first live component on that list supplies the lighting;
 * with none, the previous values stay until a scene load resets them.
 */
#include "platform/render/RenderSettings.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/RenderSystem.h"

namespace fr {

FR_COMPONENT(RenderSettings, t) {
    t.Field("ambientLight", &RenderSettings::ambientLight);
    t.Field("fog", &RenderSettings::fog);
    t.Field("fogMode", &RenderSettings::fogMode);
    t.Field("fogColor", &RenderSettings::fogColor);
    t.Field("fogDensity", &RenderSettings::fogDensity);
    t.Field("fogStartDistance", &RenderSettings::fogStartDistance);
    t.Field("fogEndDistance", &RenderSettings::fogEndDistance);
    t.Field("sky", &RenderSettings::sky);
}

void RenderSettings::OnEnable() {
    // Without a render system nothing happens here; its constructor later joins components already
    // enabled.
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().settings.Join(*this);
}

void RenderSettings::OnDisable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().settings.Leave(*this);
}

} // namespace fr
