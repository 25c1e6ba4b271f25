// Which objects may touch: the collision matrix between layers, and who pairs with triggers.
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsSettings.h"

namespace fr::phys {

bool PairAllowed(const FilterInfo& a, const FilterInfo& b) {
    if (a.body && a.body == b.body) return false;
    if (a.trigger || b.trigger) {
        // Triggers only see bodies: a trigger against static geometry would pair with the whole track.
        if (!a.hasBody && !b.hasBody) return false;
    } else if (!a.dynamic && !b.dynamic) {
        return false;
    }
    return (a.layers & b.collidesWith) != 0;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    auto* a = static_cast<const FilterInfo*>(o0->getUserPointer());
    auto* b = static_cast<const FilterInfo*>(o1->getUserPointer());
    if (!a || !b) return true; // not ours (bare Bullet objects in benchmarks)
    return PairAllowed(*a, *b);
}

void WorldImpl::UpdateBodyFilter(BodyRec& b) {
    FilterInfo f;
    f.hasBody = true;
    f.body = &b;
    f.dynamic = !b.kinematic;
    for (ColliderRec* c : b.children) {
        f.layers |= Bit(c->layer);
        f.collidesWith |= PhysicsSettings::Get().CollisionMask(c->layer);
    }
    bool changed = f.layers != b.filter.layers || f.collidesWith != b.filter.collidesWith ||
                   f.dynamic != b.filter.dynamic;
    b.filter = f;
    for (ColliderRec* t : b.triggers) t->filter.dynamic = f.dynamic;
    if (changed && b.inWorld) ReaddBody(b);
}

} // namespace fr::phys
