/*
 * Chooses which camera draws and converts points between the world and screen pixels. The drawing
 * camera comes from the render system's list, which cameras join in OnEnable and leave in
 * OnDisable, or from a search of the engine's objects where there is no render system. World to
 * screen goes through the view and projection matrices; the way back builds a ray from the field
 * of view, so both must clamp the angle alike to agree.
 */
#include "platform/render/Camera.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/Draw2D.h"
#include "platform/render/RenderSystem.h"

namespace fr {

FR_COMPONENT(Camera, t) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClipPlane", &Camera::nearClipPlane);
    t.Field("farClipPlane", &Camera::farClipPlane);
    t.Field("backgroundColor", &Camera::backgroundColor);
    t.Field("depth", &Camera::depth);
    // An empty string means the setting passes. A NaN plane fails the comparisons and so gets the
    // message too.
    t.Rule("nearClipPlane", [](const Camera& c) {
        return c.nearClipPlane > 0 && c.nearClipPlane < c.farClipPlane
                   ? std::string()
                   : "the near plane (" + FormatNumber(c.nearClipPlane) +
                         ") must lie in front of the camera and before the far plane (" +
                         FormatNumber(c.farClipPlane) + ")";
    });
}

Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    Camera* best = nullptr;
    Engine& e = Engine::Current();
    if (auto* r = e.FindSystem<RenderSystem>()) {
        // The strict `>` keeps the first camera found on a tie. Cameras being destroyed may still
        // be in the list, so they are skipped here.
        for (Camera* c : r->drawables().cameras)
            if (!c->gameObject().destroying() && (!best || c->depth > best->depth)) best = c;
        return best;
    }
    for (Camera* c : e.FindObjectsOfType<Camera>())
        if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    return best;
}

float Camera::aspect() const {
    Vec2 s = ScreenPixelSize();
    return s.y > 0 ? s.x / s.y : 1.0f;
}

Mat4 Camera::projectionMatrix() const {
    // Bad settings from a file must not give a singular matrix.
    float fov = Clamp(fieldOfView, 1.0f, 179.0f);
    float n = nearClipPlane > 1e-4f ? nearClipPlane : 1e-4f;
    // Keeps the far plane beyond the near one: near 0.3 with far 0.1 gives 0.3003 + 0.001 =
    // 0.3013, so the depth range is not zero.
    float f = farClipPlane > n * 1.001f ? farClipPlane : n * 1.001f + 1e-3f;
    return Mat4::Perspective(fov, aspect(), n, f);
}

Mat4 Camera::worldToCameraMatrix() const {
    const Transform& tr = transform();
    return Mat4::TRS(tr.position(), tr.rotation(), Vec3::one()).inverse();
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 local = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vec3 ndc = projectionMatrix().MultiplyPoint(local);
    Vec2 s = ScreenPixelSize();
    return {(ndc.x * 0.5f + 0.5f) * s.x, (ndc.y * 0.5f + 0.5f) * s.y, local.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    Ray r = ScreenPointToRay({screen.x, screen.y});
    // screen.z is the distance along the view axis, not along the ray.
    Vec3 fwd = transform().forward();
    // The cosine of the angle between ray and view axis. At 60 degrees it is 0.5, so a depth of 10
    // m lies 20 m along the ray; a cosine near zero would blow the division up.
    float along = Dot(r.direction, fwd);
    return r.origin + r.direction * (along > 1e-6f ? screen.z / along : screen.z);
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    Vec2 s = ScreenPixelSize();
    float fov = Clamp(fieldOfView, 1.0f, 179.0f);
    float tanHalf = std::tan(fov * kDeg2Rad * 0.5f);
    float x = (s.x > 0 ? screen.x / s.x * 2 - 1 : 0) * tanHalf * aspect();
    float y = (s.y > 0 ? screen.y / s.y * 2 - 1 : 0) * tanHalf;
    const Transform& tr = transform();
    return {tr.position(), (tr.rotation() * Vec3{x, y, 1}).normalized()};
}

void Camera::OnEnable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().cameras.Join(*this);
}

void Camera::OnDisable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().cameras.Leave(*this);
}

} // namespace fr
