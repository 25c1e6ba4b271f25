// Casts made from near a body (a vehicle's wheels) answer exactly as the plain cast that skips the
// body, while the static geometry around the body is gathered once and reused.
#include <cmath>
#include <vector>

#include "PhysicsTestUtil.h"
#include "platform/physics/PhysicsInternal.h"

namespace fr::test {
namespace {

class NearCastTest : public PhysicsTest {
  protected:
    void SetUp() override {
        road = Physics::NameToLayer("Road");
        water = Physics::NameToLayer("Water");
        MeshGround(20, 2)->layer = road; // 40 m square at y = 0, 800 triangles
        // A ramp rising along +z from (x 4..8, z 2) to a height of 1 m at z 6.
        GameObject* ramp = engine.CreateObject("Ramp");
        ramp->AddComponent<MeshCollider>()->SetMesh({{4, 0, 2}, {8, 0, 2}, {4, 1, 6}, {8, 1, 6}},
                                                    {0, 2, 1, 1, 2, 3});
        ramp->layer = road;
        Box("Kerb", {-4, 0.1f, 0}, {1, 0.2f, 6}, 0);
        GameObject* puddle = engine.CreateObject("Puddle");
        puddle->AddComponent<MeshCollider>()->SetMesh(
            {{-2, 0.05f, 4}, {2, 0.05f, 4}, {-2, 0.05f, 8}, {2, 0.05f, 8}}, {0, 2, 1, 1, 2, 3});
        puddle->layer = water;
        GameObject* zone = Box("Zone", {0, 0.5f, -4}, {4, 1, 4}, 0);
        zone->GetComponent<Collider>()->isTrigger = true;
        other = Box("Other", {0, 0.6f, -8}, {2, 1, 4}, 1200);
        car = Box("Car", {0, 0.6f, 0}, {1.8f, 0.8f, 4}, 1100);
        Step();
    }

    /// The same cast both ways; they must agree on everything a wheel reads.
    void ExpectSame(Vec3 from, Vec3 dir, float length, LayerMask mask) {
        RaycastHit plain, near;
        const bool a = world.Raycast(from, dir, length, &plain, mask, &Body(car));
        const bool b = world.RaycastNear(from, dir, length, &near, mask, Body(car));
        ASSERT_EQ(a, b);
        if (!a) return;
        EXPECT_EQ(near.collider, plain.collider) << plain.collider->gameObject().name;
        EXPECT_NEAR(near.distance, plain.distance, 1e-4f);
        EXPECT_NEAR(Distance(near.point, plain.point), 0, 1e-4f);
        EXPECT_NEAR(Distance(near.normal, plain.normal), 0, 1e-4f);
        EXPECT_EQ(near.triangleIndex, plain.triangleIndex);
        EXPECT_EQ(near.rigidbody, plain.rigidbody);
    }

    static LayerMask Without(int layer) { return LayerMask{kAllLayers.value & ~(1u << layer)}; }

    int road = 0, water = 0;
    GameObject* car = nullptr;
    GameObject* other = nullptr;
};

TEST_F(NearCastTest, AnswersAsThePlainCast) {
    struct Row {
        const char* reason;
        Vec3 from;
        Vec3 dir;
        float length;
        bool water;       ///< the water layer is in the mask
        const char* hits; ///< nullptr: nothing
    };
    const Row rows[] = {
        {"a wheel's cast down onto the ground mesh",
         {0.8f, 0.5f, 1.5f},
         {0, -1, 0},
         0.9f,
         true,
         "MeshGround"},
        {"from inside the own body: the body is skipped", {0, 0.6f, 0}, {0, -1, 0}, 1, true, "MeshGround"},
        {"too short to reach anything", {0.8f, 0.5f, 1.5f}, {0, -1, 0}, 0.3f, true, nullptr},
        {"onto the sloped ramp, its normal tilted", {6, 2, 4}, {0, -1, 0}, 3, true, "Ramp"},
        {"onto a static box", {-4, 1, 1}, {0, -1, 0}, 2, true, "Kerb"},
        {"through a trigger: never hit", {0, 1.5f, -4}, {0, -1, 0}, 3, true, "MeshGround"},
        {"onto another body's roof", {0, 2, -8}, {0, -1, 0}, 3, true, "Other"},
        {"onto the water layer", {0, 1, 6}, {0, -1, 0}, 2, true, "Puddle"},
        {"water left out of the mask: the ground below", {0, 1, 6}, {0, -1, 0}, 2, false, "MeshGround"},
        {"slanted across a triangle edge", {1.9f, 1, 1.9f}, Vec3{0.3f, -1, 0.2f}, 2, true, "MeshGround"},
        {"upwards: nothing above", {0.8f, 0.5f, 1.5f}, {0, 1, 0}, 3, true, nullptr},
        {"far from the body: gathered again there", {15, 1, 15}, {0, -1, 0}, 2, true, "MeshGround"},
        {"longer than a wheel's reach: the plain way", {6, 9, 4}, {0, -1, 0}, 20, true, "Ramp"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        const LayerMask mask = r.water ? kAllLayers : Without(water);
        ExpectSame(r.from, r.dir, r.length, mask);
        RaycastHit hit;
        const bool any = world.RaycastNear(r.from, r.dir, r.length, &hit, mask, Body(car));
        ASSERT_EQ(any, r.hits != nullptr);
        if (any) {
            EXPECT_EQ(hit.collider->gameObject().name, r.hits);
        }
    }
}

TEST_F(NearCastTest, CastsEveryWayAroundTheBodyAnswerAsThePlainCast) {
    // Short casts in 26 directions from all around the car (the geometry gathered once) and around
    // the ramp (gathered again as the casts wander): down within one cell of the grid over the
    // gathered triangles, slanted and level across several, over the ramp's and the kerb's edges.
    // None lies in a face or along an edge: Bullet's tree drops such a ray, while the near cast hits.
    for (Vec3 centre : {Vec3{0, 0, 0}, Vec3{5, 0, 3}})
        for (float x = -2.45f; x <= 2.5f; x += 0.49f)
            for (float z = -2.9f; z <= 3.0f; z += 0.73f)
                for (float y : {0.35f, 1.15f})
                    for (int d = 0; d < 27; ++d) {
                        const Vec3 dir{float(d % 3 - 1), float(d / 3 % 3 - 1), float(d / 9 - 1)};
                        if (d == 13) continue; // no direction
                        const Vec3 from = centre + Vec3{x, y, z};
                        SCOPED_TRACE(testing::Message()
                                     << "from " << from.x << " " << from.y << " " << from.z << " along "
                                     << dir.x << " " << dir.y << " " << dir.z);
                        ExpectSame(from, dir, 2.5f, kAllLayers);
                        if (HasFailure()) return;
                    }
}

/// The nearest static hit of a ray that skips one body, as a fast body's trace asks for it.
class NearestStatic : public btCollisionWorld::ClosestRayResultCallback {
  public:
    NearestStatic(const btVector3& from, const btVector3& to, const btCollisionObject* skip)
        : ClosestRayResultCallback(from, to), skip_(skip) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* f = static_cast<const phys::FilterInfo*>(co->getUserPointer());
        return co != skip_ && f && !f->trigger && co->isStaticOrKinematicObject();
    }

  private:
    const btCollisionObject* skip_;
};

TEST_F(NearCastTest, TracesAnswerAsBulletsOwnRayTest) {
    // A bumpy bank, turned and tilted, whose triangles the traces meet in its own frame, beside the
    // flat ground, the ramp and the kerb; traces run every way from around the car.
    GameObject* bank = engine.CreateObject("Bank");
    std::vector<Vec3> v;
    std::vector<int> t;
    FlatGrid(8, 0.75f, -3, -3, 0, v, t);
    for (Vec3& p : v) p.y = 0.15f * std::sin(p.x * 2.1f) * std::cos(p.z * 1.7f);
    bank->AddComponent<MeshCollider>()->SetMesh(std::move(v), std::move(t));
    bank->transform().SetPositionAndRotation({-1.3f, 0.35f, 2.2f}, Euler(9, 37, -6));
    Step();
    phys::WorldImpl& w = world.impl();
    phys::BodyRec* b = nullptr;
    for (auto& bp : w.bodies)
        if (bp->rb == &Body(car)) b = bp.get();
    ASSERT_NE(b, nullptr);
    int hits = 0;
    for (float x = -2.3f; x <= 2.4f; x += 0.61f)
        for (float z = -2.9f; z <= 3.0f; z += 0.67f)
            for (float y : {0.25f, 0.95f}) {
                // Readied once for the traces every way from the point, as a fast body's are.
                const btVector3 from(x, y, z);
                auto end = [&](int d) {
                    return from + btVector3(float(d % 3 - 1), float(d / 3 % 3 - 1), float(d / 9 - 1)) *
                                      (1.3f + 0.4f * float(d % 4));
                };
                btVector3 lo = from, hi = from;
                for (int d = 0; d < 27; ++d) {
                    lo.setMin(end(d));
                    hi.setMax(end(d));
                }
                NearestStatic accept(from, from, b->body.get());
                w.PrepareSweep(*b, lo, hi, accept);
                for (int d = 0; d < 27; ++d) {
                    if (d == 13) continue;
                    const btVector3 to = end(d);
                    SCOPED_TRACE(testing::Message() << "from " << x << " " << y << " " << z << ", way " << d);
                    NearestStatic plain(from, to, b->body.get()), near(from, to, b->body.get());
                    w.world->rayTest(from, to, plain);
                    w.RayTestNearBody(*b, from, to, near);
                    ASSERT_EQ(near.hasHit(), plain.hasHit());
                    if (!plain.hasHit()) continue;
                    ++hits;
                    EXPECT_EQ(near.m_collisionObject, plain.m_collisionObject);
                    EXPECT_NEAR(near.m_closestHitFraction, plain.m_closestHitFraction, 1e-6f);
                    EXPECT_NEAR((near.m_hitNormalWorld - plain.m_hitNormalWorld).length(), 0, 1e-5f);
                    if (HasFailure()) return;
                }
            }
    EXPECT_GT(hits, 500) << "the traces meet the bank, the ground, the ramp and the kerb";
}

TEST_F(NearCastTest, SeesStaticGeometryThatCameMovedOrWent) {
    const Vec3 from{-4, 1, 1}, down{0, -1, 0};
    RaycastHit hit;
    ASSERT_TRUE(world.RaycastNear(from, down, 2, &hit, kAllLayers, Body(car)));
    EXPECT_NEAR(hit.distance, 0.8f, 1e-4f) << "the kerb's top at 0.2 m";

    // Moved: the world takes the new pose at the next step, and so do the near casts.
    engine.Find("Kerb")->transform().SetPosition({-4, 0.4f, 0});
    Step();
    ASSERT_TRUE(world.RaycastNear(from, down, 2, &hit, kAllLayers, Body(car)));
    EXPECT_NEAR(hit.distance, 0.5f, 1e-4f);

    // Came: a new collider is there for the very next cast, as for a plain one.
    Box("Crate", {-4, 0.6f, 1}, {0.5f, 0.2f, 0.5f}, 0);
    ASSERT_TRUE(world.RaycastNear(from, down, 2, &hit, kAllLayers, Body(car)));
    EXPECT_EQ(hit.collider->gameObject().name, "Crate");

    // Went: neither the crate nor the kerb is hit once destroyed.
    engine.DestroyImmediate(engine.Find("Crate"));
    engine.DestroyImmediate(engine.Find("Kerb"));
    ASSERT_TRUE(world.RaycastNear(from, down, 2, &hit, kAllLayers, Body(car)));
    EXPECT_EQ(hit.collider->gameObject().name, "MeshGround");
}

TEST_F(NearCastTest, FollowsTheBodyAsItDrives) {
    // The car drives 60 m over the ramp and the ground; every cast on the way agrees with the plain one.
    Body(car).useGravity = false;
    for (int i = 0; i < 120; ++i) {
        const Vec3 p{6.0f + 0.6f * std::sin(float(i) * 0.1f), 2, -25.0f + 0.5f * float(i)};
        car->transform().SetPosition(p);
        Step();
        for (Vec3 corner :
             {Vec3{-0.8f, 0, 1.4f}, Vec3{0.8f, 0, 1.4f}, Vec3{-0.8f, 0, -1.4f}, Vec3{0.8f, 0, -1.4f}})
            ExpectSame(p + corner, {0, -1, 0}, 2.5f, kAllLayers);
        if (HasFailure()) return;
    }
}

} // namespace
} // namespace fr::test
