// Ray and line casts. Triggers are never hit; layers are tested per collider, also inside compounds.
#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsSettings.h"

namespace fr {

using namespace phys;

namespace {

constexpr float kMaxRayLength = 1e4f; // m; an "infinite" ray stops here to keep the hit fraction precise

struct RayHitRec {
    ColliderRec* collider;
    float fraction;
    btVector3 normal;
    int triangle;
};

class RayCallback : public btCollisionWorld::RayResultCallback {
  public:
    /// With `all`, every hit goes into `all` (cleared first, its capacity kept between casts);
    /// without, only the nearest is kept in `nearest`: neither allocates once warm.
    RayCallback(const WorldImpl& w, uint32_t mask, const BodyRec* ignore, std::vector<RayHitRec>* all)
        : world_(w), mask_(mask), ignore_(ignore), all_(all) {
        if (all_) all_->clear();
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* f = static_cast<const FilterInfo*>(co->getUserPointer());
        if (!f || f->trigger) return false;
        if (ignore_ && f->body == ignore_) return false;
        return (f->layers & mask_) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        auto* f = static_cast<const FilterInfo*>(r.m_collisionObject->getUserPointer());
        ColliderRec* c = world_.ColliderAt(r.m_collisionObject, index);
        if (!c || !((mask_ >> c->layer) & 1u) || c->trigger) return m_closestHitFraction;
        int triangle = (f && f->collider && c->mesh) ? index : -1;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (all_) {
            for (RayHitRec& h : *all_)
                if (h.collider == c) {
                    if (r.m_hitFraction < h.fraction) h = {c, r.m_hitFraction, n, triangle};
                    return m_closestHitFraction;
                }
            all_->push_back({c, r.m_hitFraction, n, triangle});
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        nearest = {c, r.m_hitFraction, n, triangle};
        found = true;
        return r.m_hitFraction;
    }

    RayHitRec nearest{};
    bool found = false;

  private:
    const WorldImpl& world_;
    uint32_t mask_;
    const BodyRec* ignore_;
    std::vector<RayHitRec>* all_;
};

RaycastHit ToHit(const RayHitRec& h, Vec3 origin, Vec3 dir, float length) {
    RaycastHit out;
    out.distance = h.fraction * length;
    out.point = origin + dir * out.distance;
    out.normal = FromBt(h.normal).normalized();
    out.collider = h.collider->collider;
    out.rigidbody = h.collider->body ? h.collider->body->rb : nullptr;
    out.transform = out.rigidbody ? &out.rigidbody->transform() : &out.collider->transform();
    out.triangleIndex = h.triangle;
    return out;
}

bool Prepare(Vec3& dir, float& maxDistance) {
    float len = dir.magnitude();
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return false;
    dir = dir / len;
    maxDistance = std::min(maxDistance, kMaxRayLength);
    return true;
}

} // namespace

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, LayerMask mask,
                           const RigidBody* ignore) {
    if (!origin.isFinite() || !Prepare(direction, maxDistance)) return false;
    SyncStructure();
    RayCallback cb(*impl_, mask.value, ignore ? ignore->rec_ : nullptr, nullptr);
    btVector3 from = ToBt(origin), to = ToBt(origin + direction * maxDistance);
    impl_->world->rayTest(from, to, cb);
    if (!cb.found) return false;
    if (hit) *hit = ToHit(cb.nearest, origin, direction, maxDistance);
    return true;
}

int PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, std::vector<RaycastHit>& hits,
                             LayerMask mask, const RigidBody* ignore) {
    hits.clear();
    if (!origin.isFinite() || !Prepare(direction, maxDistance)) return 0;
    SyncStructure();
    static std::vector<RayHitRec> scratch; // one game thread; reused so a warm cast allocates nothing
    RayCallback cb(*impl_, mask.value, ignore ? ignore->rec_ : nullptr, &scratch);
    impl_->world->rayTest(ToBt(origin), ToBt(origin + direction * maxDistance), cb);
    std::sort(scratch.begin(), scratch.end(), [](const RayHitRec& a, const RayHitRec& b) {
        return a.fraction != b.fraction ? a.fraction < b.fraction : a.collider->serial < b.collider->serial;
    });
    hits.reserve(scratch.size());
    for (const RayHitRec& h : scratch) hits.push_back(ToHit(h, origin, direction, maxDistance));
    return int(hits.size());
}

bool PhysicsWorld::Linecast(Vec3 start, Vec3 end, RaycastHit* hit, LayerMask mask) {
    Vec3 d = end - start;
    return Raycast(start, d, d.magnitude(), hit, mask);
}

// ---- the static facade ---------------------------------------------------------------------------

namespace {
PhysicsWorld* CurrentWorld() {
    if (!Engine::HasCurrent()) return nullptr;
    return &Engine::Current().GetSystem<PhysicsWorld>();
}
} // namespace

int Physics::NameToLayer(std::string_view name) { return PhysicsSettings::Get().NameToLayer(name); }
std::string Physics::LayerToName(int layer) { return PhysicsSettings::Get().LayerToName(layer); }
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    PhysicsSettings::Get().IgnoreLayerCollision(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    return PhysicsSettings::Get().GetIgnoreLayerCollision(a, b);
}
Vec3 Physics::gravity() { return PhysicsSettings::Get().gravity; }
void Physics::SetGravity(Vec3 g) {
    PhysicsSettings& s = PhysicsSettings::Get();
    s.gravity = g;
    s.Touch();
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask) {
    PhysicsWorld* w = CurrentWorld();
    return w && w->Raycast(origin, direction, maxDistance, &hit, mask);
}
bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) {
    PhysicsWorld* w = CurrentWorld();
    return w && w->Raycast(origin, direction, maxDistance, nullptr, mask);
}
std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) {
    std::vector<RaycastHit> hits;
    if (PhysicsWorld* w = CurrentWorld()) w->RaycastAll(origin, direction, maxDistance, hits, mask);
    return hits;
}
bool Physics::Linecast(Vec3 start, Vec3 end, RaycastHit& hit, LayerMask mask) {
    PhysicsWorld* w = CurrentWorld();
    return w && w->Linecast(start, end, &hit, mask);
}
bool Physics::Linecast(Vec3 start, Vec3 end, LayerMask mask) {
    PhysicsWorld* w = CurrentWorld();
    return w && w->Linecast(start, end, nullptr, mask);
}

} // namespace fr
