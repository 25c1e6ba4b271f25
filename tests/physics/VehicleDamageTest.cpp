// Vehicle damage: the quantities of a damage point, the health share, the collision filter and the
// shape side (dents, seam keeper, loose parts, glass), and repair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WheelRig.h"
#include "physics/DetachablePart.h"
#include "physics/ShatterPart.h"
#include "physics/VehicleDamage.h"
#include "platform/core/Assets.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/GasMotor.h"
#include "vehicle/GearboxTransmission.h"

namespace fr {
namespace {

// A vehicle at the origin whose damage component sees a straight hit from the front. With strength
// 0.5 and a force of 32, D = 16 and E = (4 x 0.5)^1.5 = 2.828; the reach E^(1/E) is 1.444 m.
struct DamageRig : test::VehicleWorld {
    GameObject* car = nullptr;
    RigidBody* rb = nullptr;
    VehicleDamage* dmg = nullptr;

    // The filter mask is a static, so each rig opens it to all layers again; a test that narrows
    // it does so after building its rig. Strength 0.5 is needed for damage to show, as the default
    // of 1 gives D = 0.
    DamageRig() {
        GlobalControl::damageMaskStatic = LayerMask{~0u};
        car = e.CreateObject("Car");
        rb = car->AddComponent<RigidBody>();
        rb->mass = 1000;
        rb->useGravity = false;
        car->AddComponent<VehicleParent>();
        dmg = car->AddComponent<VehicleDamage>();
        dmg->strength = 0.5f;
    }
    /// A line of vertices along z from `z0` to `z1` (mesh-local), on a child object at `at`.
    MeshFilter* Strip(const std::string& name, float z0, float z1, int n, Vec3 at = {}) {
        GameObject* o = e.CreateObject(name, &car->transform());
        o->transform().SetLocalPosition(at);
        std::vector<Vec3> v;
        std::vector<int> tri;
        // x alternates between 0 and 0.3 and y cycles through 0, 0.2 and 0.4, so three vertices in
        // a row never lie on one line and each triangle has a normal. n must be at least 3: 2
        // gives no triangle, and 1 divides by zero.
        for (int i = 0; i < n; ++i)
            v.push_back({0.3f * float(i % 2), 0.2f * float(i % 3), z0 + (z1 - z0) * float(i) / float(n - 1)});
        for (int i = 0; i + 2 < n; ++i) tri.insert(tri.end(), {i, i + 1, i + 2});
        auto m = std::make_shared<Mesh>();
        m->SetVertices(v);
        m->SetTriangles(tri);
        MeshFilter* f = o->AddComponent<MeshFilter>();
        f->SetOwnMesh(m);
        o->AddComponent<MeshRenderer>();
        // The order of the Strip calls becomes the order of this list, which the seam keeper test
        // and the index into meshVertices depend on.
        dmg->deformMeshes.push_back(f);
        return f;
    }
    // Runs one frame so that the components set themselves up. Parts and strengths go in before
    // this call; starting health is read after it.
    void Start() { e.Frame(0.02); }
};

constexpr float kE16 = 2.8284271f; // E for D = 16

// D is the capped force times (1 - strength): 32 x 0.5 = 16 and 100 x 0.16 = 16, which is why two
// such different rows share the same E.
TEST(VehicleDamage, QuantitiesOfADamagePoint) {
    // From kBeside the centre lies along -x while the force runs along -z, at right angles to it;
    // this is the case that halves A.
    const Vec3 kAhead{0, 0, 2}, kBeside{2, 0, 0}; // where the hit lands, m
    const Vec3 kBack{0, 0, -1}, kAcross{1, 0, 0}; // directions of the normal and the force
    struct Row {
        const char* why;
        float strength, force;
        Vec3 point, normal, dir;
        float D, E, A;
    } rows[] = {
        {"straight at the centre: full angle share", 0.5f, 32, kAhead, kBack, kBack, 16, kE16, 1},
        {"the force is capped at maxCollisionMagnitude (100)", 0.84f, 300, kAhead, kBack, kBack, 16, kE16, 1},
        {"a glancing blow past the centre: half the share", 0.5f, 32, kBeside, kBack, kBack, 16, kE16, 0.5f},
        {"the normal across the force: no share", 0.5f, 32, kAhead, kAcross, kBack, 16, kE16, 0},
        {"strength 1 (the default): nothing", 1, 32, kAhead, kBack, kBack, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        DamageRig rig;
        rig.dmg->strength = r.strength;
        rig.Start();
        // The force is a full vector: its length carries the magnitude, its direction the angle.
        // The null argument means no body on the other side, so K is D x A, for example 16 x 0.5 =
        // 8 in the glancing row.
        const auto q = rig.dmg->Quantities(r.point, r.dir * r.force, r.normal, nullptr);
        EXPECT_NEAR(q.D, r.D, 1e-3f);
        EXPECT_NEAR(q.E, r.E, 1e-4f);
        EXPECT_NEAR(q.A, r.A, 1e-5f);
        EXPECT_NEAR(q.K, r.D * r.A, 1e-3f); // M = 1 without a body on the other side
    }
}

TEST(VehicleDamage, FalloffReachesAboutOnePointFourMetresAtEOfD16) {
    struct Row {
        const char* why;
        float d;
        bool affected;
    } rows[] = {
        {"at 1 m: g = 0.001 E", 1.0f, true},
        {"just inside the reach E^(1/E) = 1.444", 1.43f, true},
        {"just outside it", 1.46f, false},
        {"far away", 5.0f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(VehicleDamage::Falloff(kE16, r.d) > 0.001f, r.affected);
    }
    EXPECT_NEAR(VehicleDamage::Falloff(kE16, 1.0f), 0.001f * kE16, 1e-7f);
    // The step size stops at 0.01 E close to the point.
    EXPECT_NEAR(std::min(0.01f * kE16, VehicleDamage::Falloff(kE16, 0.3f)), 0.01f * kE16, 1e-6f);
}

// The weak engine loses 16 x 0.0283 x 0.25 = 0.113 and the gearbox 16 x 0.0283 x 0.5 = 0.226. The
// neutral strengths differ, 0.75 for the engine and 1 for the gearbox, and each row keeps at least
// one part at its neutral value to show that the other reacts alone.
TEST(VehicleDamage, EngineAndGearboxHealth) {
    // The engine sits 1 m from a hit of K = 16: s = min(0.01 E, 0.025 E / 1) = 0.0283.
    const float s = 0.01f * kE16;
    struct Row {
        const char* why;
        float motorStrength, gearStrength;
        // Health lost by the hit; a negative value means the part ends with more than it had.
        float motorLoss, gearLoss;
    } rows[] = {
        {"a weak engine loses K s (0.75 - 0.5)", 0.5f, 1, 16 * s * 0.25f, 0},
        {"an engine at its default strength 0.75 loses nothing", 0.75f, 1, 0, 0},
        {"a stronger engine gains health", 1.0f, 1, -16 * s * 0.25f, 0},
        {"a gearbox below strength 1 loses K s (1 - strength)", 0.75f, 0.5f, 0, 16 * s * 0.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        DamageRig rig;
        GameObject* eng = rig.e.CreateObject("Engine", &rig.car->transform());
        eng->transform().SetLocalPosition({0, 0, 1});
        GasMotor* m = eng->AddComponent<GasMotor>();
        m->strength = r.motorStrength;
        GameObject* box = rig.e.CreateObject("Gearbox", &rig.car->transform());
        box->transform().SetLocalPosition({0, 0, 1});
        GearboxTransmission* t = box->AddComponent<GearboxTransmission>();
        t->strength = r.gearStrength;
        rig.dmg->damageParts = {eng, box};
        rig.Start();
        const float m0 = m->health, t0 = t->health;
        rig.dmg->ApplyDamage(Vec3{0, 0, 2}, Vec3{0, 0, -32});
        EXPECT_NEAR(m0 - m->health, r.motorLoss, 1e-4f);
        EXPECT_NEAR(t0 - t->health, r.gearLoss, 1e-4f);
        rig.dmg->Repair();
        // Repair sets the health to exactly 1 from either side, also for the engine that had
        // gained some.
        EXPECT_EQ(m->health, 1);
        EXPECT_EQ(t->health, 1);
    }
}

// Strength 1.5 would give D = 32 x (1 - 1.5) = -16, which has no real root; a NaN written to a
// vertex would stay there and spread to whatever is worked out from it.
TEST(VehicleDamage, DentsOnlyNearTheHitAndNeverWithBadInput) {
    struct Row {
        const char* why;
        float strength;
        Vec3 force;
        bool dents;
    } rows[] = {
        {"a real hit dents near the point", 0.5f, {0, 0, -32}, true},
        {"strength 1 dents nothing", 1, {0, 0, -32}, false},
        {"strength above 1 would make D negative and E NaN: nothing", 1.5f, {0, 0, -32}, false},
        {"a non-finite force: nothing", 0.5f, {0, 0, std::nanf("")}, false},
        {"an infinite force: nothing", 0.5f, {0, 0, -kInfinity}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        DamageRig rig;
        rig.dmg->strength = r.strength;
        MeshFilter* f = rig.Strip("Body", -2, 2, 41);
        rig.Start();
        // A copy, not a reference: if the dent writes into the same mesh, a reference would show
        // nothing moved.
        const std::vector<Vec3> before = f->sharedMesh->vertices();
        rig.dmg->ApplyDamage(Vec3{0, 0, 2}, r.force);
        const std::vector<Vec3>& after = f->sharedMesh->vertices();
        int moved = 0, movedFar = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            // Checked before the comparison, because a NaN differs from everything and would
            // otherwise count as a moved vertex.
            ASSERT_TRUE(after[i].isFinite());
            if (after[i] == before[i]) continue;
            ++moved;
            // Measured from the undented place. Car and strip both sit at the origin unrotated, so
            // mesh-local and world positions agree; 1.45 is just past the 1.444 m reach.
            if (Distance(before[i], {0, 0, 2}) > 1.45f) ++movedFar;
        }
        EXPECT_EQ(moved > 0, r.dents);
        EXPECT_EQ(movedFar, 0);
    }
}

TEST(VehicleDamage, SeamlessDeformMovesAlongTheForceOnly) {
    for (bool seamless : {true, false}) {
        SCOPED_TRACE(seamless ? "seamless: every vertex along the force" : "with the offset term: not all");
        DamageRig rig;
        rig.dmg->seamlessDeform = seamless;
        MeshFilter* f = rig.Strip("Body", 0, 2, 21);
        rig.Start();
        const std::vector<Vec3> before = f->sharedMesh->vertices();
        rig.dmg->ApplyDamage(Vec3{0, 0, 2}, Vec3{0, -10, -30});
        const Vec3 dir = Vec3{0, -10, -30}.normalized();
        bool allAlong = true;
        int moved = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            const Vec3 d = f->sharedMesh->vertices()[i] - before[i];
            if (d == Vec3{}) continue;
            ++moved;
            // The cross product of two unit vectors is the sine of the angle between them, so
            // 0.001 allows about 0.06 degrees. It is also 0 for opposite directions: this checks
            // the line of the force, not its sense.
            if (Cross(d.normalized(), dir).magnitude() > 1e-3f) allAlong = false;
        }
        EXPECT_GT(moved, 0);
        EXPECT_EQ(allAlong, seamless);
    }
}

TEST(VehicleDamage, SeamKeeperCarriesOverToLaterMeshes) {
    // The second mesh has no shatter part; its offsets use the first mesh's seam keeper only when it
    // comes after it in the list.
    auto dentOfSecond = [](bool keeper, bool glassFirst) {
        // Noise is switched off so that the runs differ by the keeper and the list order alone.
        DamageRig rig;
        rig.dmg->usePerlinNoise = false;
        GameObject* k = rig.e.CreateObject("Seam", &rig.car->transform());
        k->transform().SetLocalPosition({3, 1, 0});
        k->transform().SetLocalEulerAngles({0, 60, 20});
        MeshFilter* glass = nullptr;
        MeshFilter* panel = nullptr;
        // The glass ends up at z 10 to 11, at least 8 m from the hit and out of reach. It takes no
        // dent itself and serves to bring its seam keeper into the list ahead of or behind the
        // panel.
        if (glassFirst) glass = rig.Strip("Glass", 5, 6, 3, {0, 0, 5});
        panel = rig.Strip("Panel", 0, 2, 21);
        if (!glassFirst) glass = rig.Strip("Glass", 5, 6, 3, {0, 0, 5});
        ShatterPart* s = glass->gameObject().AddComponent<ShatterPart>();
        s->breakForce = 1e9f;
        if (keeper) s->seamKeeper = k;
        rig.Start();
        const std::vector<Vec3> before = panel->sharedMesh->vertices();
        rig.dmg->ApplyDamage(Vec3{0, 0, 2}, Vec3{0, -10, -30});
        Vec3 sum;
        for (size_t i = 0; i < before.size(); ++i) sum += panel->sharedMesh->vertices()[i] - before[i];
        return sum;
    };
    const Vec3 plain = dentOfSecond(false, true);
    const Vec3 kept = dentOfSecond(true, true);
    // Held against a run with the other list order. That is fair because the glass is out of
    // reach, so without a keeper in effect its place in the list does not matter to the panel.
    const Vec3 keeperAfter = dentOfSecond(true, false);
    EXPECT_GT((kept - plain).magnitude(), 1e-4f) << "a keeper of an earlier mesh changes the offsets";
    EXPECT_LT((keeperAfter - plain).magnitude(), 1e-6f) << "a keeper of a later mesh does not";
}

TEST(VehicleDamage, CollisionFilterAndTimeGap) {
    // Five contacts, 10 m apart, each over its own vertex: contact 0 is below the ignore height and
    // contact 1 touches a layer outside the damage mask, so with two points allowed 2 and 3 dent.
    DamageRig rig;
    // Set after the rig's constructor, which opens the mask to all layers. Bit 0 admits the wall
    // on the default layer; the pickup's layer 11 stays out.
    GlobalControl::damageMaskStatic = LayerMask{1u << 0};
    rig.dmg->collisionIgnoreHeight = 0.1f;
    GameObject* o = rig.e.CreateObject("Body", &rig.car->transform());
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    // The 10 m spacing is far past the 1.444 m reach, so a moved vertex points to exactly one
    // contact. v stays as the undented reference and also supplies the contact points.
    for (int i = 0; i < 5; ++i) v.push_back({float(i) * 10, i == 0 ? 0.0f : 0.5f, 0});
    m->SetVertices(v);
    m->SetTriangles({0, 1, 2, 2, 3, 4});
    MeshFilter* f = o->AddComponent<MeshFilter>();
    f->SetOwnMesh(m);
    rig.dmg->deformMeshes = {f};
    GameObject* wall = rig.e.CreateObject("Wall");
    Collider* inMask = wall->AddComponent<BoxCollider>();
    GameObject* other = rig.e.CreateObject("Pickup");
    other->layer = 11;
    Collider* outOfMask = other->AddComponent<BoxCollider>();
    rig.Start();

    Collision col;
    col.relativeVelocity = {0, 0, -32};
    for (int i = 0; i < 5; ++i)
        col.contacts.push_back(
            {.point = v[size_t(i)], .normal = {0, 0, -1}, .otherCollider = i == 1 ? outOfMask : inMask});
    rig.dmg->OnCollisionEnter(col);
    std::vector<bool> moved;
    for (int i = 0; i < 5; ++i) moved.push_back(f->sharedMesh->vertices()[size_t(i)] != v[size_t(i)]);
    // Rejected contacts do not use up the two places: 0 and 1 are dropped, 2 and 3 fill them, and
    // 4 comes too late although it passes both filters.
    EXPECT_EQ(moved, (std::vector<bool>{false, false, true, true, false}));
    EXPECT_FLOAT_EQ(rig.dmg->hitTime, 0.1f);

    // A second hit 0.05 s later does nothing; one after the gap does.
    const std::vector<Vec3> afterFirst = f->sharedMesh->vertices();
    rig.dmg->hitTime = 0.05f;
    rig.dmg->OnCollisionEnter(col);
    EXPECT_EQ(f->sharedMesh->vertices(), afterFirst);
    // Three frames take off 0.06 s, more than the 0.05 s left, and the timer must stop at exactly
    // 0 and not run on to -0.01.
    rig.e.Frame(0.02), rig.e.Frame(0.02), rig.e.Frame(0.02);
    EXPECT_EQ(rig.dmg->hitTime, 0);
    rig.dmg->OnCollisionEnter(col);
    EXPECT_NE(f->sharedMesh->vertices(), afterFirst);
}

// A part that comes off, on a hinge or not, leaves the car's hierarchy and takes its mass from the
// car's body; Repair has to undo both.
TEST(VehicleDamage, DetachablePartLoosensOrFallsOff) {
    // The part sits on the hit point; K = M D A = 16 x (factor) with A = 1.
    struct Row {
        const char* why;
        // looseForce -1 turns the hinge stage off and leaves breakForce as the only limit. With
        // looseForce 10, K = 16 falls between 10 and 25 and the part hangs loose.
        float looseForce, factor;
        bool detached, hinged;
    } rows[] = {
        {"looseForce -1, K 16 below breakForce 25: stays", -1, 1, false, false},
        {"looseForce -1, K 32 past breakForce 25: falls off", -1, 2, true, false},
        {"looseForce 10, K 16: hangs on a hinge", 10, 1, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        DamageRig rig;
        rig.dmg->damageFactor = r.factor;
        GameObject* bumper = rig.e.CreateObject("Bumper", &rig.car->transform());
        bumper->transform().SetLocalPosition({0, 0, 2});
        DetachablePart* dp = bumper->AddComponent<DetachablePart>();
        dp->looseForce = r.looseForce;
        dp->joints = {PartJoint{.hingeAnchor = {0, 0.2f, 0}, .hingeAxis = {1, 0, 0}}};
        rig.dmg->displaceParts = {bumper};
        rig.Start();
        rig.dmg->ApplyDamage(Vec3{0, 0, 2}, Vec3{0, 0, -32});
        EXPECT_EQ(dp->detached, r.detached);
        EXPECT_EQ(bool(dp->hinge), r.hinged);
        EXPECT_EQ(bumper->transform().parent() == nullptr, r.detached);
        if (r.detached) {
            EXPECT_FLOAT_EQ(rig.rb->mass, 1000 - dp->mass);
        }
        rig.dmg->Repair();
        rig.e.Frame(0.02);
        EXPECT_FALSE(dp->detached);
        EXPECT_EQ(bumper->transform().parent(), &rig.car->transform());
        EXPECT_EQ(bumper->transform().localPosition(), (Vec3{0, 0, 2}));
        EXPECT_FALSE(bumper->GetComponent<RigidBody>());
        // This also covers the part that never came off: Repair must not add the mass of a part
        // that is still on.
        EXPECT_FLOAT_EQ(rig.rb->mass, 1000);
    }
}

// The limit is on the squared distance, 0.1, whose root is 0.316 m; the two rows lie either side
// of it.
TEST(VehicleDamage, LooseHingeGivesWayOnceItsAnchorMovesAboutPointThreeOneSix) {
    struct Row {
        const char* why;
        float push;
        bool keepsHinge;
    } rows[] = {
        {"0.30 m: squared 0.09, still hanging", 0.30f, true},
        {"0.32 m: squared 0.1024, falls", 0.32f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        DamageRig rig;
        GameObject* lid = rig.e.CreateObject("Bonnet", &rig.car->transform());
        DetachablePart* dp = lid->AddComponent<DetachablePart>();
        dp->joints = {PartJoint{.hingeAnchor = {0, 0, -0.5f}}};
        rig.Start();
        dp->Detach(true);
        ASSERT_TRUE(dp->hinge);
        dp->displacedAnchor = dp->initialAnchor + Vec3{r.push, 0, 0};
        rig.e.Frame(0.02);
        rig.e.Frame(0.02);
        // A hinge that is still there but already being destroyed counts as given way.
        EXPECT_EQ(bool(dp->hinge) && !dp->hinge->destroying(), r.keepsHinge);
    }
}

// Both panes get the same hit at their default breakForce, so distance decides: the windscreen's
// vertices lie between z 1.6 and 2.0, while the rear window is at least 3.6 m from the hit.
TEST(VehicleDamage, GlassShattersNearAHardHitAndRepairMendsIt) {
    DamageRig rig;
    MeshFilter* glass = rig.Strip("Windscreen", -0.2f, 0.2f, 5, {0, 0, 1.8f});
    ShatterPart* s = glass->gameObject().AddComponent<ShatterPart>();
    MeshFilter* far = rig.Strip("Rear Window", -0.2f, 0.2f, 5, {0, 0, -1.8f});
    ShatterPart* sFar = far->gameObject().AddComponent<ShatterPart>();
    rig.Start();
    rig.dmg->ApplyDamage(Vec3{0, 0, 2}, Vec3{0, 0, -32}); // K = 16: within 1.6 m, breakForce 5 < 16
    EXPECT_TRUE(s->shattered);
    EXPECT_FALSE(glass->GetComponent<MeshRenderer>()->enabled());
    EXPECT_FALSE(sFar->shattered);
    rig.dmg->Repair();
    EXPECT_FALSE(s->shattered);
    EXPECT_TRUE(glass->GetComponent<MeshRenderer>()->enabled());
    // Index 0 is the windscreen because it was the first Strip call. The match has to be exact, so
    // the stored vertices must be put back and not the dent undone by arithmetic.
    EXPECT_EQ(glass->sharedMesh->vertices(), rig.dmg->meshVertices[0].initialVerts);
}

// Uses the wheel rig because the hit has to reach a real suspension and wheel: one blow tears the
// wheel off, jams the hub and turns it out of line.
TEST(VehicleDamage, RepairAfterAKnockedOffWheel) {
    test::WheelRig rig(1.0f);
    rig.AddFourWheels();
    Wheel* w = rig.w[0];
    w->detachForce = 0.5f;
    rig.s[0]->jamForce = 0.1f;
    VehicleDamage* dmg = rig.root->AddComponent<VehicleDamage>();
    dmg->strength = 0.5f;
    dmg->displaceParts = {&rig.s[0]->gameObject()};
    rig.Step();
    const Quat rot0 = rig.s[0]->transform().localRotation();
    const Vec3 pos0 = rig.s[0]->transform().localPosition();
    const float pressure0 = w->initialTirePressure;
    // A hit beside the front-right wheel.
    const Vec3 at = rig.s[0]->transform().position() + Vec3{0.3f, 0, 0.3f};
    dmg->ApplyDamage(at, Vec3{-30, 0, -10});
    // The puncture is set by hand. An airLeakTime of 0 or more means a leak is running; -1 means
    // none.
    w->popped = true, w->tirePressure = 0, w->airLeakTime = 3;
    // These must hold before the repair; on a wheel the hit had left alone, the checks after it
    // would pass without Repair doing a thing.
    ASSERT_FALSE(w->connected);
    ASSERT_TRUE(rig.s[0]->jammed);
    ASSERT_GT(w->damage, 0);
    ASSERT_NE(rig.s[0]->transform().localRotation(), rot0);

    dmg->Repair();
    EXPECT_TRUE(w->connected);
    EXPECT_FALSE(w->popped);
    EXPECT_EQ(w->tirePressure, pressure0);
    EXPECT_EQ(w->airLeakTime, -1);
    EXPECT_EQ(w->damage, 0);
    EXPECT_FALSE(rig.s[0]->jammed);
    EXPECT_EQ(rig.s[0]->transform().localRotation(), rot0);
    EXPECT_EQ(rig.s[0]->transform().localPosition(), pos0);
}

// A dent works the normals out again only around the vertices it moved: on the hatchback's body,
// after every step of each row, they must be exactly what a full recalculation of the same
// vertices gives.
TEST(VehicleDamage, DentedNormalsMatchAFullRecalculationBitForBit) {
    GlobalControl::damageMaskStatic = LayerMask{~0u};
    // The full recalculation is done on a clone. Done on the mesh itself, it would mend a stale
    // normal and hide it from later steps.
    auto expectFullNormals = [](const VehicleDamage& dmg, int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        for (const MeshPtr& m : dmg.tempMeshes) {
            if (!m) continue;
            const std::shared_ptr<Mesh> full = m->Clone();
            full->RecalculateNormals();
            // Ends the lambda on a mismatch, before memcmp reads both arrays by one size.
            // Comparing bytes is stricter than comparing floats: 0 and -0 differ.
            ASSERT_EQ(m->normals().size(), full->normals().size());
            EXPECT_EQ(std::memcmp(m->normals().data(), full->normals().data(),
                                  full->normals().size() * sizeof(Vec3)),
                      0);
        }
    };
    enum Step { Dent, DentAgain, DentTwoPoints, DentWithoutNormals, Repair, MovedElsewhere };
    struct Row {
        const char* why;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"the first dent recalculates everything", {Dent}},
        {"the same spot again and again, each time around the moved vertices", {Dent, Dent, Dent, Dent}},
        {"two points in one hit, overlapping", {DentTwoPoints, Dent, DentTwoPoints}},
        {"a repair rewrites the normals, the next dents start again from them", {Dent, Repair, Dent, Dent}},
        {"a dent with normals off leaves them stale: the next one there recalculates",
         {Dent, DentWithoutNormals, DentAgain, Dent}},
        {"a body changed elsewhere before its first dent is recalculated whole",
         {MovedElsewhere, DentAgain, Dent}},
        {"and after a repair", {Dent, Repair, MovedElsewhere, DentAgain, Dent}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        test::SilentEngine w;
        auto t = LoadTemplate("Hatchback");
        ASSERT_TRUE(t);
        GameObject* car = w.e.Instantiate(*t, Vec3{0, 50, 0}, Quat{});
        car->GetComponent<RigidBody>()->useGravity = false;
        w.e.Frame(0.02);
        VehicleDamage* dmg = car->GetComponent<VehicleDamage>();
        ASSERT_TRUE(dmg);
        dmg->strength = 0.5f;
        const Transform& ct = car->transform();
        int n = 0;
        for (Step s : r.steps) {
            // n picks the side: odd gives x = 0.4, even -0.3. In Dent, DentWithoutNormals,
            // DentAgain it runs 1, 2, 2, so the last dent lands at x = -0.3, on the normals the
            // one before left stale.
            if (s != DentAgain) ++n; // the same meshes as the step before
            const Vec3 at = ct.TransformPoint({n % 2 ? 0.4f : -0.3f, 0.4f, 1.9f});
            const Vec3 force = ct.TransformDirection({2, -1, -25});
            // Set at each step, so the normals come back on after a step without them.
            dmg->calculateNormals = s != DentWithoutNormals;
            if (s == MovedElsewhere) {
                // Someone else's edit: a vertex moved, not by a dent, and the normals made again.
                for (const MeshPtr& m : dmg->tempMeshes)
                    if (m && !m->vertices().empty()) {
                        // One vertex moves by 1 cm and the normals are made correct again, so
                        // nothing in the normals themselves shows that the body has changed since
                        // the damage component last worked on it.
                        m->EditVertices()[0].y += 0.01f;
                        m->RecalculateNormals();
                    }
                continue;
            }
            if (s == Repair)
                dmg->Repair();
            else if (s == DentTwoPoints)
                dmg->ApplyDamage(std::vector<Vec3>{at, at + ct.TransformDirection({0.5f, 0.1f, 0})}, force);
            else
                dmg->ApplyDamage(at, force);
            // The normals are expected to be stale after that step, so there is nothing to compare
            // until the next dent.
            if (s != DentWithoutNormals) expectFullNormals(*dmg, n);
        }
    }
}

} // namespace
} // namespace fr
