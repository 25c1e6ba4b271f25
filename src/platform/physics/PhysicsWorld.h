#pragma once
// The simulation of one engine: every enabled rigid body, collider and joint, stepped by the frame
// loop. Obtain it with engine.GetSystem<PhysicsWorld>(). Each step:
//   1. bring over what game code changed: fields, new and removed components, moved transforms
//   2. apply the forces gathered since the last step, then one Bullet step of exactly dt
//   3. write the body poses back to their transforms
//   4. trigger and collision callbacks, in the order of the colliders' first enabling
// Trigger hooks go to the components of both colliders' objects and of their bodies' objects, once
// a pair of colliders. Collision hooks go to each side's body object (or static collider's object),
// once for each collider of the other side it touches. Every component of an active object hears
// them, enabled or not; objects being destroyed hear nothing more. A collider or body that leaves
// (disabled, deactivated, destroyed) sends the exits of its contacts at once, while it is whole.
// A scene switch gives a fresh world, so a scene runs the same however it was reached.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsTypes.h"

namespace fr {

class Collider;
class HingeJoint;

namespace phys {
struct WorldImpl;
}

class PhysicsWorld : public EngineSystem {
  public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    int order() const override { return 0; }
    void PhysicsStep(float dt) override;
    void SceneUnloading() override;
    void SceneLoaded() override;

    /// Nearest hit; `ignore` skips every collider of that body (a wheel's own vehicle).
    bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity, RaycastHit* hit = nullptr,
                 LayerMask mask = kDefaultRaycastLayers, const RigidBody* ignore = nullptr);
    /// Every collider hit once (its nearest point), sorted by distance; returns the count.
    int RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, std::vector<RaycastHit>& hits,
                   LayerMask mask = kDefaultRaycastLayers, const RigidBody* ignore = nullptr);
    bool Linecast(Vec3 start, Vec3 end, RaycastHit* hit = nullptr, LayerMask mask = kDefaultRaycastLayers);
    /// Raycast skipping `body`'s colliders, for short casts made from near it many times a step (a
    /// vehicle's wheels): the same answer for much less. The static geometry around the body is
    /// gathered once and reused while the casts stay inside it and no static collider changes;
    /// bodies are tested each cast. Casts longer than a few metres take the plain path.
    bool RaycastNear(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, LayerMask mask,
                     const RigidBody& body);

    /// Brings structural changes (new colliders, bodies, shapes) in now; steps and casts do this.
    void SyncStructure();

    struct Stats {
        int bodies = 0;
        int colliders = 0;
        int joints = 0;
        int manifolds = 0;     ///< Bullet contact manifolds after the last step
        int touchingPairs = 0; ///< collision receivers plus trigger pairs in contact
    };
    Stats stats() const;

    Engine& engine() const { return *engine_; }
    phys::WorldImpl& impl() { return *impl_; }

  private:
    friend class RigidBody;
    friend class Collider;
    friend class HingeJoint;
    void Add(RigidBody& b);
    void Remove(RigidBody& b);
    void Add(Collider& c);
    void Remove(Collider& c);
    void Add(HingeJoint& j);
    void Remove(HingeJoint& j);

    Engine* engine_;
    std::unique_ptr<phys::WorldImpl> impl_;
};

} // namespace fr
