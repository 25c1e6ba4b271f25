#pragma once
// A hinge between this object's rigid body and `connectedBody` (or a fixed point in the world when
// it has none). Angles are degrees, measured about `axis` from the pose at which the joint formed.
// A joint whose force or torque exceeds its break limit breaks: `broken` is set, `onBreak` runs and
// the component is destroyed at the end of the frame.
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/physics/PhysicsTypes.h"

namespace fr {

namespace phys {
struct WorldImpl;
struct JointRec;
} // namespace phys

struct JointLimits {
    float min = 0;        ///< degrees
    float max = 0;        ///< degrees
    float bounciness = 0; ///< 0..1
    static void Fields(StructFields<JointLimits>& f);
};

struct JointSpring {
    float spring = 0;         ///< N m per radian towards targetPosition
    float damper = 0;         ///< N m per rad/s
    float targetPosition = 0; ///< degrees
    static void Fields(StructFields<JointSpring>& f);
};

class HingeJoint : public Component {
  public:
    ~HingeJoint() override;

    Vec3 anchor;                     ///< m, in this object's local space
    Vec3 axis{1, 0, 0};              ///< in this object's local space
    Handle<RigidBody> connectedBody; ///< none: hinged to the world
    Vec3 connectedAnchor;            ///< m, in the connected body's local space (world space without one)
    bool autoConfigureConnectedAnchor = true; ///< derive connectedAnchor from anchor when the joint forms
    bool useLimits = false;
    JointLimits limits;
    bool useSpring = false;
    JointSpring spring;
    float breakForce = kInfinity;  ///< N
    float breakTorque = kInfinity; ///< N m
    bool enableCollision = false;  ///< let the two bodies collide with each other

    bool broken = false;                ///< state: the joint broke
    std::function<void(float)> onBreak; ///< called with the force (or torque) that broke it

    /// Current angle in degrees and rate in degrees per second about the axis.
    float angle() const;
    float velocity() const;

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;
    friend struct phys::JointRec;
    friend struct phys::WorldImpl;
    phys::JointRec* rec_ = nullptr;
};

} // namespace fr
