#pragma once
// Plain value types of the physics service: force modes, materials, contacts and cast hits.
// Pointers inside Collision, ContactPoint and RaycastHit are valid until the end of the frame
// (destruction is deferred); keep a Handle<> to hold one longer.
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/FieldTypes.h"
#include "platform/core/Math.h"

namespace fr {

class Collider;
class RigidBody;
class Transform;
class GameObject;

/// How a force call changes a body. Acceleration and VelocityChange ignore mass and inertia.
enum class ForceMode {
    Force,          ///< N (N m for torques): divided by mass (inertia), times the step
    Acceleration,   ///< m/s^2 (rad/s^2): times the step, mass and inertia ignored
    Impulse,        ///< N s: divided by mass (inertia), applied at once
    VelocityChange, ///< m/s (rad/s): applied at once, mass and inertia ignored
};

template <>
struct EnumNames<ForceMode> {
    static constexpr std::array<std::pair<ForceMode, const char*>, 4> names{{
        {ForceMode::Force, "Force"},
        {ForceMode::Acceleration, "Acceleration"},
        {ForceMode::Impulse, "Impulse"},
        {ForceMode::VelocityChange, "VelocityChange"},
    }};
};

/// Surface properties of a collider. Two touching colliders use the mean of their values.
struct PhysicsMaterial {
    float dynamicFriction = 0.6f; ///< friction coefficient while sliding (the one the game reads), >= 0
    float staticFriction = 0.6f;  ///< kept for the game's own use; the solver uses dynamicFriction
    float bounciness = 0.0f;      ///< restitution, 0..1

    bool operator==(const PhysicsMaterial&) const = default;
    static void Fields(StructFields<PhysicsMaterial>& f);
};

/// One point of a collision, seen from the receiving side.
struct ContactPoint {
    Vec3 point;                       ///< world position (midway between the two surfaces)
    Vec3 normal;                      ///< unit, from the other collider towards this one
    float separation = 0;             ///< m, negative when penetrating
    Collider* thisCollider = nullptr; ///< the receiver's collider at this point (a child's, for compounds)
    Collider* otherCollider = nullptr;
};

/// A collision sent to OnCollisionEnter/Stay/Exit, seen from the receiving side.
struct Collision {
    Collider* collider = nullptr;     ///< the other collider
    RigidBody* rigidbody = nullptr;   ///< its rigid body, null for static geometry
    GameObject* gameObject = nullptr; ///< the other collider's object
    Transform* transform = nullptr;   ///< the other rigid body's transform, else the other collider's
    Vec3 relativeVelocity;            ///< m/s: other body's velocity minus this body's, read before the step
    Vec3 impulse;                     ///< N s: total impulse the solver applied to this side in the step
    std::vector<ContactPoint> contacts; ///< empty on exit

    int contactCount() const { return int(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[size_t(i)]; }
};

/// Result of a ray or line cast.
struct RaycastHit {
    Vec3 point;                     ///< world hit point
    Vec3 normal;                    ///< unit surface normal, facing the ray's origin
    float distance = 0;             ///< m from the ray's origin
    Collider* collider = nullptr;   ///< the collider hit (a child's, for compounds)
    RigidBody* rigidbody = nullptr; ///< its rigid body, or null
    Transform* transform = nullptr; ///< the rigid body's transform if there is one, else the collider's
    int triangleIndex = -1;         ///< triangle of a mesh collider, else -1
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
/// Every layer but "Ignore Raycast" (2).
inline constexpr LayerMask kDefaultRaycastLayers{~(1u << 2)};
inline constexpr LayerMask kAllLayers{~0u};

} // namespace fr
