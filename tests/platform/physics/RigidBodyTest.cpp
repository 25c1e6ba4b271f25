/*
 * Steps rigid bodies and compares their velocity, pose, inertia and sleep state with values worked
 * out by hand. Forces and settings fields act in the next step, so those tests change something,
 * call Step and then read; point velocity and inertia are read without a step. Tests whose rows
 * need their own step length or floor build an engine per row, while those that loop in the shared
 * scene destroy the body at the end of a row. Where a single push is measured, gravity and angular
 * drag are switched off first.
 */
#include <cmath>

#include "PhysicsTestUtil.h"

namespace fr::test {
namespace {

TEST_F(PhysicsTest, FreeFallMatchesTheFormulaAfterOneSecond) {
    // The step moves by the velocity at its end (semi-implicit Euler, as the solver needs), so after
    // n steps the drop is g dt^2 n (n + 1) / 2: 2 % above 4.905 m at 0.02 s, 0.5 % at 0.005 s.
    struct Row {
        const char* reason;
        float step;
        float dropTolerance; // fraction of 4.905 m
    };
    // At 0.02 s there are 50 steps and the drop is 9.81 * 0.0004 * 50 * 51 / 2 = 5.003 m; at 0.005
    // s there are 200 steps and it is 4.930 m. The tolerances leave just enough room for these.
    const Row rows[] = {
        {"the game's step", 0.02f, 0.021f},
        {"a fine step converges on the formula", 0.005f, 0.01f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Engine e;
        e.time.fixedDeltaTime = r.step;
        GameObject* box = e.CreateObject("Box");
        box->transform().SetPosition({0, 100, 0});
        box->AddComponent<BoxCollider>();
        auto* b = box->AddComponent<RigidBody>();
        // Rounded rather than cut off, so that a quotient a hair below 50 or 200 does not lose a
        // step.
        int n = int(std::lround(1.0f / r.step));
        for (int i = 0; i < n; ++i) e.Frame(r.step);
        float drop = 100 - box->transform().position().y;
        EXPECT_NEAR(-b->velocity().y, 9.81f, 9.81f * 0.01f);
        EXPECT_NEAR(drop, 4.905f, 4.905f * r.dropTolerance);
        // The tight check: the drop must match the stepped sum to a millimetre, not just lie near
        // the formula.
        EXPECT_NEAR(drop, 9.81f * r.step * r.step * float(n) * float(n + 1) * 0.5f, 1e-3f);
    }
}

TEST_F(PhysicsTest, BoxRestsAtItsHalfHeight) {
    struct Row {
        const char* reason;
        bool meshGround;
        Vec3 size;
        bool quickContacts = false;
        bool hull = false; ///< the box as a convex hull of its corners, which Bullet meets by search
    };
    const Row rows[] = {
        {"unit box on a box floor", false, {1, 1, 1}},
        {"flat slab on a box floor", false, {2, 0.4f, 2}},
        {"unit box on a triangle floor", true, {1, 1, 1}},
        {"one contact pass a step still holds a box up on triangles", true, {1, 1, 1}, true},
        {"and a slab", true, {2, 0.4f, 2}, true},
        {"a hull on a box floor", false, {1, 1, 1}, false, true},
        {"one contact pass a step holds a hull up on a static box", false, {1, 1, 1}, true, true},
        {"and a hull slab", false, {2, 0.4f, 2}, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        GameObject* ground = e.CreateObject("Ground");
        if (r.meshGround) {
            std::vector<Vec3> v;
            std::vector<int> t;
            // Covers 20 m by 20 m with a vertex at the origin, so the box lands across several
            // triangles.
            FlatGrid(4, 5, -10, -10, 0, v, t);
            ground->AddComponent<MeshCollider>()->SetMesh(v, t);
        } else {
            ground->transform().SetPosition({0, -0.5f, 0});
            ground->AddComponent<BoxCollider>()->size = {50, 1, 50};
        }
        GameObject* box = e.CreateObject("Box");
        // Starts half a metre above its resting height. The small offset in x and z puts the unit
        // box from -0.2 to 0.8 and from -0.3 to 0.7, off centre over the mesh edges.
        box->transform().SetPosition({0.3f, r.size.y * 0.5f + 0.5f, 0.2f});
        if (r.hull) {
            std::vector<Vec3> corners;
            // The three low bits of i pick the sign of x, y and z: i = 5 gives (0.5, -0.5, 0.5)
            // before scaling.
            for (int i = 0; i < 8; ++i)
                corners.push_back(
                    Scale(Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f), r.size));
            auto* mc = box->AddComponent<MeshCollider>();
            mc->convex = true;
            // The one triangle names only three of the eight corners; the resting height below
            // relies on the hull taking in the others too.
            mc->SetMesh(corners, {0, 1, 2});
        } else {
            box->AddComponent<BoxCollider>()->size = r.size;
        }
        box->AddComponent<RigidBody>()->quickContacts = r.quickContacts;
        // Three seconds: the fall of 0.5 m takes about a third of one, and the rest is for
        // settling.
        for (int i = 0; i < 150; ++i) e.Frame(0.02);
        // A mismatch of Bullet's float and double builds shows as a box far from this height.
        EXPECT_NEAR(box->transform().position().y, r.size.y * 0.5f, 0.01f);
        // The height alone could be right in passing; a speed near zero shows that the box has
        // come to rest.
        EXPECT_NEAR(box->GetComponent<RigidBody>()->velocity().magnitude(), 0, 0.01f);
    }
}

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumented) {
    const float dt = 0.02f;
    struct Row {
        const char* reason;
        float mass;
        ForceMode mode;
        Vec3 expectedDv; // for a push of (0, 0, 10)
    };
    // With dt = 0.02 and a push of 10, the expected speeds are 0.05 for force on 4 kg, 0.2 for
    // acceleration at either mass, 2.5 for impulse and 10 for velocity change.
    const Row rows[] = {
        {"force is divided by mass and scaled by the step", 4, ForceMode::Force, {0, 0, 10 / 4.0f * dt}},
        {"acceleration ignores mass", 4, ForceMode::Acceleration, {0, 0, 10 * dt}},
        {"acceleration ignores a heavy mass too", 1000, ForceMode::Acceleration, {0, 0, 10 * dt}},
        {"impulse is divided by mass, not scaled", 4, ForceMode::Impulse, {0, 0, 10 / 4.0f}},
        {"velocity change is taken as is", 4, ForceMode::VelocityChange, {0, 0, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        GameObject* box = Box("Box", {0, 10, 0}, {1, 1, 1}, r.mass);
        RigidBody& b = Body(box);
        b.useGravity = false;
        b.angularDrag = 0;
        // Lets the body take up the fields just set, so that the measured step contains nothing
        // but the push.
        Step();
        b.AddForce({0, 0, 10}, r.mode);
        EXPECT_EQ(b.velocity(), Vec3()) << "forces act in the next step, not at once";
        Step();
        EXPECT_NEAR(b.velocity().z, r.expectedDv.z, 1e-5f);
        // The next row puts its box in the same place, and two overlapping boxes would push each
        // other apart.
        engine.DestroyImmediate(box);
    }
}

TEST_F(PhysicsTest, AccelerationAtPositionTurnsByRCrossAWhateverTheMass) {
    const float dt = 0.02f;
    for (float mass : {0.5f, 20.0f, 3000.0f}) {
        SCOPED_TRACE(mass);
        // A long plank: its inertia is far from a unit sphere's, and must not matter.
        GameObject* plank = Box("Plank", {0, 10, 0}, {4, 0.2f, 1}, mass);
        RigidBody& b = Body(plank);
        b.useGravity = false;
        b.angularDrag = 0;
        Step();
        Vec3 com = b.worldCenterOfMass();
        // The arm is 2 m along x and the push 5 along y, so r cross a is 10 about z, and one step
        // of 0.02 s gives 0.2 rad/s. A spin that depended on the plank's inertia would differ from
        // this.
        Vec3 p = com + Vec3(2, 0, 0), a(0, 5, 0);
        b.AddForceAtPosition(a, p, ForceMode::Acceleration);
        Step();
        Vec3 expectedW = Cross(p - com, a) * dt;
        EXPECT_NEAR(b.angularVelocity().x, expectedW.x, 1e-5f);
        EXPECT_NEAR(b.angularVelocity().y, expectedW.y, 1e-5f);
        EXPECT_NEAR(b.angularVelocity().z, expectedW.z, 1e-5f);
        // Pushing off centre takes nothing from the linear part: the centre still gains 5 * 0.02 =
        // 0.1 m/s.
        EXPECT_NEAR(b.velocity().y, a.y * dt, 1e-5f);
        engine.DestroyImmediate(plank);
    }
}

TEST_F(PhysicsTest, TorqueAccelerationAndRelativeTorqueIgnoreInertia) {
    GameObject* plank = Box("Plank", {0, 10, 0}, {4, 0.2f, 1}, 50);
    plank->transform().SetRotation(Euler(0, 90, 0)); // local x is world -z
    RigidBody& b = Body(plank);
    b.useGravity = false;
    b.angularDrag = 0;
    Step();
    // Given about the plank's own x axis, so the spin must appear as -0.06 rad/s about world z.
    // Were the torque taken in world space, it would show in x instead.
    b.AddRelativeTorque({3, 0, 0}, ForceMode::Acceleration);
    Step();
    Vec3 w = b.angularVelocity();
    Vec3 expected = Euler(0, 90, 0) * Vec3(3 * 0.02f, 0, 0);
    EXPECT_NEAR(w.x, expected.x, 1e-5f);
    EXPECT_NEAR(w.z, expected.z, 1e-5f);
}

TEST_F(PhysicsTest, AngularVelocityIsCappedByMaxAngularVelocity) {
    GameObject* box = Box("Box", {0, 10, 0}, {1, 1, 1});
    RigidBody& b = Body(box);
    b.useGravity = false;
    b.angularDrag = 0;
    Step();
    b.SetAngularVelocity({0, 50, 0});
    Step();
    // The cap in force until it is changed is 7 rad/s, and a step brings the requested 50 down to
    // it.
    EXPECT_NEAR(b.angularVelocity().magnitude(), 7.0f, 1e-4f);
    // With the cap raised above the request, 20 passes through unchanged, which shows that the
    // field is read again after the body exists.
    b.maxAngularVelocity = 30;
    b.SetAngularVelocity({0, 20, 0});
    Step();
    EXPECT_NEAR(b.angularVelocity().y, 20.0f, 1e-3f);
}

TEST_F(PhysicsTest, PointVelocityAddsSpinAboutTheCentreOfMass) {
    GameObject* box = Box("Box", {1, 10, 2}, {1, 1, 1});
    RigidBody& b = Body(box);
    // Moves the centre 0.25 m down in the box's space, so it lies at world y = 10 - 0.25 = 9.75.
    // The spin below turns about that point, not about the transform's origin.
    b.SetCenterOfMass({0, -0.25f, 0});
    b.SetVelocity({1, 2, 3});
    b.SetAngularVelocity({0, 0, 2});
    Vec3 com = b.worldCenterOfMass();
    EXPECT_NEAR(com.y, 9.75f, 1e-5f);
    Vec3 p = com + Vec3(0.5f, 0, 0);
    Vec3 v = b.GetPointVelocity(p);
    // The spin adds (0, 0, 2) cross (0.5, 0, 0) = (0, 1, 0), so the point moves at (1, 3, 3).
    Vec3 expected = Vec3(1, 2, 3) + Cross(Vec3(0, 0, 2), p - com);
    EXPECT_NEAR(v.x, expected.x, 1e-5f);
    EXPECT_NEAR(v.y, expected.y, 1e-5f);
    EXPECT_NEAR(v.z, expected.z, 1e-5f);
}

TEST_F(PhysicsTest, InertiaComesFromCollidersAndSurvivesACentreOfMassMove) {
    GameObject* box = Box("Box", {0, 10, 0}, {2, 1, 1}, 12);
    RigidBody& b = Body(box);
    // Solid box: I = m (b^2 + c^2) / 12 about each axis.
    Vec3 in = b.inertiaTensor();
    // With 12 kg and sides 2, 1, 1 this is (2, 5, 5). The checks compare the sum, 12, and the
    // smallest value, 2, so they do not depend on the order in which the axes come back.
    Vec3 expected(12 * (1 + 1) / 12.0f, 12 * (4 + 1) / 12.0f, 12 * (4 + 1) / 12.0f);
    EXPECT_NEAR(in.x + in.y + in.z, expected.x + expected.y + expected.z, 1e-3f);
    EXPECT_NEAR(std::min(in.x, std::min(in.y, in.z)), 2.0f, 1e-3f);

    // Moving the centre changes the computed inertia; writing it back first keeps it.
    b.SetCenterOfMass({0, -1, 0});
    Vec3 moved = b.inertiaTensor();
    // By the parallel-axis theorem a shift of 1 m adds m d^2 = 12 about each of the two axes
    // across it, so the sum grows far beyond the margin of 1.
    EXPECT_GT(moved.x + moved.y + moved.z, in.x + in.y + in.z + 1.0f);
    // The centre goes back first, so that the tensor written next is the one for the original
    // centre.
    b.ResetCenterOfMass();
    // Looks like a no-op but is not: a tensor set by hand is no longer recomputed when the centre
    // moves, which the exact comparison below confirms.
    b.SetInertiaTensor(b.inertiaTensor());
    Vec3 kept = b.inertiaTensor();
    b.SetCenterOfMass({0, -1, 0});
    EXPECT_EQ(b.inertiaTensor(), kept);
    EXPECT_EQ(b.centerOfMass(), Vec3(0, -1, 0));
}

TEST_F(PhysicsTest, KinematicFreezeKeepsThePoseAndReleaseFallsFromIt) {
    Ground();
    GameObject* box = Box("Box", {0, 5, 0}, {1, 1, 1});
    box->transform().SetRotation(Euler(0, 30, 0));
    RigidBody& b = Body(box);
    Step(10);
    b.isKinematic = true;
    // The pose is read only after this step, once the body has taken up the kinematic flag; read
    // earlier, it could still change.
    Step();
    Vec3 frozenAt = box->transform().position();
    Quat frozenRot = box->transform().rotation();
    b.AddForce({0, 100, 0}, ForceMode::VelocityChange); // ignored while kinematic
    Step(50);
    // Compared exactly: a frozen body must not drift even by rounding.
    EXPECT_EQ(box->transform().position(), frozenAt);
    EXPECT_EQ(box->transform().rotation(), frozenRot);
    EXPECT_EQ(b.velocity(), Vec3());
    // Ten steps of falling had brought the box to about 1.96 m/s. Keeping that speed would move it
    // some 0.04 m in the next step, while a start from rest moves it 9.81 * 0.02^2 = 0.004 m, so
    // the 0.01 m bound below tells the two apart.
    b.isKinematic = false;
    Step();
    EXPECT_LT(box->transform().position().y, frozenAt.y);
    EXPECT_GT(box->transform().position().y, frozenAt.y - 0.01f) << "released from rest, not with old speed";
    Step(200);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.01f);
}

TEST_F(PhysicsTest, MovedTransformTeleportsTheBodyAndKeepsItsVelocity) {
    GameObject* box = Box("Box", {0, 10, 0}, {1, 1, 1});
    RigidBody& b = Body(box);
    b.useGravity = false;
    b.SetVelocity({1, 0, 0});
    Step();
    box->transform().SetPosition({50, 20, 0});
    Step();
    // The step starts from the new place and still moves the body by its old velocity: 50 + 1 *
    // 0.02 = 50.02.
    EXPECT_NEAR(box->transform().position().x, 50.02f, 1e-4f);
    EXPECT_NEAR(box->transform().position().y, 20, 1e-4f);
    EXPECT_NEAR(b.velocity().x, 1, 1e-5f);
}

TEST_F(PhysicsTest, DrivenBodyNeverSleepsButAnIdleOneDoes) {
    Ground();
    GameObject* idle = Box("Idle", {-3, 0.5f, 0}, {1, 1, 1});
    GameObject* driven = Box("Driven", {3, 0.5f, 0}, {1, 1, 1});
    for (int i = 0; i < 300; ++i) {
        // Far too weak against gravity to move the box, so it is the push itself that keeps the
        // body awake. It is given again before each step because a force lasts for one step only.
        Body(driven).AddForce({0, 0.001f, 0}, ForceMode::Acceleration);
        Step();
    }
    EXPECT_TRUE(Body(idle).IsSleeping());
    EXPECT_FALSE(Body(driven).IsSleeping());
}

TEST_F(PhysicsTest, ChildCollidersFormOneCompoundAtTheirLocalPoses) {
    Ground();
    GameObject* root = engine.CreateObject("Car");
    root->transform().SetPosition({0, 3, 0});
    root->AddComponent<RigidBody>();
    // Mass 0 leaves the children without a body of their own, so their colliders belong to the
    // root's.
    GameObject* a = Box("Left", {0, 0, 0}, {1, 1, 1}, 0, &root->transform());
    GameObject* c = Box("Right", {0, 0, 0}, {1, 1, 1}, 0, &root->transform());
    // Box placed both children at the world origin; their places in the compound are set here,
    // before the first step.
    a->transform().SetLocalPosition({-2, 0, 0});
    c->transform().SetLocalPosition({2, 0, 0});
    Step(200);
    // Two unit boxes 4 m apart rest level, each 0.5 m up: neither fell through nor tipped.
    EXPECT_NEAR(a->transform().position().y, 0.5f, 0.01f);
    EXPECT_NEAR(c->transform().position().y, 0.5f, 0.01f);
    EXPECT_EQ(a->GetComponent<Collider>()->attachedRigidbody(), root->GetComponent<RigidBody>());
    // The ground and the two children add no bodies to the count.
    EXPECT_EQ(world.stats().bodies, 1);
}

TEST_F(PhysicsTest, SettingsFieldsReachTheBodyAtTheNextStep) {
    GameObject* box = Box("Box", {0, 10, 0}, {1, 1, 1});
    RigidBody& b = Body(box);
    b.useGravity = false;
    Step(10);
    // Ten steps without any fall show that the flag was honoured from the start; the fields
    // changed next must then reach a body that is already in the world.
    EXPECT_EQ(b.velocity(), Vec3());
    b.useGravity = true;
    b.drag = 1;
    Step(2);
    // Drag damps what the body carries into a step: v *= 1 / (1 + drag dt), then gravity adds g dt.
    float g = 9.81f * 0.02f;
    // The first step has no speed to damp and ends at -g = -0.1962; the second gives -0.1962 /
    // 1.02 - 0.1962 = -0.3886. Damping after gravity instead would give a smaller speed.
    EXPECT_NEAR(b.velocity().y, -g / (1 + 0.02f) - g, 1e-4f);
}

} // namespace
} // namespace fr::test
