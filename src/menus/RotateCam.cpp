/*
 * Follows whichever vehicle the selection currently shows, easing the camera's height towards it
 * and stepping sideways around it.
 */
#include "menus/RotateCam.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(RotateCam, t) {
    t.Field("target", &RotateCam::target);
    t.Field("speed", &RotateCam::speed);
    t.Field("distance", &RotateCam::distance);
    t.Field("vSelction", &RotateCam::vSelction);
    t.Field("height", &RotateCam::height);
    t.Field("heightDamping", &RotateCam::heightDamping);
}

void RotateCam::Update() {
    VehicleSelection* v = vSelction.get();
    // The sign is tested first, since -1 cast to size_t would become a huge index.
    if (!v || v->vIndex < 0 || size_t(v->vIndex) >= v->vehicles.size()) return;
    target = v->vehicles[size_t(v->vIndex)];
    GameObject* t = target.get();
    if (!t) return;
    const float dt = engine().time.deltaTime;
    Transform& cam = transform();
    const Vec3 aim = t->transform().position();
    Vec3 p = cam.position();
    p.y = Lerp(p.y, aim.y + height, heightDamping * dt);
    cam.SetPosition(p);
    cam.LookAt(aim);
    // LookAt has just turned the camera to the vehicle, so its own right axis is the circle's
    // tangent.
    cam.Translate(Vec3::right() * (speed * dt), Space::Self);
}

} // namespace fr
