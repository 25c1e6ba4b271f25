#pragma once
// A jump ramp that rises from the road along its object's forward axis and ends in a drop, drawn and
// collided as a static mesh with a ground-surface type. The slope grows from flat at the foot to its
// steepest at the lip (a parabola), so a fast vehicle is lifted rather than kicked: a straight wedge
// meets the nose of a low car before its springs can lift it. Built when it starts, after a
// TrackPlacer on the same object has put it on the road.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/Material.h"

namespace fr {

class TrackRamp : public Component {
  public:
    float length = 12;       ///< m from the foot to the lip
    float width = 12;        ///< m
    float height = 0.6f;     ///< m of the lip above the foot
    int segments = 8;        ///< flat pieces the curved slope is made of
    int surfaceType = 0;     ///< index into the scene's surface list
    MaterialPtr material;    ///< none: yellow and black
    PhysicsMaterial physics; ///< collider material

    void Start() override;
};

} // namespace fr
