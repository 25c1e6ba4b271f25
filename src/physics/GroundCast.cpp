/*
 * Finds ground with a single cast first, and collects all hits only when that cast meets a
 * collider under the vehicle's transform.
 */
#include "physics/GroundCast.h"

#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace fr {

bool CastForGround(PhysicsWorld& world, Vec3 from, Vec3 dir, float length, LayerMask mask,
                   const RigidBody* body, const Transform* vehicle, std::vector<RaycastHit>& scratch,
                   RaycastHit& hit) {
    auto partOfVehicle = [vehicle](const RaycastHit& h) {
        return vehicle && h.collider && h.collider->transform().IsChildOf(*vehicle);
    };
    const bool any = body ? world.RaycastNear(from, dir, length, &hit, mask, *body)
                          : world.Raycast(from, dir, length, &hit, mask);
    if (!any) return false;
    if (!partOfVehicle(hit)) return true;
    world.RaycastAll(from, dir, length, scratch, mask, body);
    // The first match is taken without comparing distances, so getting the nearest ground depends
    // on the order RaycastAll fills scratch in.
    for (const RaycastHit& h : scratch)
        if (!partOfVehicle(h)) {
            hit = h;
            return true;
        }
    // hit still holds a part of the vehicle here, so callers may read it as ground only when true
    // is returned.
    return false;
}

} // namespace fr
