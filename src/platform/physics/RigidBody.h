#pragma once
// A simulated body. Its colliders are those on its object and on children below it (down to the
// next rigid body). Velocities are world frame, angular ones in rad/s. Force calls accumulate and
// act in the next physics step; velocity writes act at once.
//
// Settings (mass, drag, switches) are public fields: a change reaches the body at the next step.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/physics/PhysicsTypes.h"

namespace fr {

namespace phys {
struct WorldImpl;
struct BodyRec;
} // namespace phys

class RigidBody : public Component {
  public:
    ~RigidBody() override;

    // ---- settings
    float mass = 1.0f;         ///< kg, > 0
    float drag = 0.0f;         ///< 1/s, linear damping: v *= 1 / (1 + drag * dt) each step
    float angularDrag = 0.05f; ///< 1/s, the same for the angular velocity
    bool useGravity = true;
    bool isKinematic = false;        ///< moved only by its transform and MovePosition; forces are ignored
    float maxAngularVelocity = 7.0f; ///< rad/s, cap on |angular velocity|
    /// One contact pass a step instead of several turned ones against mesh triangles, static
    /// colliders and triggers (another body still gets several): much cheaper, for a body whose
    /// weight rests on its own casts (a vehicle on its wheels) and whose colliders touch the ground
    /// only in a crash or a bad landing. Its points still build up step by step.
    bool quickContacts = false;
    /// kg m^2: principal moments used instead of those computed from the colliders (zero computes
    /// them), turned by presetInertiaRotation; keeps a body's handling when its colliders change.
    Vec3 presetInertia;
    Quat presetInertiaRotation;

    // ---- state
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    void SetAngularVelocity(Vec3 w);
    /// Local centre of mass (in the object's frame); computed from the colliders until set.
    Vec3 centerOfMass() const;
    void SetCenterOfMass(Vec3 local);
    void ResetCenterOfMass();
    Vec3 worldCenterOfMass() const;
    /// Principal moments of inertia (kg m^2), about axes turned by inertiaTensorRotation from the
    /// object's frame. Computed from the colliders and the centre of mass until written.
    Vec3 inertiaTensor() const;
    void SetInertiaTensor(Vec3 principal);
    Quat inertiaTensorRotation() const;
    void ResetInertiaTensor();

    /// The body's pose as the simulation has it.
    Vec3 position() const;
    Quat rotation() const;
    /// Velocity of a world point moving with the body: v + w x (p - world centre of mass).
    Vec3 GetPointVelocity(Vec3 worldPoint) const;
    Vec3 GetRelativePointVelocity(Vec3 localPoint) const;

    // ---- forces (see ForceMode); ignored while kinematic
    void AddForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vec3 localF, ForceMode mode = ForceMode::Force);
    /// Also turns the body by (p - centre of mass) x f, through the inertia for Force and Impulse
    /// and directly for Acceleration and VelocityChange.
    void AddForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vec3 localT, ForceMode mode = ForceMode::Force);

    /// Kinematic: moves there during the next step, pushing what is in the way. Dynamic: teleports.
    void MovePosition(Vec3 p);
    void MoveRotation(const Quat& q);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;
    friend struct phys::BodyRec;
    friend struct phys::WorldImpl;
    phys::BodyRec* rec_ = nullptr; ///< set while the body is in a world
    // Kept while out of a world, and handed over when it joins one.
    Vec3 velocity_, angularVelocity_;
    Vec3 comLocal_;
    bool comSet_ = false;
    Vec3 inertia_{1, 1, 1};
    Quat inertiaRot_;
    bool inertiaSet_ = false;
};

} // namespace fr
