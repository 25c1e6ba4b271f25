/*
 * Checks the collision and trigger callbacks that components receive, and the layer filter that
 * decides which pairs meet at all. A test builds boxes or hulls, steps the world, then reads
 * positions or what a recording or counting component heard. Start heights, speeds and step counts
 * are chosen together at 0.02 s a step, so changing one means working out the others again. A
 * contact is told from the hearer's side: the normal points towards the hearer, and the relative
 * velocity is the other's minus its own.
 */
#include "PhysicsTestUtil.h"

namespace fr::test {
namespace {

// A body sliding through a trigger box with gravity off: enter once, stay while inside, exit once.
TEST_F(PhysicsTest, TriggerEnterStayExitAsABodyPassesThrough) {
    GameObject* gate = Box("Gate", {0, 0, 0}, {2, 2, 0.5f}, 0);
    gate->GetComponent<Collider>()->isTrigger = true;
    auto* gateLog = gate->AddComponent<Recorder>();
    GameObject* car = Box("Car", {0, 0, -3}, {1, 1, 1});
    auto* carLog = car->AddComponent<Recorder>();
    Body(car).useGravity = false;
    Body(car).SetVelocity({0, 0, 5});
    Step(80); // 8 m: through and out
    for (Recorder* r : {gateLog, carLog}) {
        std::string other = r == gateLog ? "Car" : "Gate";
        EXPECT_EQ(r->Count("TriggerEnter:" + other), 1);
        EXPECT_EQ(r->Count("TriggerExit:" + other), 1);
        // The boxes overlap while their centres are within 0.25 + 0.5 = 0.75 m along z. That is
        // 1.5 m of travel at 0.1 m a step, about 15 steps, so the bound of 5 leaves room.
        EXPECT_GT(r->Count("TriggerStay:" + other), 5);
        ASSERT_FALSE(r->log.empty());
        // With one enter and one exit counted above, finding them at the two ends of the log
        // proves that every stay came between them.
        EXPECT_EQ(r->log.front(), "TriggerEnter:" + other);
        EXPECT_EQ(r->log.back(), "TriggerExit:" + other);
    }
    // From z = -3, 80 steps of 0.02 s at 5 m/s end at z = 5 only if nothing slowed the car.
    EXPECT_NEAR(car->transform().position().z, 5, 1e-3f) << "a trigger does not push";
    EXPECT_TRUE(carLog->enters.empty());
}

TEST_F(PhysicsTest, TriggersIgnoreStaticGeometry) {
    Ground();
    // Reaches from y = -2 to 2, so it overlaps the ground from the first step; an empty log cannot
    // come from a mere lack of contact.
    GameObject* zone = Box("Zone", {0, 0, 0}, {4, 4, 4}, 0);
    zone->GetComponent<Collider>()->isTrigger = true;
    auto* log = zone->AddComponent<Recorder>();
    Step(5);
    EXPECT_TRUE(log->log.empty());
    EXPECT_EQ(world.stats().manifolds, 0) << "no pair between a static trigger and the ground at all";
}

TEST_F(PhysicsTest, DroppedBoxGetsNormalAndRelativeVelocityFromTheGround) {
    GameObject* ground = Ground();
    auto* groundLog = ground->AddComponent<Recorder>();
    GameObject* box = Box("Box", {0, 3, 0}, {1, 1, 1});
    auto* boxLog = box->AddComponent<Recorder>();
    // The box's underside starts 2.5 m up and lands after about 0.7 s, some 36 steps. The
    // remaining 24 or so give the resting stays counted at the end.
    Step(60);
    ASSERT_EQ(boxLog->enters.size(), 1u);
    const Collision& c = boxLog->enters[0];
    EXPECT_EQ(c.collider, ground->GetComponent<Collider>());
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_GT(c.contactCount(), 0);
    for (const ContactPoint& p : c.contacts) {
        EXPECT_NEAR(p.normal.y, 1, 1e-3f) << "from the ground towards the box";
        EXPECT_EQ(p.thisCollider, box->GetComponent<Collider>());
        EXPECT_NEAR(p.point.y, 0, 0.1f) << "within the last step's travel of the surface";
    }
    // Fallen 2.5 m: about 7 m/s, read before the solver stopped it; other (ground, 0) minus own.
    EXPECT_GT(c.relativeVelocity.y, 6.5f);
    EXPECT_LT(c.relativeVelocity.y, 7.5f);
    // Both vectors run from the other collider towards this one while the two approach, so their
    // dot product is near 1; a flipped sign in either would make it near -1.
    EXPECT_GT(Dot(c.GetContact(0).normal, c.relativeVelocity.normalized()), 0.99f);

    ASSERT_EQ(groundLog->enters.size(), 1u);
    const Collision& g = groundLog->enters[0];
    // The same hit from the ground's side: now the other has a body, the normal points down, and
    // box minus ground is about -7 m/s.
    EXPECT_EQ(g.rigidbody, box->GetComponent<RigidBody>());
    EXPECT_NEAR(g.GetContact(0).normal.y, -1, 1e-3f);
    EXPECT_LT(g.relativeVelocity.y, -6.5f);
    ASSERT_GT(boxLog->stays.size(), 10u) << "resting contact stays";
    for (const ContactPoint& p : boxLog->stays.back().contacts) EXPECT_NEAR(p.point.y, 0, 0.02f);
}

TEST_F(PhysicsTest, HeadOnHitGivesNormalAlongRelativeVelocityOnBothSides) {
    GameObject* a = Box("A", {-2, 5, 0}, {1, 1, 1});
    // Three times the mass of A, so the solver changes the two velocities by different amounts;
    // the relative velocity expected below does not depend on mass.
    GameObject* b = Box("B", {2, 5, 0}, {1, 1, 1}, 3);
    auto* la = a->AddComponent<Recorder>();
    auto* lb = b->AddComponent<Recorder>();
    for (GameObject* g : {a, b}) Body(g).useGravity = false;
    Body(a).SetVelocity({10, 0, 0});
    Body(b).SetVelocity({-4, 0, 0});
    Step(30);
    ASSERT_EQ(la->enters.size(), 1u);
    ASSERT_EQ(lb->enters.size(), 1u);
    for (Recorder* r : {la, lb}) {
        const Collision& c = r->enters[0];
        ASSERT_GT(c.contactCount(), 0);
        EXPECT_GT(Dot(c.GetContact(0).normal, c.relativeVelocity.normalized()), 0.99f);
        // 10 + 4 = 14 m/s is the closing speed before the impact; a value read after the solver
        // had acted would be far smaller.
        EXPECT_NEAR(c.relativeVelocity.magnitude(), 14, 0.01f);
    }
    // A hears B's velocity minus its own: -4 - 10 = -14 along x. The normal points from B to A, so
    // it is negative too.
    EXPECT_NEAR(la->enters[0].relativeVelocity.x, -14, 0.01f);
    EXPECT_NEAR(la->enters[0].GetContact(0).normal.x, -1, 1e-3f);
}

TEST_F(PhysicsTest, CollisionExitWhenTheBodiesPart) {
    Ground();
    GameObject* box = Box("Box", {0, 0.5f, 0}, {1, 1, 1});
    auto* log = box->AddComponent<Recorder>();
    Step(20);
    ASSERT_EQ(log->Count("CollisionEnter:Ground"), 1);
    EXPECT_EQ(log->Count("CollisionExit:Ground"), 0);
    // Enough to stay in the air for the whole check: after 20 steps, 0.4 s, the box has risen
    // about 2.4 m and is still climbing, so it cannot land and enter again.
    Body(box).SetVelocity({0, 8, 0});
    Step(20);
    EXPECT_EQ(log->Count("CollisionExit:Ground"), 1);
    ASSERT_EQ(log->exits.size(), 1u);
    // The touch is over, so an exit carries no points; the collider still names what was left.
    EXPECT_EQ(log->exits[0].contactCount(), 0);
    EXPECT_EQ(log->exits[0].collider->gameObject().name, "Ground");
}

TEST_F(PhysicsTest, ContactsNameTheChildColliderWithItsTagAndLayer) {
    GameObject* ground = Ground();
    GameObject* car = engine.CreateObject("Car");
    car->transform().SetPosition({0, 2, 0});
    car->AddComponent<RigidBody>();
    auto* carLog = car->AddComponent<Recorder>();
    // The lowest solid part: its underside is 0.5 m below the car's root, against 0.2 m for the
    // shell, so this child lands first. Mass 0 gives it no body of its own, and it collides as
    // part of the car.
    GameObject* under = Box("Under", {0, 0, 0}, {2, 0.2f, 3}, 0, &car->transform());
    under->transform().SetLocalPosition({0, -0.4f, 0});
    under->tag = "Underside";
    under->layer = Physics::NameToLayer("Ignore Wheel Cast");
    GameObject* body = Box("Shell", {0, 0, 0}, {1.8f, 0.6f, 2.8f}, 0, &car->transform());
    body->transform().SetLocalPosition({0, 0.1f, 0});
    GameObject* nose = Box("Nose", {0, 0, 0}, {1, 0.5f, 0.5f}, 0, &car->transform());
    nose->transform().SetLocalPosition({0, 0, 1.8f});
    nose->tag = "FrontCollide";
    nose->GetComponent<Collider>()->isTrigger = true;
    // Placed for the nose alone. At rest the root is at y = 0.5 and the nose spans y 0.25 to 0.75
    // around z = 1.8, the same as the pickup. The solid parts end at z = 1.5, short of the
    // pickup's near face at 1.55.
    GameObject* pickup = Box("Pickup", {0, 0.5f, 1.8f}, {0.5f, 0.5f, 0.5f}, 0);
    pickup->GetComponent<Collider>()->isTrigger = true;
    auto* pickupLog = pickup->AddComponent<Recorder>();
    auto* groundLog = ground->AddComponent<Recorder>();
    Step(100);

    ASSERT_FALSE(carLog->enters.empty());
    const ContactPoint& p = carLog->enters[0].GetContact(0);
    EXPECT_EQ(p.thisCollider->gameObject().tag, "Underside");
    EXPECT_EQ(p.thisCollider->gameObject().layer, Physics::NameToLayer("Ignore Wheel Cast"));
    EXPECT_EQ(p.otherCollider->gameObject().name, "Ground");
    // The trigger child reports itself to the pickup, and the car's root hears it too.
    EXPECT_EQ(pickupLog->Count("TriggerEnter:Nose"), 1);
    EXPECT_EQ(carLog->Count("TriggerEnter:Pickup"), 1);
    // The ground hears one collision from the car body, naming the child it touched.
    ASSERT_FALSE(groundLog->enters.empty());
    EXPECT_EQ(groundLog->enters[0].collider->gameObject().tag, "Underside");
    // The collider is the child that touched, while the transform is that of the body's root.
    EXPECT_EQ(groundLog->enters[0].transform, &car->transform());
}

// Counts the callbacks it gets; a dead one would be a use after free (caught by the sanitizer build).
class ExitCounter : public Component {
  public:
    // Both point at counters held by the test, which can therefore be read after the component is
    // destroyed. They are used without a null check and must be set before the first frame that
    // can bring a callback.
    int* exits = nullptr;
    int* calls = nullptr;
    void OnTriggerEnter(Collider&) override { ++*calls; }
    void OnTriggerStay(Collider&) override { ++*calls; }
    void OnTriggerExit(Collider&) override {
        ++*calls;
        ++*exits;
    }
    void OnCollisionStay(const Collision&) override { ++*calls; }
    void OnCollisionExit(const Collision&) override {
        ++*calls;
        ++*exits;
    }
};

// Whichever of two overlapping objects goes away, the one that remains must get exactly one exit,
// and a deactivated one must fall silent until it is active again.
TEST_F(PhysicsTest, LeavingMidContactSendsTheExitsItOwes) {
    struct Row {
        const char* reason;
        bool destroy;    // else deactivate
        bool removeBody; // else the trigger / the ground
    };
    const Row rows[] = {
        {"destroying the body inside a trigger", true, true},
        {"deactivating the body inside a trigger", false, true},
        {"destroying the trigger around a body", true, false},
        {"deactivating the trigger around a body", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        int zoneExits = 0, zoneCalls = 0, boxExits = 0, boxCalls = 0;
        GameObject* zone = e.CreateObject("Zone");
        auto* zc = zone->AddComponent<BoxCollider>();
        zc->size = {4, 4, 4};
        zc->isTrigger = true;
        auto* zr = zone->AddComponent<ExitCounter>();
        zr->exits = &zoneExits;
        zr->calls = &zoneCalls;
        GameObject* box = e.CreateObject("Box");
        box->AddComponent<BoxCollider>();
        // Without gravity the box stays where it was made, inside the zone, so an exit can come
        // only from the removal.
        box->AddComponent<RigidBody>()->useGravity = false;
        auto* br = box->AddComponent<ExitCounter>();
        br->exits = &boxExits;
        br->calls = &boxCalls;
        for (int i = 0; i < 5; ++i) e.Frame(0.02);
        ASSERT_GT(zoneCalls, 0);
        GameObject* leaving = r.removeBody ? box : zone;
        // The stayer is owed the exit, the leaver must go quiet. With removeBody set the box
        // leaves, so the zone's exits and the box's calls are watched.
        int& stayerExits = r.removeBody ? zoneExits : boxExits;
        int& leaverCalls = r.removeBody ? boxCalls : zoneCalls;
        if (r.destroy) {
            e.Destroy(leaving);
        } else {
            leaving->SetActive(false);
        }
        e.Frame(0.02); // the exit comes before the object is gone
        EXPECT_EQ(stayerExits, 1);
        // Taken after the frame that delivers the exits, so whatever the leaver heard in that
        // frame does not count against it.
        int before = leaverCalls;
        for (int i = 0; i < 5; ++i) e.Frame(0.02);
        EXPECT_EQ(stayerExits, 1) << "no second exit";
        if (!r.destroy) {
            EXPECT_EQ(leaverCalls, before) << "an inactive object hears nothing";
            leaving->SetActive(true);
            for (int i = 0; i < 3; ++i) e.Frame(0.02);
            EXPECT_GT(leaverCalls, before) << "back in contact once active again";
        }
    }
}

TEST_F(PhysicsTest, ChangingLayerAtRunTimeUpdatesTheFilter) {
    int pickupLayer = Physics::NameToLayer("Pickup");
    int roadLayer = Physics::NameToLayer("Road");
    // The test rests on this pair being ignored from the start; if it were not, the failure
    // further down would point at the wrong cause.
    ASSERT_TRUE(Physics::GetIgnoreLayerCollision(pickupLayer, roadLayer));
    GameObject* ground = Ground();
    ground->layer = roadLayer;
    GameObject* box = Box("Box", {0, 2, 0}, {1, 1, 1});
    Step(60);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
    box->layer = pickupLayer; // pickups pass through roads
    Step(30);
    // The filter has to change for a pair already in contact. Falling freely for 30 steps, 0.6 s,
    // takes the box about 1.8 m down from 0.5, to roughly -1.3.
    EXPECT_LT(box->transform().position().y, -1.0f);
}

TEST_F(PhysicsTest, IgnoreLayerCollisionLetsBodiesPassAndCanBeUndone) {
    int vehicle = Physics::NameToLayer("Vehicle");
    GameObject* ground = Ground();
    ground->layer = vehicle;
    GameObject* box = Box("Box", {0, 2, 0}, {1, 1, 1});
    box->layer = vehicle;
    Physics::IgnoreLayerCollision(vehicle, vehicle);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(vehicle, vehicle));
    Step(40);
    // 0.8 s of free fall from y = 2 ends near -1.1, whereas a box held by the ground would rest at
    // 0.5.
    EXPECT_LT(box->transform().position().y, 0.0f);
    Physics::IgnoreLayerCollision(vehicle, vehicle, false);
    box->transform().SetPosition({0, 2, 0});
    // Moving the box back does not undo the fall: it would start again at nearly 8 m/s downwards
    // instead of from rest.
    Body(box).SetVelocity({});
    Step(60);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, CallbacksComeInTheSameOrderEveryRun) {
    // Each run has its own Engine and so its own allocations; a callback order taken from pointer
    // values could differ between the two.
    auto run = [] {
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        GameObject* ground = e.CreateObject("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
        auto* log = ground->AddComponent<Recorder>();
        for (int i = 0; i < 6; ++i) {
            std::string name = "B";
            name += char('0' + i);
            GameObject* b = e.CreateObject(name);
            // Six separate columns, each box starting 1.2 m higher than the last, so they land one
            // after another and then all rest on the ground together. Box 4, for example, starts
            // at (1.5, 5.8, 1.5).
            b->transform().SetPosition({float(i % 3) * 1.5f, 1.0f + float(i) * 1.2f, float(i / 3) * 1.5f});
            b->AddComponent<BoxCollider>();
            b->AddComponent<RigidBody>();
        }
        for (int i = 0; i < 120; ++i) e.Frame(0.02);
        // Returned by value, so the log is copied out before the Engine that owns the recorder is
        // destroyed.
        return log->log;
    };
    auto first = run();
    // Two empty logs would compare equal and prove nothing.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(run(), first);
}

// A hull cube landing on a hull slab: Bullet's extra turned passes find several points in the first
// step of contact; a body with quickContacts takes one pass, except against another body.
TEST_F(PhysicsTest, QuickContactsTakeOnePassAStepExceptAgainstAnotherBody) {
    struct Row {
        const char* why;
        bool quick;
        bool slabIsBody; ///< a kinematic body, which counts as a body whatever its own setting
        bool several;
    } rows[] = {
        {"several passes against static geometry", false, false, true},
        {"one pass against static geometry", true, false, false},
        {"several passes against another body, even a quick one", true, true, true},
    };
    auto hull = [&](const char* name, Vec3 pos, Vec3 size) {
        GameObject* g = engine.CreateObject(name);
        g->transform().SetPosition(pos);
        std::vector<Vec3> corners;
        // The bits of i choose the sides: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (+,
        // -, +), which for the slab's size gives (3, -0.25, 3).
        for (int i = 0; i < 8; ++i)
            corners.push_back(
                Scale(Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f), size));
        auto* mc = g->AddComponent<MeshCollider>();
        mc->convex = true;
        mc->SetMesh(corners, {0, 1, 2});
        return g;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        GameObject* slab = hull("Slab", {0, -0.25f, 0}, {6, 0.5f, 6});
        if (r.slabIsBody) {
            RigidBody* b = slab->AddComponent<RigidBody>();
            b->isKinematic = true;
            b->quickContacts = true;
        }
        GameObject* cube = hull("Cube", {0.2f, 0.8f, 0.1f}, {1, 1, 1});
        cube->AddComponent<RigidBody>()->quickContacts = r.quick;
        auto* log = cube->AddComponent<Recorder>();
        // Stops at the first step with contact, because Bullet keeps points from step to step and
        // later steps could add more even with one pass each. The cube falls 0.3 m, about 13
        // steps, so 60 is only a limit.
        for (int i = 0; i < 60 && log->enters.empty(); ++i) Step();
        ASSERT_EQ(log->enters.size(), 1u);
        EXPECT_EQ(log->enters[0].contactCount() > 1, r.several) << log->enters[0].contactCount() << " points";
        // The rows share the fixture's engine, so both hulls must be gone before the next pair is
        // built in the same place. The recorder goes with the cube, so its log is read before
        // this.
        engine.DestroyImmediate(cube);
        engine.DestroyImmediate(slab);
        Step();
    }
}

} // namespace
} // namespace fr::test
