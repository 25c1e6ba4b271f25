#pragma once
// A vehicle on the showroom turntable: the shapes of its race template (meshes and paint only, no
// physics, engine or sound), built under this object, which turns slowly.
#include "platform/core/Assets.h"
#include "platform/core/Component.h"

namespace fr {

class ShowroomModel : public Component {
  public:
    // settings
    TemplateRef vehicleTemplate; ///< the race template whose shapes are shown
    float turnSpeed = 0;         ///< degrees per second of game time about the vertical axis

    // state
    Handle<GameObject> model; ///< the built copy

    /// The template document with every object's meshes kept and everything else left out.
    static Json ShapesOnly(const Json& doc);

    void Awake() override;
    void Update() override;
};

} // namespace fr
