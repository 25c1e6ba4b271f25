// Short casts onto the top of box colliders of any size read the same distance a mesh floor gives:
// a wheel 0.5 m above a 2 km box is 0.5 m above it.
#include <cmath>

#include "PhysicsTestUtil.h"

namespace fr::test {
namespace {

TEST(BigBoxCast, ShortCastsMeetTheTopOfAnyBoxWhereItIs) {
    struct Row {
        const char* reason;
        float size; ///< m, the box's width and depth
        float height;
        float yaw; ///< degrees
    } rows[] = {
        {"a 1 m block", 1, 1, 0},
        {"a 100 m slab (read 0.138 m instead of 0.15 under a wheel)", 100, 1, 0},
        {"a 400 m slab (read 0.128 m)", 400, 1, 0},
        {"a 1 km slab (two wheels missed it, two hit at distance 0)", 1000, 1, 0},
        {"a 2 km slab", 2000, 1, 0},
        {"a 1 km cube", 1000, 1000, 0},
        {"a 2 km slab turned about the vertical", 2000, 1, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        PhysicsSettings::Get().Reset();
        Engine fresh; // each box in a world of its own
        PhysicsWorld& w = fresh.GetSystem<PhysicsWorld>();
        GameObject* box = fresh.CreateObject("Box");
        box->transform().SetPosition({0, -r.height / 2, 0});
        box->transform().SetRotation(Euler(0, r.yaw, 0));
        box->AddComponent<BoxCollider>()->size = {r.size, r.height, r.size};
        GameObject* car = fresh.CreateObject("Car");
        car->transform().SetPosition({0, 2, 0});
        car->AddComponent<BoxCollider>()->size = {1.8f, 0.5f, 4};
        car->AddComponent<RigidBody>()->mass = 1100;
        fresh.Frame(0.02);
        const float reach = 0.45f * r.size * (r.yaw == 0 ? 1.0f : 0.7f); // well inside the top
        for (Vec3 at : {Vec3{0, 0.5f, 0}, Vec3{0.2f * reach, 0.5f, -0.5f * reach}, Vec3{reach, 0.5f, reach},
                        Vec3{-reach, 0.5f, 0.37f * reach}}) {
            SCOPED_TRACE(testing::Message() << "from " << at.x << ", " << at.z);
            RaycastHit plain, near;
            const bool a = w.Raycast(at, {0, -1, 0}, 0.65f, &plain, kAllLayers, nullptr);
            const bool b =
                w.RaycastNear(at, {0, -1, 0}, 0.65f, &near, kAllLayers, *car->GetComponent<RigidBody>());
            EXPECT_TRUE(a && b) << "plain " << a << ", near " << b;
            if (!a || !b) continue;
            for (const RaycastHit* h : {&plain, &near}) {
                EXPECT_NEAR(h->distance, 0.5f, 1e-4f);
                EXPECT_NEAR(h->point.y, 0, 1e-4f);
                EXPECT_NEAR(h->normal.y, 1, 1e-5f);
                EXPECT_EQ(h->collider, box->GetComponent<BoxCollider>());
            }
            EXPECT_FALSE(w.Raycast(at, {0, -1, 0}, 0.45f, nullptr, kAllLayers, nullptr))
                << "a cast that stops short of the top finds nothing";
        }
    }
}

} // namespace
} // namespace fr::test
