#pragma once
// Vehicle damage: hard contacts wear down the engine and gearbox (and the player's health gauge
// with them), dent the body meshes and collision hull, push panels and suspensions, knock wheels,
// hover units and loose parts off and shatter glass and lamps. Repair() undoes all of it.
//
// Every damage point follows the same falloff: with E the point's strength, a vertex at distance d
// moves when g(d) = 0.001 E / d^E exceeds 0.001, i.e. within d < E^(1/E) of the point.
#include <vector>

#include "physics/DentCells.h"
#include "physics/DentNormals.h"
#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"

namespace fr {

class VehicleParent;
class RaceLink;

/// Vertices of one deformable mesh or collider: as edited, and as loaded.
struct meshVerts {
    std::vector<Vec3> verts;        ///< current, mesh-local
    std::vector<Vec3> initialVerts; ///< as loaded, restored by repair

    static void Fields(StructFields<meshVerts>& f);
};

class VehicleDamage : public Component {
  public:
    // ---- found at start
    Transform* tr = nullptr;  ///< own transform
    Handle<RigidBody> rb;     ///< the vehicle body
    Handle<VehicleParent> vp; ///< the vehicle hub

    // ---- health settings and state
    float strength = 1;                ///< resistance to damage, 0..1; 1 means no damage
    float damageFactor = 1;            ///< multiplier on impact strength (raised to 0 if negative)
    float maxCollisionMagnitude = 100; ///< m/s cap on the impact speed used
    int maxCollisionPoints = 2;        ///< contact points used per collision
    float collisionIgnoreHeight = 0;   ///< m: contacts at or below this height (own frame) are ignored
    float collisionTimeGap = 0.1f;     ///< s between two damaging collisions
    float hitTime = 0;                 ///< state: s until the next collision may damage
    std::vector<Handle<GameObject>> damageParts; ///< objects whose Motor or Transmission take damage
    Handle<RaceLink> vehicleMenu;                ///< the race controller on the "Canvas" object

    // ---- shape settings and state
    bool ignoreGroundedWheels = false; ///< a grounded wheel's suspension (or hover unit) takes no damage
    bool seamlessDeform = false;       ///< dent every vertex straight along the force, no offset term
    bool usePerlinNoise = true;        ///< vary the offset term by a noise pattern
    bool calculateNormals = true;      ///< recompute mesh normals after a dent
    std::vector<Handle<MeshFilter>> deformMeshes;      ///< deformable visual meshes
    std::vector<bool> damagedMeshes;                   ///< state: changed since the last finish
    std::vector<MeshPtr> tempMeshes;                   ///< state: the per-vehicle copies edited
    std::vector<meshVerts> meshVertices;               ///< state: per mesh
    std::vector<Handle<MeshCollider>> deformColliders; ///< deformable collision meshes
    std::vector<bool> damagedCols;                     ///< state: changed since the last finish
    std::vector<MeshPtr> tempCols;                     ///< state: copies of the colliders' meshes
    std::vector<meshVerts> colVertices;                ///< state: per collider
    std::vector<Handle<GameObject>> displaceParts;     ///< panels, suspensions, hover units, loose parts
    std::vector<Vec3> initialPartPositions;            ///< state: their local positions at start

    /// Damage at a contact, limited to its own force when no limit is given.
    void ApplyDamage(const ContactPoint& contact, Vec3 force);
    void ApplyDamage(const ContactPoint& contact, Vec3 force, float forceLimit);
    /// Damage at a point with the force's direction as the surface normal.
    void ApplyDamage(Vec3 point, Vec3 force);
    void ApplyDamage(Vec3 point, Vec3 force, float forceLimit);
    /// Every point with the same force, then one finish.
    void ApplyDamage(const std::vector<Vec3>& points, Vec3 force);
    void ApplyDamage(const std::vector<Vec3>& points, Vec3 force, float forceLimit);
    /// Writes the changed vertices back to the meshes and colliders.
    void FinalizeDamage();
    /// Engine and gearbox to full health; meshes, colliders, parts, wheels and hover units restored.
    void Repair();

    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& col) override;
    void OnDestroy() override;

    /// The quantities of one damage point (exposed for the tests and the benchmark).
    struct Point {
        float F = 0, D = 0, E = 0, M = 1, A = 0, K = 0;
        float radius = 0;   ///< m: g(d) > 0.001 exactly for d below this
        bool valid = false; ///< finite and strong enough to do anything
    };
    Point Quantities(Vec3 point, Vec3 force, Vec3 normal, const RigidBody* other) const;
    /// The falloff g(d) = 0.001 E / d^E.
    static float Falloff(float E, float d);

  private:
    void DamageApplication(Vec3 point, Vec3 force, Vec3 normal, float forceLimit, const RigidBody* other);
    void HealthShare(const Point& q, Vec3 point);
    void DeformMeshes(const Point& q, Vec3 point, Vec3 fc, Vec3 u);
    void DeformColliders(const Point& q, Vec3 point, Vec3 fc);
    void DisplaceParts(const Point& q, Vec3 point, Vec3 fc);
    void SetUp();
    bool isPlayer() const;

    bool setUp_ = false;
    std::vector<DentNormals> dentNormals_; ///< per deformable mesh: its normals, kept around the dents
    std::vector<DentCells> dentCells_;     ///< per deformable mesh: its vertices by place
};

} // namespace fr
