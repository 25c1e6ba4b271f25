// Ray and line casts. Triggers are never hit; layers are tested per collider, also inside compounds.
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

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

    const BodyRec* ignored() const { return ignore_; }

    RayHitRec nearest{};
    bool found = false;

  private:
    const WorldImpl& world_;
    uint32_t mask_;
    const BodyRec* ignore_;
    std::vector<RayHitRec>* all_;
};

/// Where the ray from `from` to `to` enters a box, exactly. Bullet traces rays into convex shapes by
/// iteration, to a tolerance that grows with the shape: a wheel's short cast into a 1 km box read
/// the ground centimetres off, or missed it. A ray that starts inside the box meets it at once, with
/// the normal of the nearest face.
bool RayIntoBox(const btBoxShape& box, const btTransform& pose, const btVector3& from, const btVector3& to,
                btScalar& fraction, btVector3& normal) {
    const btVector3 h = box.getHalfExtentsWithMargin();
    const btMatrix3x3& basis = pose.getBasis();
    const btVector3& o = pose.getOrigin();
    double start[3], delta[3];
    for (int i = 0; i < 3; ++i) { // in the box's frame, in doubles: a big box's faces are far apart
        const btVector3 axis = basis.getColumn(i);
        start[i] = 0;
        delta[i] = 0;
        for (int k = 0; k < 3; ++k) {
            start[i] += double(axis[k]) * (double(from[k]) - double(o[k]));
            delta[i] += double(axis[k]) * (double(to[k]) - double(from[k]));
        }
    }
    double enter = -1, exit = 2;
    int enterAxis = -1;
    double enterSign = 0;
    for (int i = 0; i < 3; ++i) {
        const double half = double(h[i]);
        if (std::fabs(delta[i]) < 1e-12) {
            if (start[i] < -half || start[i] > half) return false;
            continue;
        }
        double a = (-half - start[i]) / delta[i], b = (half - start[i]) / delta[i];
        const double sign = delta[i] > 0 ? -1 : 1; // the face a ray going this way comes in through
        if (a > b) std::swap(a, b);
        if (a > enter) {
            enter = a;
            enterAxis = i;
            enterSign = sign;
        }
        exit = std::min(exit, b);
    }
    if (enter > exit || exit < 0 || enter > 1) return false;
    if (enter < 0 || enterAxis < 0) { // inside: out through the nearest face
        double best = 1e300;
        for (int i = 0; i < 3; ++i)
            for (double sign : {-1.0, 1.0}) {
                const double gap = double(h[i]) - sign * start[i];
                if (gap < best) {
                    best = gap;
                    enterAxis = i;
                    enterSign = sign;
                }
            }
        enter = 0;
    }
    fraction = btScalar(enter);
    normal = basis.getColumn(enterAxis) * btScalar(enterSign);
    return true;
}

/// Offers one object to the callback: boxes exactly, every other shape as Bullet traces it.
void RayTestObject(const btCollisionObject* o, const btVector3& from, const btVector3& to,
                   btCollisionWorld::RayResultCallback& cb) {
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        btScalar fraction = 1;
        btVector3 normal;
        if (RayIntoBox(*static_cast<const btBoxShape*>(shape), o->getWorldTransform(), from, to, fraction,
                       normal) &&
            fraction < cb.m_closestHitFraction) {
            btCollisionWorld::LocalRayResult r(o, nullptr, normal, fraction);
            cb.addSingleResult(r, true);
        }
        return;
    }
    btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
    fromPose.setOrigin(from);
    toPose.setOrigin(to);
    btCollisionWorld::rayTestSingle(fromPose, toPose, const_cast<btCollisionObject*>(o), shape,
                                    o->getWorldTransform(), cb);
}

/// The broadphase walk of a world ray cast, as Bullet's own, with each object offered as above.
class BroadphaseRay : public btBroadphaseRayCallback {
  public:
    BroadphaseRay(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb)
        : from_(from), to_(to), cb_(cb) {
        const btVector3 d = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = d[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / d[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = d.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        if (cb_.m_closestHitFraction == btScalar(0)) return false;
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (cb_.needsCollision(o->getBroadphaseHandle())) RayTestObject(o, from_, to_, cb_);
        return true;
    }
    const btVector3& from() const { return from_; }
    const btVector3& to() const { return to_; }
    bool found() const { return cb_.hasHit(); }

  private:
    btVector3 from_, to_;
    btCollisionWorld::RayResultCallback& cb_;
};

/// Objects on a cast's layers up to which a cast that asks only whether it hits tests them one by
/// one; past it the broadphase walk costs less.
constexpr int kFewObjects = 16;

} // namespace

namespace phys {

/// Where a static triangle mesh's triangles lie, in the mesh's own frame: for each triangle the
/// space within its reach, as its box and the slab round its plane, both widened by the reach; and a
/// grid over x and z whose cells list the triangles whose boxes come into them. A segment that meets
/// none of these in the cells it crosses meets no triangle of the mesh, so a cast that asks only
/// whether it hits passes the mesh by without walking its tree (an AI's line of sight along the
/// barriers).
///
/// Why that is safe: Bullet's ray test takes a triangle when the point where the ray crosses its
/// plane passes three edge tests, each allowed to fall short by 1e-4 |n|^2 (n the unnormalised
/// normal), in floats. Take a triangle whose longest edge L is at least kSightLeastEdge and whose
/// altitudes are all at least L / 10 (so no corner is sharper than 5.7 degrees), with its corners and
/// the segment within kSightMostCoord of the mesh's origin. A point D from it lies outside one edge's
/// line by at least D / 20. The crossing point is rounded by under 1e-3 m there, the edge test by far
/// less, and the allowance reaches at most 1e-4 L past an edge: all well below D / 20 once D is the
/// reach, max(0.25 m, L / 10). Meshes with any other triangle are never passed by: their casts walk
/// the tree.
struct SightMap {
    struct Box {
        btVector3 lo, hi;    ///< the triangle's box, widened
        btVector3 normal;    ///< of its plane, unit
        float offset, reach; ///< the plane's normal . v0, and how far either side of it the slab goes
    };
    bool usable = false;
    float x0 = 0, z0 = 0; ///< m, the grid's low corner
    float cell = 1, inv = 1;
    int nx = 0, nz = 0;
    std::vector<Box> boxes;          ///< a triangle's widened box
    std::vector<uint32_t> cellStart; ///< nx * nz + 1: where each cell's run of `cellBoxes` begins
    std::vector<uint32_t> cellBoxes; ///< the boxes reaching into each cell, z fastest

    /// Whether the segment from `a` to `b` (in the mesh's frame) misses every box.
    bool Clear(const btVector3& a, const btVector3& b) const;
};

} // namespace phys

namespace {

constexpr float kSightLeastEdge = 0.5f;    // m
constexpr float kSightLeastShape = 0.1f;   // least |n| / L^2: a tenth of L for every altitude
constexpr float kSightMostCoord = 2000.0f; // m
constexpr float kSightCell = 4.0f;         // m, at least
constexpr int kSightMostCells = 512;       // per axis
constexpr size_t kSightMostTris = 4096;    // a bigger mesh (a terrain) is left to its own tree
constexpr float kSightSlack = 0.05f;       // m round boxes and cells, for the rounding of the tests

/// The cell holding `v` along one axis, from -1 (below the grid) to n (above it).
int SightCell(float v, float origin, float inv, int n) {
    const float f = (v - origin) * inv;
    if (!(f >= 0.0f)) return -1;
    if (!(f < float(n))) return n;
    return std::min(int(f), n - 1);
}

/// Whether the segment from `a` along `d` (to a + d) comes within a triangle's reach: through both
/// its widened box and the slab round its plane.
bool SegmentMeetsBox(const btVector3& a, const btVector3& d, const SightMap::Box& box) {
    float t0 = 0, t1 = 1;
    const float s0 = box.normal.dot(a) - box.offset, ds = box.normal.dot(d);
    if (!(std::fabs(ds) > 1e-12f)) {
        if (std::fabs(s0) > box.reach) return false;
    } else {
        float ta = (-box.reach - s0) / ds, tb = (box.reach - s0) / ds;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(d[k]) > 1e-12f)) {
            if (a[k] < box.lo[k] || a[k] > box.hi[k]) return false;
            continue;
        }
        const float inv = 1.0f / d[k];
        float ta = (box.lo[k] - a[k]) * inv, tb = (box.hi[k] - a[k]) * inv;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

std::shared_ptr<SightMap> MakeSightMap(const MeshData& m) {
    auto map = std::make_shared<SightMap>();
    const size_t tris = m.indices.size() / 3, verts = m.verts.size() / 3;
    if (tris == 0 || verts == 0 || tris > kSightMostTris) return map;
    auto vertex = [&](int i) {
        return btVector3(m.verts[size_t(i) * 3], m.verts[size_t(i) * 3 + 1], m.verts[size_t(i) * 3 + 2]);
    };
    // Every triangle's widened box, and whether its shape lets it be passed by.
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    map->boxes.reserve(tris);
    for (size_t t = 0; t < tris; ++t) {
        const btVector3 v0 = vertex(m.indices[t * 3]), v1 = vertex(m.indices[t * 3 + 1]),
                        v2 = vertex(m.indices[t * 3 + 2]);
        const float l2 = std::max({(v1 - v0).length2(), (v2 - v1).length2(), (v0 - v2).length2()});
        if (!(l2 >= kSightLeastEdge * kSightLeastEdge)) return map;
        if (!((v1 - v0).cross(v2 - v0).length() >= kSightLeastShape * l2)) return map;
        const float reach = std::max(0.25f, 0.1f * std::sqrt(l2)) + kSightSlack;
        const btVector3 normal = (v1 - v0).cross(v2 - v0).normalized();
        SightMap::Box box{v0, v0, normal, normal.dot(v0), reach};
        box.lo.setMin(v1);
        box.lo.setMin(v2);
        box.hi.setMax(v1);
        box.hi.setMax(v2);
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(box.lo[k]) <= kSightMostCoord && std::fabs(box.hi[k]) <= kSightMostCoord))
                return map;
        box.lo -= btVector3(reach, reach, reach);
        box.hi += btVector3(reach, reach, reach);
        if (t == 0) lo = box.lo, hi = box.hi;
        lo.setMin(box.lo);
        hi.setMax(box.hi);
        map->boxes.push_back(box);
    }
    const float sx = hi.x() - lo.x(), sz = hi.z() - lo.z();
    map->cell = std::max(kSightCell, std::max(sx, sz) / float(kSightMostCells));
    map->inv = 1.0f / map->cell;
    map->x0 = lo.x();
    map->z0 = lo.z();
    map->nx = std::clamp(int(std::ceil(sx * map->inv)), 1, kSightMostCells);
    map->nz = std::clamp(int(std::ceil(sz * map->inv)), 1, kSightMostCells);
    // Each box into the cells it reaches, counted first, then laid out cell by cell.
    const size_t cells = size_t(map->nx) * size_t(map->nz);
    map->cellStart.assign(cells + 1, 0);
    auto eachCell = [&](const SightMap::Box& box, auto visit) {
        const int xa = std::max(0, SightCell(box.lo.x(), map->x0, map->inv, map->nx));
        const int xb = std::min(map->nx - 1, SightCell(box.hi.x(), map->x0, map->inv, map->nx));
        const int za = std::max(0, SightCell(box.lo.z(), map->z0, map->inv, map->nz));
        const int zb = std::min(map->nz - 1, SightCell(box.hi.z(), map->z0, map->inv, map->nz));
        for (int x = xa; x <= xb; ++x)
            for (int z = za; z <= zb; ++z) visit(size_t(x) * size_t(map->nz) + size_t(z));
    };
    for (const SightMap::Box& box : map->boxes) eachCell(box, [&](size_t c) { ++map->cellStart[c + 1]; });
    for (size_t c = 0; c < cells; ++c) map->cellStart[c + 1] += map->cellStart[c];
    map->cellBoxes.resize(map->cellStart[cells]);
    std::vector<uint32_t> fill(map->cellStart.begin(), map->cellStart.end() - 1);
    for (size_t t = 0; t < map->boxes.size(); ++t)
        eachCell(map->boxes[t], [&](size_t c) { map->cellBoxes[fill[c]++] = uint32_t(t); });
    map->usable = true;
    return map;
}

} // namespace

namespace phys {

bool SightMap::Clear(const btVector3& a, const btVector3& b) const {
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(a[k]) <= kSightMostCoord && std::fabs(b[k]) <= kSightMostCoord)) return false;
    const float lox = std::min(a.x(), b.x()) - kSightSlack, hix = std::max(a.x(), b.x()) + kSightSlack;
    const int xa = std::max(0, SightCell(lox, x0, inv, nx));
    const int xb = std::min(nx - 1, SightCell(hix, x0, inv, nx));
    if (xa > xb) return true;
    const btVector3 d = b - a;
    // The segment's z where it runs over each column (and a little either side); the slack covers
    // the rounding of working it out from the slope. A box met in one cell is met again in its
    // others: the answer is the same.
    const bool steep = !(std::fabs(d.x()) > 1e-3f);
    const float slope = steep ? 0.0f : d.z() / d.x();
    const float zMin = std::min(a.z(), b.z()), zMax = std::max(a.z(), b.z());
    for (int x = xa; x <= xb; ++x) {
        float zlo = zMin, zhi = zMax;
        if (!steep) {
            const float left = x0 + float(x) * cell - kSightSlack, right = left + cell + 2 * kSightSlack;
            const float za = a.z() + (left - a.x()) * slope, zb = a.z() + (right - a.x()) * slope;
            zlo = std::max(zMin, std::min(za, zb));
            zhi = std::min(zMax, std::max(za, zb));
        }
        const int z0c = std::max(0, SightCell(zlo - kSightSlack, z0, inv, nz));
        const int z1c = std::min(nz - 1, SightCell(zhi + kSightSlack, z0, inv, nz));
        for (int z = z0c; z <= z1c; ++z) {
            const size_t c = size_t(x) * size_t(nz) + size_t(z);
            for (uint32_t i = cellStart[c]; i < cellStart[c + 1]; ++i)
                if (SegmentMeetsBox(a, d, boxes[cellBoxes[i]])) return false;
        }
    }
    return true;
}

} // namespace phys

namespace {

/// Whether the walk's segment passes a static triangle mesh by without meeting any of its triangles
/// (see SightMap). False when that cannot be told so cheaply.
bool PassesBy(const btCollisionObject& o, const BroadphaseRay& walk) {
    if (o.getUserIndex() != kKindCollider || !o.isStaticObject() ||
        o.getCollisionShape()->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE)
        return false;
    const auto* f = static_cast<const FilterInfo*>(o.getUserPointer());
    ColliderRec* r = f ? f->collider : nullptr;
    if (!r || !r->mesh) return false;
    if (!r->mesh->sight) r->mesh->sight = MakeSightMap(*r->mesh);
    const SightMap& map = *r->mesh->sight;
    if (!map.usable) return false;
    const btTransform toLocal = o.getWorldTransform().inverse();
    return map.Clear(toLocal * walk.from(), toLocal * walk.to());
}

/// The object's broadphase proxy when the walk would reach it (its box meets the ray, as tested on
/// the way down the tree, whose boxes all hold it); null otherwise.
const btDbvtProxy* Reached(const WorldImpl::CastObject& c, const BroadphaseRay& walk) {
    const auto* proxy = static_cast<const btDbvtProxy*>(c.object->getBroadphaseHandle());
    if (!proxy || !proxy->leaf) return nullptr;
    const btVector3 bounds[2] = {proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs()};
    btScalar tmin = 1;
    return btRayAabb2(walk.from(), walk.m_rayDirectionInverse, walk.m_signs, bounds, tmin, 0,
                      walk.m_lambda_max)
               ? proxy
               : nullptr;
}

/// Whether a cast asking only for a yes or no hits anything, found without the broadphase walk
/// when few objects are on its layers: each is offered exactly when the walk would reach it.
/// The answer does not hang on the order they are offered in. False when there are too many.
bool AnyHitAmongFew(const std::vector<WorldImpl::CastObject>& objects, uint32_t mask, BroadphaseRay& walk) {
    int n = 0;
    for (const WorldImpl::CastObject& c : objects) n += (c.layers & mask) != 0;
    if (n > kFewObjects) return false;
    for (const WorldImpl::CastObject& c : objects) {
        if (!(c.layers & mask)) continue;
        const btDbvtProxy* proxy = Reached(c, walk);
        if (!proxy || PassesBy(*c.object, walk)) continue;
        walk.process(proxy);
        if (walk.found()) break;
    }
    return true;
}

/// The nearest hit of a cast on the layers of a few pieces of static geometry, boxes and meshes,
/// found without the broadphase walk: each met on its own gives the hit it gives in the walk when
/// it is the nearest (a box's entry point; a mesh's first nearest triangle in its tree's order,
/// whatever hit was found before). Two objects hit at the very same distance are left to the walk,
/// whose order picks between them; so are other shapes and bodies. False: not decided here.
bool NearestAmongFew(const WorldImpl& w, const std::vector<WorldImpl::CastObject>& objects, uint32_t mask,
                     const BodyRec* ignore, BroadphaseRay& walk, RayCallback& out) {
    int n = 0;
    for (const WorldImpl::CastObject& c : objects) {
        if (!(c.layers & mask)) continue;
        const int shape = c.object->getCollisionShape()->getShapeType();
        if (c.object->getUserIndex() != kKindCollider || !c.object->isStaticObject() ||
            (shape != BOX_SHAPE_PROXYTYPE && shape != TRIANGLE_MESH_SHAPE_PROXYTYPE) || ++n > kFewObjects)
            return false;
    }
    bool tie = false;
    for (const WorldImpl::CastObject& c : objects) {
        if (!(c.layers & mask)) continue;
        const btDbvtProxy* proxy = Reached(c, walk);
        if (!proxy) continue;
        RayCallback one(w, mask, ignore, nullptr);
        BroadphaseRay alone(walk.from(), walk.to(), one);
        alone.process(proxy);
        if (!one.found) continue;
        if (!out.found || one.nearest.fraction < out.nearest.fraction) {
            out.nearest = one.nearest;
            out.found = true;
            tie = false;
        } else if (one.nearest.fraction == out.nearest.fraction) {
            tie = true;
        }
    }
    if (!tie) return true;
    out.nearest = {};
    out.found = false;
    return false;
}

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

namespace phys {

uint32_t WorldImpl::CastLayers() {
    if (castLayersKnown) return castLayers;
    // What a cast's broadphase walk offers to RayCallback::needsCollision: objects in the world,
    // triggers never.
    uint32_t layers = 0;
    castObjects.clear();
    for (const auto& c : colliders)
        if (c->placed && c->object && !c->filter.trigger) {
            layers |= c->filter.layers;
            castObjects.push_back({c->filter.layers, c->object.get()});
        }
    for (const auto& b : bodies)
        if (b->inWorld) {
            layers |= b->filter.layers;
            castObjects.push_back({b->filter.layers, b->body.get()});
        }
    castLayers = layers;
    castLayersKnown = true;
    return layers;
}

} // namespace phys

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, LayerMask mask,
                           const RigidBody* ignore) {
    if (!origin.isFinite() || !Prepare(direction, maxDistance)) return false;
    SyncStructure();
    // Nothing in the world on the layers asked (an AI's view blockers on a track without any): no
    // walk through the whole broadphase to find that out.
    if ((impl_->CastLayers() & mask.value) == 0) return false;
    RayCallback cb(*impl_, mask.value, ignore ? ignore->rec_ : nullptr, nullptr);
    btVector3 from = ToBt(origin), to = ToBt(origin + direction * maxDistance);
    BroadphaseRay walk(from, to, cb);
    if (!hit && AnyHitAmongFew(impl_->castObjects, mask.value, walk)) return cb.found;
    if (!hit || !NearestAmongFew(*impl_, impl_->castObjects, mask.value, cb.ignored(), walk, cb))
        impl_->broadphase->rayTest(from, to, walk);
    if (!cb.found) return false;
    if (hit) *hit = ToHit(cb.nearest, origin, direction, maxDistance);
    return true;
}

int PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, std::vector<RaycastHit>& hits,
                             LayerMask mask, const RigidBody* ignore) {
    hits.clear();
    if (!origin.isFinite() || !Prepare(direction, maxDistance)) return 0;
    SyncStructure();
    if ((impl_->CastLayers() & mask.value) == 0) return 0;
    static std::vector<RayHitRec> scratch; // one game thread; reused so a warm cast allocates nothing
    RayCallback cb(*impl_, mask.value, ignore ? ignore->rec_ : nullptr, &scratch);
    const btVector3 from = ToBt(origin), to = ToBt(origin + direction * maxDistance);
    BroadphaseRay walk(from, to, cb);
    impl_->broadphase->rayTest(from, to, walk);
    std::sort(scratch.begin(), scratch.end(), [](const RayHitRec& a, const RayHitRec& b) {
        return a.fraction != b.fraction ? a.fraction < b.fraction : a.collider->serial < b.collider->serial;
    });
    hits.reserve(scratch.size());
    for (const RayHitRec& h : scratch) hits.push_back(ToHit(h, origin, direction, maxDistance));
    return int(hits.size());
}

// ---- casts near a body ---------------------------------------------------------------------------

namespace {

constexpr float kNearMaxRay = 4.0f;  // m; longer casts go the plain way
constexpr float kNearMargin = 2.0f;  // m gathered around the body and its casts
constexpr float kNearLead = 0.25f;   // s of the body's travel gathered ahead of it
constexpr int kGridMaxCells = 24;    // per axis
constexpr float kGridMinCell = 1.0f; // m; a wheel's cast down mostly stays inside one cell
constexpr int kGridMaxPick = 24;     // cells; a cast crossing more takes every triangle

bool Inside(const btVector3& lo, const btVector3& hi, const NearCache& nc) {
    return lo.x() >= nc.lo.x() && lo.y() >= nc.lo.y() && lo.z() >= nc.lo.z() && hi.x() <= nc.hi.x() &&
           hi.y() <= nc.hi.y() && hi.z() <= nc.hi.z();
}

bool Overlap(const btVector3& alo, const btVector3& ahi, const btVector3& blo, const btVector3& bhi) {
    return alo.x() <= bhi.x() && ahi.x() >= blo.x() && alo.y() <= bhi.y() && ahi.y() >= blo.y() &&
           alo.z() <= bhi.z() && ahi.z() >= blo.z();
}

/// Copies the triangles of one static mesh that touch a box: in world space through `pose`, or in the
/// mesh's own frame with an identity pose and a box in that frame. With `planes`, each with its
/// plane offset and edge tolerance (a wheel's casts test the same triangles again and again).
class GatherTriangles : public btTriangleCallback {
  public:
    GatherTriangles(NearCache& nc, ColliderRec& c, const btTransform& pose, const btVector3& lo,
                    const btVector3& hi, bool planes)
        : nc_(nc), c_(c), pose_(pose), lo_(lo), hi_(hi), planes_(planes) {}

    void processTriangle(btVector3* t, int, int index) override {
        NearCache::Tri tri{pose_ * t[0], pose_ * t[1], pose_ * t[2], {}, &c_, index, 0, 0};
        btVector3 lo = tri.v0, hi = tri.v0;
        lo.setMin(tri.v1);
        lo.setMin(tri.v2);
        hi.setMax(tri.v1);
        hi.setMax(tri.v2);
        if (!Overlap(lo, hi, lo_, hi_)) return;
        tri.normal = (tri.v1 - tri.v0).cross(tri.v2 - tri.v0);
        if (planes_) {
            tri.dist = tri.v0.dot(tri.normal);
            tri.tolerance = tri.normal.length2() * -0.0001f;
        }
        nc_.tris.push_back(tri);
        nc_.triBounds.push_back({lo, hi});
    }

  private:
    NearCache& nc_;
    ColliderRec& c_;
    const btTransform& pose_;
    btVector3 lo_, hi_;
    bool planes_;
};

/// The cell holding coordinate `v` along one axis: monotonic in `v`, so a triangle whose bounds
/// overlap a cast's bounds always shares a cell with it; outside the grid, the edge cell.
int GridCell(float v, float origin, float inv, int n) {
    return std::clamp(SightCell(v, origin, inv, n), 0, n - 1);
}

void BuildGrid(NearCache& nc) {
    const float sx = nc.hi.x() - nc.lo.x(), sz = nc.hi.z() - nc.lo.z();
    const float cell = std::max(kGridMinCell, std::max(sx, sz) / float(kGridMaxCells));
    nc.gridX = nc.lo.x();
    nc.gridZ = nc.lo.z();
    nc.gridInv = 1.0f / cell;
    nc.gridNx = std::clamp(int(std::ceil(sx * nc.gridInv)), 1, kGridMaxCells);
    nc.gridNz = std::clamp(int(std::ceil(sz * nc.gridInv)), 1, kGridMaxCells);
    const size_t n = nc.tris.size();
    nc.gridWords = uint32_t((n + 63) / 64);
    nc.cells.assign(size_t(nc.gridNx) * size_t(nc.gridNz) * nc.gridWords, 0);
    nc.picked.assign(nc.gridWords, 0);
    for (size_t i = 0; i < n; ++i) {
        const NearCache::Bounds& bb = nc.triBounds[i];
        const int x0 = GridCell(bb.lo.x(), nc.gridX, nc.gridInv, nc.gridNx);
        const int x1 = GridCell(bb.hi.x(), nc.gridX, nc.gridInv, nc.gridNx);
        const int z0 = GridCell(bb.lo.z(), nc.gridZ, nc.gridInv, nc.gridNz);
        const int z1 = GridCell(bb.hi.z(), nc.gridZ, nc.gridInv, nc.gridNz);
        const uint64_t bit = 1ull << (i % 64);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                nc.cells[(size_t(z) * size_t(nc.gridNx) + size_t(x)) * nc.gridWords + i / 64] |= bit;
    }
}

/// The triangles of the cells the box from `lo` to `hi` crosses, as bits in triangle order
/// (`nc.gridWords` words): a lone cell's own, else their union in `nc.picked`.
const uint64_t* Pick(NearCache& nc, const btVector3& lo, const btVector3& hi) {
    const uint32_t words = nc.gridWords;
    const int x0 = GridCell(lo.x(), nc.gridX, nc.gridInv, nc.gridNx);
    const int x1 = GridCell(hi.x(), nc.gridX, nc.gridInv, nc.gridNx);
    const int z0 = GridCell(lo.z(), nc.gridZ, nc.gridInv, nc.gridNz);
    const int z1 = GridCell(hi.z(), nc.gridZ, nc.gridInv, nc.gridNz);
    if (x0 == x1 && z0 == z1) // a wheel's cast down
        return &nc.cells[(size_t(z0) * size_t(nc.gridNx) + size_t(x0)) * words];
    uint64_t* out = nc.picked.data();
    if ((x1 - x0 + 1) * (z1 - z0 + 1) > kGridMaxPick) {
        std::fill(out, out + words, ~0ull);
        if (const size_t tail = nc.tris.size() % 64) out[words - 1] = (1ull << tail) - 1;
        return out;
    }
    std::fill(out, out + words, 0ull);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const uint64_t* c = &nc.cells[(size_t(z) * size_t(nc.gridNx) + size_t(x)) * words];
            for (uint32_t w = 0; w < words; ++w) out[w] |= c[w];
        }
    return out;
}

/// Calls `visit(i)` for each triangle whose bit is set in `picked`, in order. Bits past the last
/// triangle are never set.
template <class Visit>
void ForEachPicked(const NearCache& nc, const uint64_t* picked, Visit visit) {
    for (uint32_t w = 0; w < nc.gridWords; ++w)
        for (uint64_t word = picked[w]; word != 0; word &= word - 1)
            visit(w * 64 + uint32_t(std::countr_zero(word)));
}

/// Gathers the static colliders around `b` that `accept` takes. With `local`, each mesh's triangles
/// stay in its own frame, one group a mesh, so a ray meets them exactly as Bullet's own test does.
template <class Accept>
void Gather(const WorldImpl& w, NearCache& nc, const BodyRec& b, const btVector3& rayLo,
            const btVector3& rayHi, bool local, Accept accept) {
    nc.revision = w.staticRevision;
    nc.tris.clear();
    nc.triBounds.clear();
    nc.groups.clear();
    nc.others.clear();
    const btBroadphaseProxy* proxy = b.body->getBroadphaseHandle();
    btVector3 lo = proxy ? proxy->m_aabbMin : rayLo, hi = proxy ? proxy->m_aabbMax : rayHi;
    const btVector3 lead = b.body->getLinearVelocity() * kNearLead;
    lo.setMin(lo + lead);
    hi.setMax(hi + lead);
    lo.setMin(rayLo);
    hi.setMax(rayHi);
    const btVector3 margin(kNearMargin, kNearMargin, kNearMargin);
    nc.lo = lo - margin;
    nc.hi = hi + margin;
    for (const auto& cp : w.colliders) {
        ColliderRec& c = *cp;
        if (!c.placed || !c.object || c.body || !accept(c)) continue;
        const btCollisionObject& o = *c.object;
        const btBroadphaseProxy* p = o.getBroadphaseHandle();
        if (!p || !Overlap(p->m_aabbMin, p->m_aabbMax, nc.lo, nc.hi)) continue;
        const btCollisionShape* shape = o.getCollisionShape();
        if (!shape->isConcave()) {
            nc.others.push_back(&c);
            continue;
        }
        btVector3 llo, lhi;
        const btTransform toLocal = o.getWorldTransform().inverse();
        btTransformAabb(nc.lo, nc.hi, 0, toLocal, llo, lhi);
        const uint32_t begin = uint32_t(nc.tris.size());
        if (local) {
            const btTransform identity = btTransform::getIdentity();
            GatherTriangles cb(nc, c, identity, llo, lhi, false);
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&cb, llo, lhi);
            const uint32_t end = uint32_t(nc.tris.size());
            if (end == begin) continue;
            NearCache::Group g{&c, begin, end, toLocal, nc.triBounds[begin].lo, nc.triBounds[begin].hi};
            for (uint32_t i = begin + 1; i < end; ++i) {
                g.lo.setMin(nc.triBounds[i].lo);
                g.hi.setMax(nc.triBounds[i].hi);
            }
            nc.groups.push_back(g);
        } else {
            GatherTriangles cb(nc, c, o.getWorldTransform(), nc.lo, nc.hi, true);
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&cb, llo, lhi);
        }
    }
    if (!local) BuildGrid(nc);
}

/// The nearest triangle the ray from `from` to `to` crosses below `best` (a fraction of the ray), as
/// Bullet's own triangle ray test decides it.
bool NearestTriangle(NearCache& nc, const btVector3& from, const btVector3& to, const btVector3& rayLo,
                     const btVector3& rayHi, RayHitRec& out) {
    bool found = false;
    float best = 1.0f;
    auto test = [&](size_t i) {
        const NearCache::Bounds& bb = nc.triBounds[i];
        if (!Overlap(bb.lo, bb.hi, rayLo, rayHi)) return;
        const NearCache::Tri& t = nc.tris[i];
        const btVector3& n3 = t.normal;
        const float distA = n3.dot(from) - t.dist;
        const float distB = n3.dot(to) - t.dist;
        if (distA * distB >= 0.0f) return; // both ends on one side
        const float fraction = distA / (distA - distB);
        if (!(fraction < best)) return;
        btVector3 point;
        point.setInterpolate3(from, to, fraction);
        const btVector3 v0p = t.v0 - point, v1p = t.v1 - point, v2p = t.v2 - point;
        if (!(v0p.cross(v1p).dot(n3) >= t.tolerance)) return;
        if (!(v1p.cross(v2p).dot(n3) >= t.tolerance)) return;
        if (!(v2p.cross(v0p).dot(n3) >= t.tolerance)) return;
        const btVector3 unit = n3.normalized();
        best = fraction;
        out = {t.collider, fraction, distA <= 0.0f ? -unit : unit, t.index};
        found = true;
    };
    ForEachPicked(nc, Pick(nc, rayLo, rayHi), test);
    return found;
}

} // namespace

bool PhysicsWorld::RaycastNear(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit,
                               LayerMask mask, const RigidBody& body) {
    if (!origin.isFinite() || !Prepare(direction, maxDistance)) return false;
    SyncStructure();
    WorldImpl& w = *impl_;
    BodyRec* self = body.rec_;
    if (!self || !self->inWorld || maxDistance > kNearMaxRay)
        return Raycast(origin, direction, maxDistance, hit, mask, &body);

    const btVector3 from = ToBt(origin), to = ToBt(origin + direction * maxDistance);
    btVector3 rayLo = from, rayHi = from;
    rayLo.setMin(to);
    rayHi.setMax(to);
    if (!self->near) {
        self->near = std::make_unique<NearCache>();
        self->near->tris.reserve(512); // room for a road, its verges and the ground under them
        self->near->triBounds.reserve(512);
        self->near->others.reserve(16);
        self->near->cells.reserve(size_t(kGridMaxCells) * kGridMaxCells * 8);
        self->near->picked.reserve(8);
    }
    NearCache& nc = *self->near;
    if (nc.revision != w.staticRevision || nc.mask != mask.value || !Inside(rayLo, rayHi, nc)) {
        nc.mask = mask.value;
        Gather(w, nc, *self, rayLo, rayHi, false,
               [m = mask.value](const ColliderRec& c) { return !c.trigger && ((m >> c.layer) & 1u); });
    }

    RayCallback cb(w, mask.value, self, nullptr);
    if (NearestTriangle(nc, from, to, rayLo, rayHi, cb.nearest)) {
        cb.found = true;
        cb.m_closestHitFraction = cb.nearest.fraction;
    }
    auto test = [&](btCollisionObject* o) {
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        if (!p || !Overlap(p->m_aabbMin, p->m_aabbMax, rayLo, rayHi) ||
            !cb.needsCollision(o->getBroadphaseHandle()))
            return;
        RayTestObject(o, from, to, cb);
    };
    for (ColliderRec* c : nc.others) test(c->object.get());
    for (const auto& bp : w.bodies)
        if (bp->inWorld && bp.get() != self) test(bp->body.get());
    if (!cb.found) return false;
    if (hit) *hit = ToHit(cb.nearest, origin, direction, maxDistance);
    return true;
}

namespace phys {

void WorldImpl::PrepareSweep(BodyRec& b, const btVector3& lo, const btVector3& hi,
                             btCollisionWorld::RayResultCallback& cb) {
    if (!b.sweep) {
        // Made ahead at the first fast body, so a body that comes mid-race (a part knocked off)
        // takes one without allocating in the step it first moves fast; the room of a body that
        // leaves is kept for the next.
        if (spareSweeps.empty()) {
            spareSweeps.reserve(2 * kSpareSweeps);
            while (spareSweeps.size() < kSpareSweeps) {
                auto nc = std::make_unique<NearCache>();
                nc->tris.reserve(256);
                nc->triBounds.reserve(256);
                nc->groups.reserve(16);
                nc->others.reserve(16);
                nc->swept.reserve(256);
                nc->sweptEnd.reserve(16);
                nc->sweptObjects.reserve(16);
                spareSweeps.push_back(std::move(nc));
            }
        }
        b.sweep = std::move(spareSweeps.back());
        spareSweeps.pop_back();
        b.sweep->revision = ~0ull; // gathered afresh for this body
    }
    NearCache& nc = *b.sweep;
    if (nc.revision != staticRevision || nc.mask != b.filter.collidesWith || nc.layers != b.filter.layers ||
        !Inside(lo, hi, nc)) {
        nc.mask = b.filter.collidesWith;
        nc.layers = b.filter.layers;
        Gather(*this, nc, b, lo, hi, true,
               [&cb](const ColliderRec& c) { return cb.needsCollision(c.object->getBroadphaseHandle()); });
    }
    // Each ray's own bounds, in a mesh's frame, lie inside the box's there: the margin covers the
    // rounding of the two ways of carrying them over.
    constexpr float kSweptMargin = 0.01f; // m
    nc.swept.clear();
    nc.sweptEnd.clear();
    for (const NearCache::Group& g : nc.groups) {
        btVector3 llo, lhi;
        btTransformAabb(lo, hi, kSweptMargin, g.toLocal, llo, lhi);
        if (Overlap(g.lo, g.hi, llo, lhi))
            for (uint32_t i = g.begin; i < g.end; ++i)
                if (Overlap(nc.triBounds[i].lo, nc.triBounds[i].hi, llo, lhi)) nc.swept.push_back(i);
        nc.sweptEnd.push_back(uint32_t(nc.swept.size()));
    }
    // The other objects a ray may meet, in the order each ray offers them.
    nc.sweptObjects.clear();
    auto near = [&](btCollisionObject* o) {
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        if (p && Overlap(p->m_aabbMin, p->m_aabbMax, lo, hi) && cb.needsCollision(o->getBroadphaseHandle()))
            nc.sweptObjects.push_back(o);
    };
    for (ColliderRec* c : nc.others) near(c->object.get());
    for (const auto& bp : bodies)
        if (bp->inWorld && bp.get() != &b) near(bp->body.get());
}

void WorldImpl::RayTestNearBody(BodyRec& b, const btVector3& from, const btVector3& to,
                                btCollisionWorld::RayResultCallback& cb) {
    btVector3 rayLo = from, rayHi = from;
    rayLo.setMin(to);
    rayHi.setMax(to);
    NearCache& nc = *b.sweep;
    // Each mesh as Bullet's triangle ray test goes through it: in the mesh's frame, in tree order,
    // a triangle counting only if nearer than the nearest hit so far. Only the picked triangles can
    // meet the ray's bounds.
    uint32_t sweptBegin = 0;
    for (size_t gi = 0; gi < nc.groups.size(); ++gi) {
        const NearCache::Group& g = nc.groups[gi];
        const uint32_t sweptEnd = nc.sweptEnd[gi];
        const uint32_t* picked = nc.swept.data() + sweptBegin;
        const uint32_t pickedCount = sweptEnd - sweptBegin;
        sweptBegin = sweptEnd;
        if (pickedCount == 0) continue;
        if (cb.m_closestHitFraction == btScalar(0)) return;
        const btVector3 a = g.toLocal * from, z = g.toLocal * to;
        btVector3 lo = a, hi = a;
        lo.setMin(z);
        hi.setMax(z);
        // Clear of every triangle of the mesh (most often: a level trace above the road).
        if (!Overlap(g.lo, g.hi, lo, hi)) continue;
        const btCollisionObject* o = g.collider->object.get();
        const btTransform& pose = o->getWorldTransform();
        btScalar hitFraction = cb.m_closestHitFraction;
        auto test = [&](uint32_t i) {
            const NearCache::Bounds& bb = nc.triBounds[i];
            if (!Overlap(bb.lo, bb.hi, lo, hi)) return;
            const NearCache::Tri& t = nc.tris[i];
            const btVector3& n = t.normal;
            const btScalar dist = t.v0.dot(n);
            btScalar distA = n.dot(a);
            distA -= dist;
            btScalar distB = n.dot(z);
            distB -= dist;
            if (distA * distB >= btScalar(0)) return;
            const btScalar projLength = distA - distB;
            const btScalar distance = distA / projLength;
            if (!(distance < hitFraction)) return;
            btScalar tolerance = n.length2();
            tolerance *= btScalar(-0.0001);
            btVector3 point;
            point.setInterpolate3(a, z, distance);
            const btVector3 v0p = t.v0 - point, v1p = t.v1 - point, v2p = t.v2 - point;
            if (!(btScalar(v0p.cross(v1p).dot(n)) >= tolerance)) return;
            if (!(btScalar(v1p.cross(v2p).dot(n)) >= tolerance)) return;
            if (!(btScalar(v2p.cross(v0p).dot(n)) >= tolerance)) return;
            btCollisionWorld::LocalShapeInfo shapeInfo;
            shapeInfo.m_shapePart = 0;
            shapeInfo.m_triangleIndex = t.index;
            const btVector3 unit = n.normalized(); // Bullet reports the unit normal
            const btVector3 normalLocal = distA <= btScalar(0) ? -unit : unit;
            btCollisionWorld::LocalRayResult r(o, &shapeInfo, pose.getBasis() * normalLocal, distance);
            hitFraction = cb.addSingleResult(r, true);
        };
        for (uint32_t k = 0; k < pickedCount; ++k) test(picked[k]);
    }
    for (btCollisionObject* o : nc.sweptObjects) {
        if (cb.m_closestHitFraction == btScalar(0)) return;
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        if (!Overlap(p->m_aabbMin, p->m_aabbMax, rayLo, rayHi)) continue;
        btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
        fromPose.setOrigin(from);
        toPose.setOrigin(to);
        btCollisionWorld::rayTestSingle(fromPose, toPose, o, o->getCollisionShape(), o->getWorldTransform(),
                                        cb);
    }
}

} // namespace phys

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

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, LayerMask mask) {
    PhysicsWorld* w = CurrentWorld();
    return w && w->Raycast(origin, direction, maxDistance, hit, mask);
}
std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) {
    std::vector<RaycastHit> hits;
    if (PhysicsWorld* w = CurrentWorld()) w->RaycastAll(origin, direction, maxDistance, hits, mask);
    return hits;
}
bool Physics::Linecast(Vec3 start, Vec3 end, RaycastHit* hit, LayerMask mask) {
    PhysicsWorld* w = CurrentWorld();
    return w && w->Linecast(start, end, hit, mask);
}

} // namespace fr
