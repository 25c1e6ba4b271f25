#pragma once
// The ground under a wheel or hover unit: the nearest hit of a cast that skips every part of its
// vehicle. One cast skips the vehicle's own body (reusing the geometry gathered around it); only when
// that still meets a part of the vehicle with a body of its own are all hits collected to find the
// first one that is not.
#include <vector>

#include "platform/physics/PhysicsTypes.h"

namespace fr {

class PhysicsWorld;
class RigidBody;
class Transform;

/// `body`: the vehicle's body, skipped (none: nothing is); `vehicle`: colliders under it are never
/// the ground (none: only the body is skipped); `scratch` keeps its capacity between calls.
bool CastForGround(PhysicsWorld& world, Vec3 from, Vec3 dir, float length, LayerMask mask,
                   const RigidBody* body, const Transform* vehicle, std::vector<RaycastHit>& scratch,
                   RaycastHit& hit);

} // namespace fr
