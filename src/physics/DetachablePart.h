#pragma once
// A part of a vehicle that damage can knock loose onto a hinge or off altogether (bumper, bonnet,
// tailgate, mirror). Loose, it becomes a small body of its own; repair puts it back where it was.
#include <vector>

#include "physics/PartJoint.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/RigidBody.h"

namespace fr {

class DetachablePart : public Component {
  public:
    // ---- found at start
    Transform* tr = nullptr;          ///< own transform
    Handle<RigidBody> rb;             ///< the part's own body; none until detached
    Handle<RigidBody> parentBody;     ///< the vehicle body (topmost ancestor's)
    Handle<GameObject> initialParent; ///< where the part sits on the vehicle
    Vec3 initialLocalPos;             ///< m, local position under initialParent
    Quat initialLocalRot;             ///< local rotation under initialParent
    Handle<HingeJoint> hinge;         ///< the joint a loose part hangs on, if any

    // ---- state
    bool detached = false; ///< the part is off its parent
    Vec3 initialPos;       ///< m, local position used as the body-side hinge point

    // ---- settings
    float mass = 0.1f;             ///< kg of the loose part (taken from the vehicle while off)
    float drag = 0;                ///< 1/s, of the loose part
    float angularDrag = 0.05f;     ///< 1/s, of the loose part
    float looseForce = -1;         ///< damage above which the part comes loose on a hinge; < 0 disables
    float breakForce = 25;         ///< damage above which the part falls off; also the hinge's break limits
    std::vector<PartJoint> joints; ///< candidate hinges, one picked at random

    // ---- state
    Vec3 initialAnchor;   ///< hinge anchor when the part came loose
    Vec3 displacedAnchor; ///< that anchor as pushed by later damage

    /// Takes the part off the vehicle; with `makeJoint` (and joints to choose from) it hangs on a hinge.
    void Detach(bool makeJoint);
    /// Puts a detached part back in place (vehicle repair).
    void Reattach();

    void Start() override;
    /// A hinge whose anchor was pushed more than about 0.316 m gives way.
    void Update() override;

  private:
    void TakeStartPose();
    bool startPoseTaken_ = false;
};

} // namespace fr
