#pragma once
// Inside the physics service only: the Bullet side of bodies, colliders and joints. Nothing outside
// src/platform/physics/ includes this file, so no Bullet type reaches the game code.
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Handle.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace fr::phys {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform Pose(Vec3 p, const Quat& q) { return btTransform(ToBt(q.normalized()), ToBt(p)); }
inline bool SameTransform(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getBasis()[0] == b.getBasis()[0] &&
           a.getBasis()[1] == b.getBasis()[1] && a.getBasis()[2] == b.getBasis()[2];
}
/// kg: the least mass Bullet is handed, so a body of mass 0 (or a kinematic one) stays a body.
inline constexpr float kMinMass = 1e-7f;
/// The bit of a layer in a layer mask (none outside 0 to 31).
inline uint32_t Bit(int layer) { return (layer >= 0 && layer < 32) ? (1u << layer) : 0u; }

struct BodyRec;
struct ColliderRec;
struct WorldImpl;

enum ObjectKind : int { kKindCollider = 1, kKindBody = 2 };

/// What the pair filter and the casts need to know about a Bullet object, without a lookup.
struct FilterInfo {
    uint32_t layers = 0;       ///< layer bits of the collider (a body: of all its colliders)
    uint32_t collidesWith = 0; ///< union of the collision-matrix rows of those layers
    bool trigger = false;
    bool hasBody = false; ///< a body's compound, or a trigger that follows a body
    bool dynamic = false; ///< a non-kinematic body
    BodyRec* body = nullptr;
    ColliderRec* collider = nullptr; ///< null for a body's compound
};

struct SightMap; ///< see PhysicsCasts.cpp

/// Vertex and index copies a triangle mesh shape points into.
struct MeshData {
    std::vector<btScalar> verts; ///< x, y, z a vertex
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btTriangleInfoMap> edgeInfo;
    std::shared_ptr<SightMap> sight; ///< where its triangles lie, made at the first yes-or-no cast
};

struct ColliderRec {
    WorldImpl* world = nullptr;
    Collider* collider = nullptr;
    Handle<Collider> handle;
    uint64_t serial = 0;

    BodyRec* body = nullptr; ///< the body it belongs to, if any
    bool placed = false;     ///< in the Bullet world (own object) or in its body's compound
    bool bindDirty = true;
    int child = -1; ///< index in the body's compound (non-trigger body colliders)

    ShapeDesc desc;
    Vec3 scale{1, 1, 1};
    bool trigger = false;
    int layer = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<MeshData> mesh;
    std::unique_ptr<btCollisionObject> object; ///< static geometry and triggers
    FilterInfo filter;

    // Pose relative to the body's object frame (unscaled), for compound members.
    btTransform poseInBody = btTransform::getIdentity();
    float volume = 0;               ///< m^3, for sharing the body's mass
    btVector3 unitInertia{0, 0, 0}; ///< principal moments per kg, in the shape's frame
    float innerRadius = 0;          ///< m, radius of a sphere that fits inside

    btVector3 hullCenter{0, 0, 0}; ///< a hull in a body: a sphere round it, in the shape's frame
    float hullRadius = -1;         ///< m; below 0 for no hull

    uint64_t version = ~0ull; ///< transform version at the last sync
    const Transform* root = nullptr;
};

/// The static geometry around one body, gathered for its short casts (a vehicle's wheels) and reused
/// while they stay inside the gathered box and no static collider has come, gone or moved.
struct NearCache {
    struct Tri {
        btVector3 v0, v1, v2;
        btVector3 normal; ///< (v1 - v0) x (v2 - v0), not normalised
        ColliderRec* collider;
        int index;
        float dist, tolerance; ///< v0 . normal and the ray test's edge tolerance, as it works them out
    };
    struct Bounds {
        btVector3 lo, hi;
    };
    /// The triangles of one mesh, in a row of `tris`, kept in the mesh's own frame (sweeps only).
    struct Group {
        ColliderRec* collider;
        uint32_t begin, end;
        btTransform toLocal; ///< world to the mesh's frame, as when gathered
        btVector3 lo, hi;    ///< bounds of the group's triangles, in the mesh's frame
    };
    uint64_t revision = ~0ull; ///< WorldImpl::staticRevision when gathered
    uint32_t mask = 0;         ///< the casts' layer mask (a sweep: the layers its body collides with)
    uint32_t layers = 0;       ///< a sweep: the body's own layers
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};
    std::vector<Bounds> triBounds; ///< beside `tris`, so the cull walks a dense array
    std::vector<Tri> tris;
    std::vector<Group> groups;
    std::vector<ColliderRec*> others; ///< static colliders that are not triangle meshes

    /// A grid over x and z of the gathered box (wheel casts only). Each cell holds, as bits in
    /// triangle order, the triangles whose bounds reach into it, so a short cast tests only the
    /// triangles of the cells it crosses, in the order a scan of all of them would. A sweep's few
    /// triangles a mesh are scanned whole: a grid over them cost more than it saved.
    float gridX = 0, gridZ = 0;   ///< m, the grid's low corner
    float gridInv = 1;            ///< cells a metre
    int gridNx = 0, gridNz = 0;   ///< cells along x and z
    uint32_t gridWords = 0;       ///< 64-bit words a cell (one bit a triangle)
    std::vector<uint64_t> cells;  ///< gridNx * gridNz cells, x fastest
    std::vector<uint64_t> picked; ///< a cast's candidates: the union of its cells

    /// A sweep's candidates (see WorldImpl::PrepareSweep): the triangles of each group near the
    /// step's rays, in group and triangle order, and where each group's run ends.
    std::vector<uint32_t> swept;
    std::vector<uint32_t> sweptEnd;
    std::vector<btCollisionObject*> sweptObjects; ///< the other objects near them
};

struct BodyRec {
    WorldImpl* world = nullptr;
    RigidBody* rb = nullptr;
    uint64_t serial = 0;

    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRec*> children;                ///< compound order
    std::vector<ColliderRec*> triggers;                ///< trigger colliders that follow the body
    btTransform comLocal = btTransform::getIdentity(); ///< body (centre of mass) frame in the object's frame
    uint64_t frameVersion = 1;                         ///< bumps when comLocal changes
    FilterInfo filter;
    bool inWorld = false;
    bool massDirty = true;

    // Settings as last applied.
    float mass = -1;
    bool useGravity = true, kinematic = false;

    uint64_t version = ~0ull;
    // Gathered between steps.
    btVector3 accLin{0, 0, 0}, accAng{0, 0, 0}; ///< per second
    btVector3 dLin{0, 0, 0}, dAng{0, 0, 0};     ///< at once
    bool driven = false;
    bool movePos = false, moveRot = false;
    btVector3 targetPos{0, 0, 0};
    btQuaternion targetRot = btQuaternion::getIdentity();
    bool moved = false;        ///< kinematic moved this step: write the pose back
    btVector3 preVel{0, 0, 0}; ///< velocity carried into the last step
    float ccdRadius = 0;       ///< m, smallest half size; moving farther than this in a step is traced
    btVector3 boxHalf{0, 0, 0}, boxCenter{0, 0, 0}; ///< bounding box of the compound, body frame
    btVector3 impactVel{0, 0, 0}; ///< velocity before a traced hit took its normal part away
    bool hasImpact = false;
    std::unique_ptr<NearCache> near;  ///< made at its first near cast
    std::unique_ptr<NearCache> sweep; ///< made when it first moves fast (see ClampFastMotion)
};

struct JointRec {
    WorldImpl* world = nullptr;
    HingeJoint* joint = nullptr;
    uint64_t serial = 0;
    std::unique_ptr<btHingeConstraint> c;
    btJointFeedback feedback;
    BodyRec* a = nullptr;
    BodyRec* b = nullptr;
    uint64_t aFrame = 0, bFrame = 0;
    RigidBody* connected = nullptr; ///< as when built
    bool dirty = true;
    bool inWorld = false;
    // Limits as last applied.
    bool useLimits = false;
    float lo = 0, hi = 0;
};

/// One contact point between two colliders after a step.
struct RawPoint {
    ColliderRec* a;
    ColliderRec* b;
    btVector3 point;
    btVector3 normalOnB; ///< from b towards a
    float distance;
    float impulse;
};

struct CollisionKey {
    uint64_t actor = 0; ///< serial of the receiving body (or static collider)
    uint64_t other = 0; ///< serial of the other collider
    auto operator<=>(const CollisionKey&) const = default;
};

struct CollisionState {
    CollisionKey key;
    BodyRec* actorBody = nullptr;         ///< the receiver, if a body
    ColliderRec* actorCollider = nullptr; ///< the receiver, if static
    ColliderRec* other = nullptr;
};

struct TriggerState {
    uint64_t a = 0, b = 0; ///< serials, a < b
    ColliderRec* ra = nullptr;
    ColliderRec* rb = nullptr;
    auto Key() const { return std::pair(a, b); }
};

/// Whether two objects may touch: the collision matrix, triggers only against bodies, and at least
/// one side moving under the solver.
bool PairAllowed(const FilterInfo& a, const FilterInfo& b);

class PairFilter : public btOverlapFilterCallback {
  public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

/// A contact callback waiting to be delivered to every component of one object.
struct Event {
    enum class Kind : uint8_t {
        TriggerEnter,
        TriggerStay,
        TriggerExit,
        CollisionEnter,
        CollisionStay,
        CollisionExit
    };
    Kind kind = Kind::TriggerEnter;
    Handle<GameObject> receiver;
    Handle<Collider> other; ///< the collider passed to trigger hooks; the Collision's collider
    CollisionKey key;       ///< collisions
    std::pair<uint64_t, uint64_t> triggerKey; ///< triggers
    Collision collision;                      ///< collisions
};

struct WorldImpl {
    Engine* engine = nullptr;
    PhysicsWorld* owner = nullptr;

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::vector<std::unique_ptr<btCollisionAlgorithmCreateFunc>> quickConvex; ///< see QuickConvexCreate
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    PairFilter filter;

    std::vector<std::unique_ptr<ColliderRec>> colliders; ///< first-enabled order
    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<std::unique_ptr<JointRec>> joints;
    std::unordered_map<const Transform*, BodyRec*> bodyByTransform; ///< lookups only, never iterated
    uint64_t nextSerial = 1;
    uint64_t staticRevision = 0; ///< bumps when static geometry comes, goes or moves

    uint32_t castLayers = 0;      ///< layers of every object a cast can hit (see CastLayers)
    bool castLayersKnown = false; ///< cleared when an object comes into the world or leaves it
    struct CastObject {
        uint32_t layers;
        btCollisionObject* object;
    };
    std::vector<CastObject> castObjects; ///< those objects, made with castLayers

    bool structureDirty = true;
    bool rebindAll = true;
    uint64_t settingsRevision = 0;
    Vec3 gravity;
    std::array<uint32_t, 32> matrix{}; ///< collision matrix as last applied
    bool unloadPending = false;
    bool shuttingDown = false;
    float lastDt = 0.02f;

    struct FastBody {
        BodyRec* body;
        btVector3 from;
    };
    std::vector<FastBody> fast; ///< bodies traced after this step
    struct Ray {
        btVector3 from, to;
        float reach;
    };
    std::vector<Ray> rays; ///< one fast body's traces
    static constexpr size_t kSpareSweeps = 8;
    std::vector<std::unique_ptr<NearCache>> spareSweeps; ///< fast bodies' caches, ready to be taken

    std::vector<RawPoint> points;
    std::vector<CollisionState> collisions; ///< sorted by key
    std::vector<TriggerState> triggers;     ///< sorted by key
    // Per-step scratch, cleared and reused so a running step allocates nothing.
    struct Sided {
        CollisionKey key;
        uint32_t point;
        bool receiverIsA;
    };
    std::vector<Sided> sidedScratch;                 ///< one contact point as seen by one side
    std::vector<TriggerState> trigScratch;           ///< this step's trigger pairs
    std::vector<CollisionState> nowScratch;          ///< this step's collisions
    std::vector<Event> stepEvents;                   ///< this step's events
    static constexpr size_t kSpareContactLists = 64; ///< made with the world
    static constexpr size_t kContactsPerList = 16;
    std::vector<std::vector<ContactPoint>> spareContacts; ///< contact lists of delivered events
    std::vector<Handle<Component>> deliverScratch;        ///< receivers of one event
    std::vector<Event> purgeScratch;                      ///< exits of a leaving collider or body

    void CreateWorld();
    void DestroyWorld();

    // Registration (components' OnEnable / OnDisable).
    ColliderRec* AddCollider(Collider& c);
    void RemoveCollider(ColliderRec* r, bool deliver);
    BodyRec* AddBody(RigidBody& b);
    void RemoveBody(BodyRec* r, bool deliver);
    JointRec* AddJoint(HingeJoint& j);
    void RemoveJoint(JointRec* r);
    std::vector<Event> BorrowPurgeList();
    void ReturnPurgeList(std::vector<Event>& list);

    // Structure.
    void SyncSettings();
    void SyncStructure();
    void PollCollider(ColliderRec& r);
    void PollBody(BodyRec& b);
    BodyRec* FindBody(const Transform& t) const;
    void Place(ColliderRec& r);
    void Unplace(ColliderRec& r);
    bool BuildShape(ColliderRec& r);
    void RecomputeMass(BodyRec& b);
    void UpdateBodyFilter(BodyRec& b);
    void ReaddBody(BodyRec& b);
    void AddBodyToWorld(BodyRec& b);
    void RemoveBodyFromWorld(BodyRec& b);
    void BuildJoint(JointRec& j);
    void DropJoint(JointRec& j);
    void DropJointsOf(BodyRec& b);

    // Step.
    void SyncPoses(float dt);
    void ApplyForces(float dt);
    void DriveJoints(); ///< hinge limits and springs, after the bodies' forces
    void NoteFastBodies(float dt);
    void ClampFastMotion();
    void WriteBack();
    void CheckJoints();
    void GatherContacts();
    void Diff(std::vector<Event>& out);
    void Deliver(std::vector<Event>& events);

    // Contacts that end because a component leaves.
    void PurgeCollider(ColliderRec& r, std::vector<Event>& out);
    void PurgeBody(BodyRec& b, std::vector<Event>& out);
    void TriggerEvents(Event::Kind k, const TriggerState& s, std::vector<Event>& out) const;
    bool HasTrigger(std::pair<uint64_t, uint64_t> key) const;
    bool HasCollision(const CollisionKey& key) const;
    void Rebuild();

    // Poses.
    btTransform ObjectWorld(const Transform& t) const;
    void ChainToBody(const Transform& t, const BodyRec& b, Vec3 center, btTransform& pose, Vec3& scale) const;
    btTransform ColliderWorld(const ColliderRec& r) const;

    ColliderRec* ColliderAt(const btCollisionObject* co, int index) const;
    /// The layers of the objects in the world that casts can hit: a cast on none of them hits nothing.
    uint32_t CastLayers();

    /// Readies the static geometry around `b` for rays inside the box from `lo` to `hi` (a fast
    /// body's traces of one step): gathered (what `cb` accepts, kept while the rays stay inside it),
    /// and each mesh's triangles near the box picked once for all of the rays.
    void PrepareSweep(BodyRec& b, const btVector3& lo, const btVector3& hi,
                      btCollisionWorld::RayResultCallback& cb);
    /// What world->rayTest(from, to, cb) reports for a ray that starts near `b` (a fast body's trace),
    /// found among the static geometry gathered around `b` and the other bodies. The ray lies in
    /// the box of the last PrepareSweep, and `cb` accepts what that one's did.
    void RayTestNearBody(BodyRec& b, const btVector3& from, const btVector3& to,
                         btCollisionWorld::RayResultCallback& cb);
};

/// The collider a shape wrapper stands for during narrow phase (per child of a compound).
ColliderRec* RecOfWrapper(const btCollisionObjectWrapper* w);

} // namespace fr::phys
