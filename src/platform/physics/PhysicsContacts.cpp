// Trigger and collision callbacks: the contacts of a step compared with those of the one before.
#include <algorithm>

#include "platform/physics/PhysicsInternal.h"

namespace fr::phys {

namespace {

// Points closer than this count as touching (Bullet keeps points up to its breaking threshold).
constexpr float kContactOffset = 0.01f; // m

// A collider on a body goes by the body's serial, so touches through several colliders of one body
// against the same other collider share a key and merge into one collision.
uint64_t ActorSerial(const ColliderRec& c) { return c.body ? c.body->serial : c.serial; }

// Uses the velocity carried into the step, because by the time contacts are read the solver has
// already changed the current one. A collider without a body counts as at rest.
btVector3 BodyVelocity(const ColliderRec& c) { return c.body ? c.body->preVel : btVector3(0, 0, 0); }

using Sided = WorldImpl::Sided;

} // namespace

// Rebuilds the point list from Bullet's manifolds after a step. A manifold may outlive the touch,
// so a pair whose points all fail the distance test adds nothing here, and Diff then reports its
// exit.
void WorldImpl::GatherContacts() {
    points.clear();
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int count = m->getNumContacts();
        if (count == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int k = 0; k < count; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            // Distance is negative when the shapes overlap: -0.02 is kept, 0.005 still counts as
            // touching, 0.015 is dropped.
            if (p.getDistance() > kContactOffset) continue;
            // The index is needed beside the object because a body's compound is a single Bullet
            // object standing for several colliders.
            ColliderRec* a = ColliderAt(o0, p.m_index0);
            ColliderRec* b = ColliderAt(o1, p.m_index1);
            if (!a || !b || a == b) continue;
            points.push_back({a, b, (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f,
                              p.m_normalWorldOnB, p.getDistance(), p.getAppliedImpulse()});
        }
    }
}

// Queues up to four events for one pair: on each side the collider's object and, if different, its
// body's object.
void WorldImpl::TriggerEvents(Event::Kind k, const TriggerState& s, std::vector<Event>& out) const {
    // Each side's collider object and its body's object hear about the other side's collider.
    auto side = [&](const ColliderRec& self, const ColliderRec& other) {
        GameObject* own = &self.collider->gameObject();
        GameObject* body = self.body ? &self.body->rb->gameObject() : nullptr;
        // When the collider sits on the body's own object the second entry becomes null, so that
        // object hears of the pair once.
        for (GameObject* g : {own, body == own ? nullptr : body}) {
            if (!g) continue;
            Event e;
            e.kind = k;
            e.receiver = Handle<GameObject>(g);
            e.other = other.handle;
            e.triggerKey = s.Key();
            out.push_back(std::move(e));
        }
    };
    side(*s.ra, *s.rb);
    side(*s.rb, *s.ra);
}

// Fills in everything but the contact list and the impulse. Diff adds those to enter and stay
// events; an exit goes out without them. The records are read through raw pointers, so this must
// run while both sides still exist.
static Event MakeCollision(Event::Kind k, const CollisionState& s) {
    Event e;
    e.kind = k;
    e.key = s.key;
    GameObject* recv =
        s.actorBody ? &s.actorBody->rb->gameObject() : &s.actorCollider->collider->gameObject();
    e.receiver = Handle<GameObject>(recv);
    e.other = s.other->handle;
    Collision& c = e.collision;
    const ColliderRec& o = *s.other;
    c.collider = o.collider;
    c.rigidbody = o.body ? o.body->rb : nullptr;
    c.gameObject = &o.collider->gameObject();
    c.transform = o.body ? &o.body->rb->transform() : &o.collider->transform();
    btVector3 own = s.actorBody ? s.actorBody->preVel : btVector3(0, 0, 0);
    // Velocity of the other side as seen by the receiver: a body moving at (10, 0, 0) into a
    // static wall gets (-10, 0, 0).
    c.relativeVelocity = FromBt(BodyVelocity(o) - own);
    return e;
}

// Turns the points into events by walking two key-sorted lists side by side, last step's and this
// step's. With keys 1 and 2 before and 2 and 3 now, 1 exits, 2 stays and 3 enters. The stored
// lists must come in sorted and without duplicates, and are left that way for the next step and
// for the binary searches in HasTrigger and HasCollision.
void WorldImpl::Diff(std::vector<Event>& out) {
    // ---- collisions: keyed by (receiving body or static collider, other collider)
    std::vector<Sided>& sided = sidedScratch;
    sided.clear();
    std::vector<TriggerState>& trig = trigScratch;
    trig.clear();
    for (uint32_t i = 0; i < points.size(); ++i) {
        const RawPoint& p = points[i];
        if (p.a->trigger || p.b->trigger) {
            // Bullet may hand over the pair either way round; ordering by serial gives the same
            // key each step, without which a stay would look like an exit and an enter.
            bool aFirst = p.a->serial < p.b->serial;
            TriggerState t;
            t.ra = aFirst ? p.a : p.b;
            t.rb = aFirst ? p.b : p.a;
            t.a = t.ra->serial;
            t.b = t.rb->serial;
            trig.push_back(t);
            continue;
        }
        // Each point is entered once per receiver. If body 3 touches static collider 9 with its
        // collider 4, the keys are {3, 9} and {9, 4}.
        sided.push_back({{ActorSerial(*p.a), p.b->serial}, i, true});
        sided.push_back({{ActorSerial(*p.b), p.a->serial}, i, false});
    }
    // In point order within a key, as a stable sort would leave them, without its buffer (a key
    // never holds both sides of one point).
    std::sort(sided.begin(), sided.end(), [](const Sided& x, const Sided& y) {
        return x.key != y.key ? x.key < y.key : x.point < y.point;
    });

    std::vector<CollisionState>& now = nowScratch;
    now.clear();
    size_t pi = 0;
    auto exitPrev = [&](const CollisionState& s) {
        out.push_back(MakeCollision(Event::Kind::CollisionExit, s));
    };
    for (size_t i = 0; i < sided.size();) {
        size_t j = i;
        while (j < sided.size() && sided[j].key == sided[i].key) ++j;
        // Any point of the run would do here: the points may touch different colliders of the
        // receiving body, but only that body is kept in the state.
        const RawPoint& first = points[sided[i].point];
        ColliderRec* self = sided[i].receiverIsA ? first.a : first.b;
        CollisionState st;
        st.key = sided[i].key;
        st.other = sided[i].receiverIsA ? first.b : first.a;
        if (self->body)
            st.actorBody = self->body;
        else
            st.actorCollider = self;
        while (pi < collisions.size() && collisions[pi].key < st.key) exitPrev(collisions[pi++]);
        // Smaller old keys have just been sent as exits, so the next old entry either matches this
        // key or belongs to a later one.
        bool stay = pi < collisions.size() && collisions[pi].key == st.key;
        if (stay) ++pi;
        Event e = MakeCollision(stay ? Event::Kind::CollisionStay : Event::Kind::CollisionEnter, st);
        if (!spareContacts.empty()) { // a list kept from an earlier step, empty, its capacity kept
            e.collision.contacts = std::move(spareContacts.back());
            spareContacts.pop_back();
        }
        e.collision.contacts.reserve(kContactsPerList); // lists stop growing soon
        btVector3 impulse(0, 0, 0);
        // Normals are turned to face the receiver before summing. Two points with normal (0, 1, 0)
        // and impulses 3 and 2 give one side (0, 5, 0); a side seeing them reversed gets (0, -5,
        // 0).
        for (size_t k = i; k < j; ++k) {
            const RawPoint& p = points[sided[k].point];
            bool asA = sided[k].receiverIsA;
            btVector3 normal = asA ? p.normalOnB : -p.normalOnB; // from the other collider towards this one
            ContactPoint cp;
            cp.point = FromBt(p.point);
            cp.normal = FromBt(normal);
            cp.separation = p.distance;
            cp.thisCollider = (asA ? p.a : p.b)->collider;
            cp.otherCollider = (asA ? p.b : p.a)->collider;
            e.collision.contacts.push_back(cp);
            impulse += normal * p.impulse;
        }
        e.collision.impulse = FromBt(impulse);
        out.push_back(std::move(e));
        now.push_back(st);
        i = j;
    }
    while (pi < collisions.size()) exitPrev(collisions[pi++]);
    // Only now may the old list go, as the exits above read it. Its storage becomes the scratch
    // for the next step.
    collisions.swap(now);

    // ---- triggers: keyed by the two colliders
    auto byKey = [](const TriggerState& x, const TriggerState& y) { return x.Key() < y.Key(); };
    std::sort(trig.begin(), trig.end(), byKey);
    // A pair has one entry per contact point; removing neighbours with equal keys leaves one,
    // which works only because the list was just sorted.
    trig.erase(std::unique(trig.begin(), trig.end(),
                           [](const TriggerState& x, const TriggerState& y) { return x.Key() == y.Key(); }),
               trig.end());
    size_t ti = 0;
    for (const TriggerState& st : trig) {
        while (ti < triggers.size() && triggers[ti].Key() < st.Key())
            TriggerEvents(Event::Kind::TriggerExit, triggers[ti++], out);
        bool stay = ti < triggers.size() && triggers[ti].Key() == st.Key();
        if (stay) ++ti;
        TriggerEvents(stay ? Event::Kind::TriggerStay : Event::Kind::TriggerEnter, st, out);
    }
    while (ti < triggers.size()) TriggerEvents(Event::Kind::TriggerExit, triggers[ti++], out);
    triggers.swap(trig);
}

// Binary search, so it relies on the key order that Diff sets up and the purges preserve.
bool WorldImpl::HasTrigger(std::pair<uint64_t, uint64_t> key) const {
    auto it = std::lower_bound(
        triggers.begin(), triggers.end(), key,
        [](const TriggerState& s, const std::pair<uint64_t, uint64_t>& k) { return s.Key() < k; });
    return it != triggers.end() && it->Key() == key;
}

bool WorldImpl::HasCollision(const CollisionKey& key) const {
    auto it = std::lower_bound(collisions.begin(), collisions.end(), key,
                               [](const CollisionState& s, const CollisionKey& k) { return s.key < k; });
    return it != collisions.end() && it->key == key;
}

// Sends the exits at once and takes the pairs out of the stored lists, so the next Diff does not
// report them a second time.
void WorldImpl::PurgeCollider(ColliderRec& r, std::vector<Event>& out) {
    // Contacts that name this collider end now, while it is still whole.
    for (size_t i = 0; i < triggers.size();) {
        if (triggers[i].ra == &r || triggers[i].rb == &r) {
            TriggerEvents(Event::Kind::TriggerExit, triggers[i], out);
            // Erasing in place keeps the list sorted; moving the last entry into the gap would
            // break the binary searches and the walk in Diff. The index stays put, since the next
            // entry has slid into it.
            triggers.erase(triggers.begin() + long(i));
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < collisions.size();) {
        // A collision received by this collider's body is not matched, because its state names the
        // body and leaves the receiving collider null.
        if (collisions[i].other == &r || collisions[i].actorCollider == &r) {
            out.push_back(MakeCollision(Event::Kind::CollisionExit, collisions[i]));
            collisions.erase(collisions.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// Purging the colliders ends the contacts in which others touch this body. The last loop ends
// those the body itself receives, which PurgeCollider cannot recognise.
void WorldImpl::PurgeBody(BodyRec& b, std::vector<Event>& out) {
    for (ColliderRec* c : b.children) PurgeCollider(*c, out);
    for (ColliderRec* c : b.triggers) PurgeCollider(*c, out);
    for (size_t i = 0; i < collisions.size();) {
        if (collisions[i].actorBody == &b) {
            out.push_back(MakeCollision(Event::Kind::CollisionExit, collisions[i]));
            collisions.erase(collisions.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// Calls the hooks of each receiver's components. Handlers may destroy objects or end contacts, so
// every event is checked against the current state rather than that of the time it was queued.
void WorldImpl::Deliver(std::vector<Event>& events) {
    // The scratch list is borrowed: a handler may remove a collider and deliver its exits meanwhile.
    std::vector<Handle<Component>> comps;
    comps.swap(deliverScratch);
    for (Event& e : events) {
        GameObject* g = e.receiver.get();
        if (!g || g->destroying() || !g->activeInHierarchy()) continue;
        Collider* other = e.other.get();
        if (!other) continue;
        // A contact ended by a handler earlier in this list (its exit was sent then) is not re-entered.
        switch (e.kind) {
        case Event::Kind::TriggerEnter:
        case Event::Kind::TriggerStay:
            if (!HasTrigger(e.triggerKey)) continue;
            break;
        case Event::Kind::CollisionEnter:
        case Event::Kind::CollisionStay:
            if (!HasCollision(e.key)) continue;
            break;
        // Exits skip the lookup, as their pair has already left the stored lists.
        default:
            break;
        }
        comps.clear();
        // Handles are copied first, so the loop does not walk the object's own component list
        // while handlers may change it.
        for (auto& c : g->components()) comps.emplace_back(c.get());
        for (auto& h : comps) {
            Component* c = h.get();
            // Checked again before each call, since the previous component's handler may have
            // destroyed this component, the other collider or the receiver.
            if (!c || !e.other.get() || !e.receiver.get()) continue;
            switch (e.kind) {
            case Event::Kind::TriggerEnter:
                c->OnTriggerEnter(*other);
                break;
            case Event::Kind::TriggerStay:
                c->OnTriggerStay(*other);
                break;
            case Event::Kind::TriggerExit:
                c->OnTriggerExit(*other);
                break;
            case Event::Kind::CollisionEnter:
                c->OnCollisionEnter(e.collision);
                break;
            case Event::Kind::CollisionStay:
                c->OnCollisionStay(e.collision);
                break;
            case Event::Kind::CollisionExit:
                c->OnCollisionExit(e.collision);
                break;
            }
        }
    }
    comps.clear();
    // A nested delivery may have left a list of its own here; the one with the larger capacity is
    // kept.
    if (comps.capacity() > deliverScratch.capacity()) deliverScratch.swap(comps);
}

} // namespace fr::phys
