#pragma once
// A perspective camera looking along its object's forward (+z) axis. The enabled camera with the
// highest depth draws the scene.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace fr {

struct Ray {
    Vec3 origin;
    Vec3 direction; ///< unit length
};

class Camera : public Component {
  public:
    float fieldOfView = 60;                        ///< vertical, degrees, 1..179
    float nearClipPlane = 0.3f;                    ///< metres, > 0
    float farClipPlane = 1000;                     ///< metres, > nearClipPlane
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1}; ///< clear colour
    float depth = 0;                               ///< the highest enabled one draws

    /// The camera that draws: the enabled, active camera with the highest depth (first found on a
    /// tie); null when there is none.
    static Camera* main();

    /// Width / height of the drawing surface.
    float aspect() const;
    Mat4 projectionMatrix() const;
    Mat4 worldToCameraMatrix() const;
    /// Screen pixels (origin bottom-left, y up) and z = metres in front of the camera.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Ray ScreenPointToRay(Vec2 screen) const;

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace fr
