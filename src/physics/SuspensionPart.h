#pragma once
// A visible linkage part of a suspension (arm, strut, axle): points at a spot on another object.
// Vehicle damage moves connectPoint; repair puts it back.
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class SuspensionPart : public Component {
  public:
    // ---- settings
    Handle<GameObject> connectObj; ///< the object this part reaches to
    bool isHub = false;            ///< rides on the wheel hub (moves with the wheel, no aiming)
    bool solidAxle = false;        ///< the axle between two wheels of a solid axle
    Vec3 connectPoint;             ///< m, aim point in connectObj's frame

    // ---- state
    Vec3 initialConnectPoint; ///< connectPoint at start

    void Start() override;
    /// Turns the part's forward axis to the aim point.
    void Update() override;
};

} // namespace fr
