#include "platform/physics/CompoundMeshAlgorithm.h"

#include "platform/physics/ConvexMeshAlgorithm.h"
#include "platform/physics/MotionBound.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <array>
#include <cstdint>
#include <cstring>

namespace fr::phys {

namespace {

constexpr int kMaxChildren = 24;   // bodies with more colliders always go the whole way
constexpr int kProofChildren = 16; // bodies with more colliders go without proofs
constexpr int kProofs = 128;       // proofs kept at once, one a body and mesh near each other

// The room a whole test tries to prove, along the ground: doubled while a proof is outrun before it
// is used, halved when triangles lie within it. Cars cover 0.3 to 0.6 m a step. Up and down, where
// a body on its wheels barely moves and the road lies a few tenths below, the room is a 32nd: with
// more, a proof over the road fails for the road itself and is tried again and again.
constexpr btScalar kRoomMax = 6.0f;    // m
constexpr btScalar kRoomStart = 1.0f;  // m
constexpr btScalar kRoomMin = 0.2f;    // m
constexpr btScalar kRoomUp = 0.03125f; // of the room along the ground
constexpr int kUpAxis = 1;
constexpr int kRestSteps = 8;        // steps without trying, where no room is worth proving
constexpr btScalar kTurnRoom = 0.2f; // 2 sin(a / 2) of the turn a proof allows: about 11.5 degrees
// Kept back from the room and the turn: the rounding of the poses, the bound and the tests.
constexpr btScalar kRoundRoom = 0.005f; // m
constexpr btScalar kRoundTurn = 0.002f;

/// Whether a pose is bit for bit the one kept (a copy keeps every bit).
bool SamePose(const btTransform& a, const btTransform& kept) {
    return std::memcmp(&a, &kept, sizeof(btTransform)) == 0;
}

/// Whether two boxes overlap by more than `room[k]` along every axis k: they still overlap after
/// either's points move by less than that (each face of a point set's box moves no more than they).
bool OverlapBeyond(const btVector3& aLo, const btVector3& aHi, const btVector3& bLo, const btVector3& bHi,
                   const btVector3& room) {
    for (int i = 0; i < 3; ++i)
        if (aLo[i] + room[i] > bHi[i] || aHi[i] - room[i] < bLo[i]) return false;
    return true;
}

/// Whether two boxes are apart by more than `room[k]` along some axis k.
bool ApartBeyond(const btVector3& aLo, const btVector3& aHi, const btVector3& bLo, const btVector3& bHi,
                 const btVector3& room) {
    for (int i = 0; i < 3; ++i)
        if (aLo[i] - room[i] > bHi[i] || aHi[i] + room[i] < bLo[i]) return true;
    return false;
}

bool Unturned(const btMatrix3x3& m) {
    return m[0] == btVector3(1, 0, 0) && m[1] == btVector3(0, 1, 0) && m[2] == btVector3(0, 0, 1);
}

/// The room along each axis for `ground` along the ground.
btVector3 RoomFor(btScalar ground) {
    btVector3 room(ground, ground, ground);
    room[kUpAxis] = ground * kRoomUp;
    return room;
}

/// Whether any triangle reported may touch one of the colliders, and whether any may reach one of
/// them within their widened room (asked only while none has).
class TrianglesNear : public btTriangleCallback {
  public:
    TrianglesNear(const ConvexReach* reaches, int count, bool widened)
        : clearWide(widened), reaches_(reaches), count_(count) {}
    void processTriangle(btVector3* t, int, int) override {
        if (any) return;
        for (int i = 0; i < count_; ++i)
            if (reaches_[i].MayTouch(t)) {
                any = true;
                return;
            }
        if (!clearWide) return;
        for (int i = 0; i < count_; ++i)
            if (reaches_[i].MayReach(t)) {
                clearWide = false;
                return;
            }
    }
    bool any = false;
    bool clearWide; ///< no triangle so far may reach within the room

  private:
    const ConvexReach* reaches_;
    int count_;
};

} // namespace

/// While `holds`: at the pose of the last whole test, every triangle lay out of every collider's
/// reach widened by `roomAxes` and kTurnRoom (ConvexReach::MayReach); each collider with an
/// algorithm overlapped the mesh's bounds by more than roomAxes[k] along each axis k, and each
/// without one lay farther than that from them along some axis (or was kept off by the pair
/// callback, which is asked again each step). So at any pose where no point of the colliders' turned
/// boxes has moved roomAxes[k] along an axis k (MotionBound, about a ball that holds all of them) and
/// no axis has turned kTurnRoom, the whole test would find the same: no triangle within reach, no
/// algorithm to make or drop. That holds while the mesh stays where it was and the colliders stay
/// the same shapes at the same places in the body. Their contact lists stay empty while the steps
/// are skipped, since only Bullet's pass fills them; they are looked at all the same.
struct CompoundMeshAlgorithm::Proof {
    bool holds = false;
    btScalar room = 0;  ///< m along the ground, as tried
    btVector3 roomAxes; ///< m along each axis (of the world and the mesh alike)
    MotionBound motion;
    const btCollisionShape* compound = nullptr;
    const btCollisionShape* mesh = nullptr;
    btTransform meshPose;
    int revision = 0;
    int children = 0;
    uint32_t askAgain = 0; ///< children without an algorithm kept off by the pair callback
    int uses = 0;          ///< steps skipped on it
    std::array<const btCollisionShape*, kProofChildren> childShape;
    std::array<btTransform, kProofChildren> childPose; ///< in the compound
    std::array<const btPersistentManifold*, kProofChildren> manifold;

    // How much room the next whole test tries to prove.
    btScalar nextRoom = kRoomStart;
    btScalar failedAt = BT_LARGE_FLOAT; ///< the least room found too wide since the last rest
    int rest = 0;

    bool Holds(const btCollisionObjectWrapper* compoundWrap, const btCollisionObjectWrapper* meshWrap,
               const btCompoundShape& shape) const {
        if (compoundWrap->getCollisionShape() != compound || meshWrap->getCollisionShape() != mesh ||
            shape.getUpdateRevision() != revision || shape.getNumChildShapes() != children ||
            !SamePose(meshWrap->getWorldTransform(), meshPose))
            return false;
        for (int i = 0; i < children; ++i) {
            if (shape.getChildShape(i) != childShape[size_t(i)] ||
                !SamePose(shape.getChildTransform(i), childPose[size_t(i)]))
                return false;
            if (manifold[size_t(i)] && manifold[size_t(i)]->getNumContacts() > 0) return false;
            if ((askAgain >> i & 1u) && gCompoundChildShapePairCallback &&
                gCompoundChildShapePairCallback(mesh, shape.getChildShape(i)))
                return false;
        }
        const btVector3 kept(kRoundRoom, kRoundRoom, kRoundRoom);
        return motion.Within(compoundWrap->getWorldTransform(), roomAxes - kept, kTurnRoom - kRoundTurn);
    }

    /// The room to try at this whole test (0: none).
    btScalar Room() {
        if (rest > 0) {
            --rest;
            if (rest == 0) nextRoom = kRoomStart;
            return 0;
        }
        return nextRoom;
    }
    /// The last proof ran out.
    void Ended() {
        holds = false;
        if (2 * room < failedAt && room < kRoomMax) {
            nextRoom = btMin(2 * room, kRoomMax);
        } else if (uses == 0) {
            Rest(); // outrun at once, and no wider room to be had
        }
    }
    /// Triangles or the mesh's bounds lay within the room tried.
    void TooWide(btScalar tried) {
        failedAt = btMin(failedAt, tried);
        nextRoom = tried * 0.5f;
        if (nextRoom < kRoomMin) Rest();
    }
    void Reset() {
        holds = false;
        nextRoom = kRoomStart;
        failedAt = BT_LARGE_FLOAT;
        rest = 0;
    }
    void Rest() {
        rest = kRestSteps;
        failedAt = BT_LARGE_FLOAT;
    }
};

namespace {

/// Every pair's proof, in one fixed store: no step allocates for them. The physics runs on one
/// thread; a pair that finds the store empty goes without.
struct ProofStore {
    std::array<CompoundMeshAlgorithm::Proof, kProofs> proofs;
    std::array<CompoundMeshAlgorithm::Proof*, kProofs> free;
    int freeCount = -1; ///< -1 until first used
};

ProofStore& Store() {
    static ProofStore store;
    return store;
}

CompoundMeshAlgorithm::Proof* TakeProof() {
    ProofStore& s = Store();
    if (s.freeCount < 0) {
        for (int i = 0; i < kProofs; ++i) s.free[size_t(i)] = &s.proofs[size_t(i)];
        s.freeCount = kProofs;
    }
    if (s.freeCount == 0) return nullptr;
    CompoundMeshAlgorithm::Proof* p = s.free[size_t(--s.freeCount)];
    p->Reset();
    return p;
}

} // namespace

CompoundMeshAlgorithm::CompoundMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                             const btCollisionObjectWrapper* body0,
                                             const btCollisionObjectWrapper* body1, bool swapped)
    : btCompoundCollisionAlgorithm(ci, body0, body1, swapped) {}

CompoundMeshAlgorithm::~CompoundMeshAlgorithm() {
    if (proof_) Store().free[size_t(Store().freeCount++)] = proof_;
}

void CompoundMeshAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                             const btCollisionObjectWrapper* body1,
                                             const btDispatcherInfo& info, btManifoldResult* out) {
    if (NothingNear(m_isSwapped ? body1 : body0, m_isSwapped ? body0 : body1, *out)) return;
    if (proof_) proof_->holds = false; // Bullet's pass may make, drop and fill the children's algorithms
    btCompoundCollisionAlgorithm::processCollision(body0, body1, info, out);
}

bool CompoundMeshAlgorithm::NothingNear(const btCollisionObjectWrapper* compoundWrap,
                                        const btCollisionObjectWrapper* meshWrap,
                                        const btManifoldResult& out) {
    const btCollisionShape* meshShape = meshWrap->getCollisionShape();
    if (meshShape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE || out.m_closestPointDistanceThreshold > 0)
        return false;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    const int n = m_childCollisionAlgorithms.size();
    if (compound->getUpdateRevision() != m_compoundShapeRevision || n != compound->getNumChildShapes() ||
        n > kMaxChildren)
        return false;
    if (proof_ && proof_->holds) {
        if (proof_->Holds(compoundWrap, meshWrap, *compound)) {
            ++proof_->uses;
            return true;
        }
        proof_->Ended();
    }
    if (!proof_) proof_ = TakeProof();
    // Proofs are made in the mesh's frame and checked in the world's: only for an unturned mesh.
    const btScalar room = proof_ && n <= kProofChildren && Unturned(meshWrap->getWorldTransform().getBasis())
                              ? proof_->Room()
                              : 0;
    Proof* const proof = proof_; // used only while trying a room
    const btVector3 roomAxes = RoomFor(room);
    bool wide = room > 0;  // still trying to prove the room
    uint32_t askAgain = 0; // children kept off by the pair callback
    btScalar radius = 0;   // of a ball about the compound's origin holding every collider's box
    btVector3 meshLo, meshHi;
    meshShape->getAabb(meshWrap->getWorldTransform(), meshLo, meshHi);
    const btTransform toMesh = meshWrap->getWorldTransform().inverse();
    const btScalar meshMargin = static_cast<const btConcaveShape*>(meshShape)->getMargin();
    std::array<ConvexReach, kMaxChildren> reaches;
    int count = 0;
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (int i = 0; i < n; ++i) {
        const btCollisionShape* child = compound->getChildShape(i);
        const btTransform childWorld = compoundWrap->getWorldTransform() * compound->getChildTransform(i);
        btVector3 a, b;
        child->getAabb(childWorld, a, b);
        const bool overlaps = TestAabbAgainstAabb2(a, b, meshLo, meshHi);
        btCollisionAlgorithm* algo = m_childCollisionAlgorithms[i];
        if (!algo) {
            const bool kept = gCompoundChildShapePairCallback != nullptr;
            if (overlaps) {
                // Bullet would make this child's algorithm now, unless the pair callback keeps it off.
                if (!kept || gCompoundChildShapePairCallback(meshShape, child)) return false;
                askAgain |= 1u << i;
            } else if (wide && !ApartBeyond(a, b, meshLo, meshHi, roomAxes)) {
                // It may come to overlap within the room.
                if (!kept || gCompoundChildShapePairCallback(meshShape, child))
                    wide = false;
                else
                    askAgain |= 1u << i;
            }
        } else {
            if (!overlaps || !child->isConvex())
                return false; // Bullet would drop it, or it is not a plain shape
            manifolds_.resize(0);
            algo->getAllContactManifolds(manifolds_);
            if (manifolds_.size() != 1 || manifolds_[0]->getNumContacts() > 0) return false;
            ConvexReach& r = reaches[size_t(count++)] = ConvexReach(
                *child, toMesh * childWorld, meshMargin, manifolds_[0]->getContactBreakingThreshold());
            lo.setMin(r.lo);
            hi.setMax(r.hi);
            if (wide && !OverlapBeyond(a, b, meshLo, meshHi, roomAxes)) wide = false;
            if (wide) {
                r.Widen(roomAxes, kTurnRoom);
                proof->manifold[size_t(i)] = manifolds_[0];
            }
        }
        if (wide) {
            // The collider's box, as ConvexReach turns it, about the compound's origin.
            btVector3 boxLo, boxHi;
            child->getAabb(btTransform::getIdentity(), boxLo, boxHi);
            const btVector3 centre = compound->getChildTransform(i) * ((boxLo + boxHi) * 0.5f);
            radius = btMax(radius, centre.length() + ((boxHi - boxLo) * 0.5f).length());
            proof->childShape[size_t(i)] = child;
            proof->childPose[size_t(i)] = compound->getChildTransform(i);
            if (!algo) proof->manifold[size_t(i)] = nullptr;
        }
    }
    if (count > 0) {
        TrianglesNear near(reaches.data(), count, wide);
        const btVector3 grow = wide ? roomAxes : btVector3(0, 0, 0);
        static_cast<const btConcaveShape*>(meshShape)->processAllTriangles(&near, lo - grow, hi + grow);
        if (near.any) return false;
        wide = near.clearWide;
    }
    if (room > 0 && !wide) {
        proof->TooWide(room);
    } else if (wide) {
        proof->holds = true;
        proof->uses = 0;
        proof->room = room;
        proof->roomAxes = roomAxes;
        proof->motion = MotionBound(compoundWrap->getWorldTransform(), btVector3(0, 0, 0), radius);
        proof->compound = compound;
        proof->mesh = meshShape;
        proof->meshPose = meshWrap->getWorldTransform();
        proof->revision = compound->getUpdateRevision();
        proof->children = n;
        proof->askAgain = askAgain;
    }
    return true;
}

} // namespace fr::phys
