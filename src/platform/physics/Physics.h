#pragma once
// The physics service as the game code calls it: layer lookups, gravity and casts against the
// current engine's world. Casts see the poses of the last physics step and never hit triggers.
#include <string>
#include <string_view>
#include <vector>

#include "platform/physics/PhysicsTypes.h"

namespace fr {

struct Physics {
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);

    static Vec3 gravity();
    static void SetGravity(Vec3 g);

    // Every cast takes its arguments in one order: where from, which way, how far, what it hit
    // (optional), then the layers it sees; PhysicsWorld's casts add the body to skip last.

    /// Nearest hit along `direction` (need not be unit) within maxDistance metres.
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity, RaycastHit* hit = nullptr,
                        LayerMask mask = kDefaultRaycastLayers);
    /// Every collider hit (its nearest point), sorted by distance.
    static std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                              LayerMask mask = kDefaultRaycastLayers);
    /// Nearest hit on the segment from start to end.
    static bool Linecast(Vec3 start, Vec3 end, RaycastHit* hit = nullptr,
                         LayerMask mask = kDefaultRaycastLayers);
};

} // namespace fr
