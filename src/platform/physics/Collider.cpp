/*
 * Binds colliders to the component system and to the physics world. Enabling one adds it to the
 * world, and `rec_` then links the two until it is removed. The Describe() methods copy the
 * current fields into a ShapeDesc, without applying the object's scale.
 */
#include "platform/physics/Collider.h"

#include "platform/core/Reflection.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsInternal.h"

namespace fr {

void PhysicsMaterial::Fields(StructFields<PhysicsMaterial>& f) {
    f.Field("dynamicFriction", &PhysicsMaterial::dynamicFriction);
    f.Field("staticFriction", &PhysicsMaterial::staticFriction);
    f.Field("bounciness", &PhysicsMaterial::bounciness);
}

// The fields every collider shares.
template <typename T>
void ColliderFields(FieldList<T>& t) {
    t.Field("center", &Collider::center);
    t.Field("isTrigger", &Collider::isTrigger);
    t.Field("material", &Collider::material);
}
// The template's body is visible only in this source file, so the mesh collider's registration
// elsewhere needs this instantiation to link.
template void ColliderFields(FieldList<MeshCollider>&);

FR_COMPONENT(BoxCollider, t) {
    ColliderFields(t);
    t.Field("size", &BoxCollider::size);
}

FR_COMPONENT(SphereCollider, t) {
    ColliderFields(t);
    t.Field("radius", &SphereCollider::radius);
}

FR_COMPONENT(CapsuleCollider, t) {
    ColliderFields(t);
    t.Field("radius", &CapsuleCollider::radius);
    t.Field("height", &CapsuleCollider::height);
    t.Field("direction", &CapsuleCollider::direction);
}

// The derived part is already destroyed here, so nothing reached from this call may use
// Describe().
Collider::~Collider() {
    if (rec_) rec_->world->RemoveCollider(rec_, false);
}

void Collider::OnEnable() { engine().GetSystem<PhysicsWorld>().Add(*this); }

void Collider::OnDisable() {
    if (rec_) rec_->world->owner->Remove(*this);
}

// Once placed, the record decides, and a null body means static geometry; until then the parents
// are searched.
RigidBody* Collider::attachedRigidbody() const {
    if (rec_ && rec_->placed) return rec_->body ? rec_->body->rb : nullptr;
    return GetComponentInParent<RigidBody>();
}

ShapeDesc BoxCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Box;
    d.center = center;
    d.size = size;
    return d;
}

ShapeDesc SphereCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Sphere;
    d.center = center;
    d.radius = radius;
    return d;
}

// Height goes out as set: radius 0.5 with height 0.8 still gives 0.8, below twice the radius.
ShapeDesc CapsuleCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Capsule;
    d.center = center;
    d.radius = radius;
    d.height = height;
    d.direction = direction;
    return d;
}

} // namespace fr
