/*
 * Works out each frame whether the lamp should glow from the hub's inputs, and writes the material
 * colour only when that answer changes.
 */
#include "effects/VehicleLight.h"

#include "platform/core/Reflection.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/F.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(VehicleLight, t) {
    t.Field("kind", &VehicleLight::kind);
    t.Field("offColor", &VehicleLight::offColor);
    t.Field("onColor", &VehicleLight::onColor);
    t.Field("lit", &VehicleLight::lit);
    t.Field("vp", &VehicleLight::vp);
}

void VehicleLight::Start() {
    vp = F::GetTopmostParentComponent<VehicleParent>(transform());
    rend_ = GetComponent<MeshRenderer>();
}

void VehicleLight::Update() {
    const VehicleParent* hub = vp.get();
    MeshRenderer* r = rend_.get();
    if (!hub || !r) return;
    // The foot brake is ignored while reversing, but the handbrake still lights the brake lamp.
    const bool on = kind == LightKind::Brake
                        ? (hub->brakeInput > 0.05f && !hub->reversing) || hub->ebrakeInput > 0.05f
                        : hub->reversing;
    // Until applied_ is set the colour is written even if on equals lit, so an unlit lamp gets
    // offColor at its first update.
    if (on == lit && applied_) return;
    lit = on;
    applied_ = true;
    r->material()->color = on ? onColor : offColor; // the renderer's own copy
}

} // namespace fr
