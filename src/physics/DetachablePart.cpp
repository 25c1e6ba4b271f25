/*
 * Moves a vehicle part between two states: fixed under its parent, or loose as a root object with
 * its own RigidBody and possibly a hinge to the vehicle body. The start pose has to be recorded
 * while the part is still fixed, so Start, Detach and Reattach each go through TakeStartPose
 * first. Detach and Reattach mirror each other in parent, body, hinge and vehicle mass, and the
 * detached flag makes a repeated call do nothing. Update lets the hinge go once its displaced
 * anchor has strayed too far.
 */
#include "physics/DetachablePart.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(DetachablePart, t) {
    t.Field("tr", &DetachablePart::tr);
    t.Field("rb", &DetachablePart::rb);
    t.Field("parentBody", &DetachablePart::parentBody);
    t.Field("initialParent", &DetachablePart::initialParent);
    t.Field("initialLocalPos", &DetachablePart::initialLocalPos);
    t.Field("initialLocalRot", &DetachablePart::initialLocalRot);
    t.Field("hinge", &DetachablePart::hinge);
    t.Field("detached", &DetachablePart::detached);
    t.Field("initialPos", &DetachablePart::initialPos);
    t.Field("mass", &DetachablePart::mass);
    t.Field("drag", &DetachablePart::drag);
    t.Field("angularDrag", &DetachablePart::angularDrag);
    t.Field("looseForce", &DetachablePart::looseForce);
    t.Field("breakForce", &DetachablePart::breakForce);
    t.Field("joints", &DetachablePart::joints);
    t.Field("initialAnchor", &DetachablePart::initialAnchor);
    t.Field("displacedAnchor", &DetachablePart::displacedAnchor);
}

void DetachablePart::Start() { TakeStartPose(); }

// The damage component may reach a part before the part's own start (a hit in the first frame).
void DetachablePart::TakeStartPose() {
    // The first call wins. If Detach ran before Start, recording again in Start would store the
    // loose pose and no parent, and Reattach could not put the part back.
    if (startPoseTaken_) return;
    startPoseTaken_ = true;
    tr = &transform();
    Transform& top = tr->root();
    if (&top != tr) parentBody = top.gameObject().GetComponent<RigidBody>();
    if (Transform* p = tr->parent()) initialParent = &p->gameObject();
    initialLocalPos = tr->localPosition();
    initialLocalRot = tr->localRotation();
    initialPos = tr->localPosition();
}

void DetachablePart::Detach(bool makeJoint) {
    TakeStartPose();
    if (detached) return;
    detached = true;
    tr->SetParent(nullptr);
    RigidBody* own = gameObject().AddComponent<RigidBody>();
    own->mass = mass;
    own->drag = drag;
    own->angularDrag = angularDrag;
    rb = own;
    RigidBody* body = parentBody.get();
    // With no vehicle body the part still comes loose on its own body, but it takes over no motion
    // and gets no hinge.
    if (!body) return;
    body->mass -= mass;
    own->SetVelocity(body->GetPointVelocity(tr->position()));
    own->SetAngularVelocity(body->angularVelocity());
    if (!makeJoint || joints.empty()) return;

    const PartJoint& j = joints[size_t(engine().random.RangeExclusive(0, int(joints.size())))];
    // Equal anchors put the distance tested in Update at zero, so a new hinge holds until
    // displacedAnchor is changed.
    initialAnchor = displacedAnchor = j.hingeAnchor;
    HingeJoint* h = gameObject().AddComponent<HingeJoint>();
    h->anchor = j.hingeAnchor;
    h->axis = j.hingeAxis;
    h->connectedBody = body;
    h->autoConfigureConnectedAnchor = false;
    h->connectedAnchor = initialPos + j.hingeAnchor;
    h->enableCollision = false;
    h->useLimits = j.useLimits;
    h->limits = {j.minLimit, j.maxLimit, j.bounciness};
    h->useSpring = j.useSpring;
    h->spring = {j.springForce, j.springDamper, j.springTargetPosition};
    h->breakForce = breakForce;
    h->breakTorque = breakForce;
    hinge = h;
}

void DetachablePart::Reattach() {
    TakeStartPose();
    if (!detached) return;
    detached = false;
    GameObject* parent = initialParent.get();
    tr->SetParent(parent ? &parent->transform() : nullptr, false);
    // Local values are restored, so the part returns to its place wherever the vehicle has moved
    // since.
    tr->SetLocalPosition(initialLocalPos);
    tr->SetLocalRotation(initialLocalRot);
    if (RigidBody* body = parentBody.get()) body->mass += mass;
    Engine& e = engine();
    if (HingeJoint* h = hinge.get()) {
        h->SetEnabled(false); // off the body at once; the component goes at the frame's end
        e.Destroy(h);
    }
    hinge = {};
    if (RigidBody* own = rb.get()) {
        own->SetEnabled(false);
        e.Destroy(own);
    }
    rb = {};
}

void DetachablePart::Update() {
    HingeJoint* h = hinge.get();
    if (!h) return;
    // The length is compared squared: a push of 0.3 gives 0.09 and holds, 0.32 gives 0.1024 and
    // frees the part, which stays detached.
    if ((initialAnchor - displacedAnchor).sqrMagnitude() > 0.1f) {
        h->SetEnabled(false);
        engine().Destroy(h);
        hinge = {};
    }
}

} // namespace fr
