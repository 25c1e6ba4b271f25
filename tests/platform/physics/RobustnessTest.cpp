/*
 * Runs rigid bodies through many fixed steps under conditions that are hard on a solver: large
 * moves per step, finely split floors, a crowded pile, and meshes that change, are malformed or
 * are convex. The first three tests build a local Engine, set a 0.02 s physics step and call Frame
 * with the same 0.02 s, so the distance covered per step is known. The rest build their scene
 * through the fixture's helpers and advance it with Step. Results are read from transforms,
 * velocities, raycasts and the collision entries a Recorder collects.
 */
#include <cmath>

#include "PhysicsTestUtil.h"

namespace fr::test {
namespace {

// At 100 m/s and 0.02 s a step the shot moves 2 m at a time, four times the wall's 0.5 m
// thickness, so looking only at where it stands after each step could miss the wall. Twenty frames
// would carry it 40 m if nothing stopped it, well past either obstacle.
TEST_F(PhysicsTest, FastBodiesDoNotTunnel) {
    struct Row {
        const char* reason;
        bool sphere;
        float size;    // box edge or sphere radius
        bool meshRoad; // else a 0.5 m box wall
    };
    const Row rows[] = {
        {"1 m box into a 0.5 m wall", false, 1, false},
        {"small ball into a 0.5 m wall", true, 0.2f, false},
        {"1 m box down onto a road of triangles", false, 1, true},
        {"small box down onto a road of triangles", false, 0.3f, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        // A new engine for each row, so no obstacle or shot of an earlier row is in the way.
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        GameObject* obstacle = e.CreateObject("Obstacle");
        if (r.meshRoad) {
            std::vector<Vec3> v;
            std::vector<int> t;
            // 20 by 20 cells of 2 m, from -20 to 20 on both axes, at height 0. The sheet has no
            // thickness, so there is no inside in which a late test could still find the shot.
            FlatGrid(20, 2, -20, -20, 0, v, t);
            obstacle->AddComponent<MeshCollider>()->SetMesh(v, t);
        } else {
            obstacle->transform().SetPosition({10, 0, 0});
            obstacle->AddComponent<BoxCollider>()->size = {0.5f, 10, 10};
        }
        GameObject* shot = e.CreateObject("Shot");
        // The offsets 0.3 and 0.7 put the centre's path inside a triangle, off the grid lines and
        // off either diagonal of the cell.
        shot->transform().SetPosition(r.meshRoad ? Vec3(0.3f, 15, 0.7f) : Vec3(0, 0, 0));
        if (r.sphere)
            shot->AddComponent<SphereCollider>()->radius = r.size;
        else
            shot->AddComponent<BoxCollider>()->size = {r.size, r.size, r.size};
        auto* rb = shot->AddComponent<RigidBody>();
        // Without gravity the speed at the hit is the one set below, which the check on the
        // reported relative velocity relies on.
        rb->useGravity = false;
        rb->SetVelocity(r.meshRoad ? Vec3(0, -100, 0) : Vec3(100, 0, 0));
        auto* log = shot->AddComponent<Recorder>();
        for (int i = 0; i < 20; ++i) e.Frame(0.02);
        // This has to be an ASSERT: the next check reads enters[0], which does not exist if
        // nothing was hit.
        ASSERT_FALSE(log->enters.empty());
        // A speed taken after the contact had stopped the shot would be near zero and fail here.
        EXPECT_GT(log->enters[0].relativeVelocity.magnitude(), 95)
            << "the hit reports the speed it came in with";
        // The wall is centred on x = 10 and spans 9.75 to 10.25, so the shot's centre may not even
        // reach the middle plane. Over the road the centre has to stay above the sheet itself.
        Vec3 p = shot->transform().position();
        if (r.meshRoad)
            EXPECT_GT(p.y, 0.0f);
        else
            EXPECT_LT(p.x, 10.0f);
        EXPECT_TRUE(p.isFinite());
    }
}

TEST_F(PhysicsTest, AFastBodyPushesALightBodyInItsWayInsteadOfStoppingAtIt) {
    // A car-sized slab at 25 m/s (half a metre a step, more than its thinnest half) meets a loose
    // 12 kg part lying still: only standing geometry stops a fast body, so it drives on through.
    Engine e;
    e.time.fixedDeltaTime = 0.02f;
    GameObject* car = e.CreateObject("Car");
    car->AddComponent<BoxCollider>()->size = {2, 0.4f, 2};
    auto* heavy = car->AddComponent<RigidBody>();
    heavy->mass = 1250;
    heavy->useGravity = false;
    heavy->SetVelocity({25, 0, 0});
    GameObject* part = e.CreateObject("Bumper");
    // The slab's front is at x = 1 and the part's near face at 3.9. The gap of 2.9 m takes about
    // six steps at 0.5 m each, which leaves over half of the 15 frames for what follows the hit.
    part->transform().SetPosition({4, 0, 0});
    part->AddComponent<BoxCollider>()->size = {0.2f, 0.2f, 1.6f};
    auto* light = part->AddComponent<RigidBody>();
    light->mass = 12;
    light->useGravity = false;
    auto* log = car->AddComponent<Recorder>();
    for (int i = 0; i < 15; ++i) e.Frame(0.02);
    EXPECT_FALSE(log->enters.empty()) << "they touched";
    EXPECT_GT(heavy->velocity().x, 22) << "the car keeps nearly all its speed";
    // A head-on hit without any bounce would leave both at 1250 * 25 / 1262, about 24.8 m/s. The
    // bound of 25 therefore asks for a part that moves away from the slab, not one carried along
    // on its front.
    EXPECT_GT(light->velocity().x, 25) << "the part is knocked ahead";
}

TEST_F(PhysicsTest, SlidingOverAFinelySplitFlatMeshHasNoBumps) {
    struct Row {
        const char* reason;
        bool sphere;
        Vec3 velocity;
    };
    const Row rows[] = {
        {"box sliding along the grid lines", false, {0, 0, 8}},
        {"box sliding across the diagonals", false, {6, 0, 6}},
        {"ball rolling across the diagonals", true, {5, 0, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        GameObject* floor = e.CreateObject("Floor");
        std::vector<Vec3> v;
        std::vector<int> t;
        FlatGrid(80, 0.25f, -10, -10, 0, v, t); // 12,800 triangles
        auto* mesh = floor->AddComponent<MeshCollider>();
        mesh->SetMesh(v, t);
        // Friction is zero on the floor and on the slider, so that lost speed points to a caught
        // edge and not to ordinary rubbing.
        mesh->material.dynamicFriction = 0;
        GameObject* slider = e.CreateObject("Slider");
        float half = 0.25f;
        // The slider starts just touching the floor. The longest run is 8 m/s for 1.2 s, or 9.6 m,
        // from -6 to 3.6: it crosses some 38 grid lines and stays on a floor that reaches from -10
        // to 10.
        slider->transform().SetPosition({-6, half, -6});
        Collider* c;
        if (r.sphere) {
            auto* s = slider->AddComponent<SphereCollider>();
            s->radius = half;
            c = s;
        } else {
            auto* b = slider->AddComponent<BoxCollider>();
            b->size = {1, 2 * half, 1};
            c = b;
        }
        c->material.dynamicFriction = 0;
        auto* rb = slider->AddComponent<RigidBody>();
        rb->angularDrag = 0;
        for (int i = 0; i < 10; ++i) e.Frame(0.02); // settle
        rb->SetVelocity(r.velocity);
        // The worst value over all frames is kept, because a kick at one edge could have died away
        // by the last frame. Absolute values make sinking count as much as rising.
        float worstVy = 0, worstY = 0;
        for (int i = 0; i < 60; ++i) {
            e.Frame(0.02);
            worstVy = std::max(worstVy, std::fabs(rb->velocity().y));
            worstY = std::max(worstY, std::fabs(slider->transform().position().y - half));
        }
        // Without the internal-edge fix the edges launch the box at about 2 m/s and 0.3 m; what is left
        // is the jitter of many small triangles sharing one contact manifold.
        EXPECT_LT(worstVy, 0.4f) << "an internal edge kicked the body up";
        EXPECT_LT(worstY, 0.03f);
        EXPECT_GT(rb->velocity().magnitude(), 0.9f * r.velocity.magnitude()) << "no edge caught it";
    }
}

// The layout comes from the index alone, so each run starts the same: nine boxes a layer, four
// layers, each layer shifted 0.1 m in x. Box 13 sits in the second layer at x = 1.15, y = 1.7, z =
// 1.05, with mass 4 and angles 11, 31 and 8.
TEST_F(PhysicsTest, PileOfBoxesSettlesWithoutNaN) {
    Ground();
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 36; ++i) {
        float x = float(i % 3) * 1.05f + float(i / 9) * 0.1f, z = float((i / 3) % 3) * 1.05f;
        GameObject* b = Box("Box", {x, 0.6f + float(i / 9) * 1.1f, z}, {1, 1, 1}, 1.0f + float(i % 5));
        // Turned 1 m boxes only 1.05 m apart can overlap at the start, so the solver has to push
        // them apart as well as stack them.
        b->transform().SetRotation(Euler(float(i * 7 % 20), float(i * 37 % 90), float(i * 11 % 15)));
        boxes.push_back(b);
    }
    Step(500);
    for (GameObject* b : boxes) {
        Vec3 p = b->transform().position();
        ASSERT_TRUE(p.isFinite());
        ASSERT_TRUE(b->transform().rotation().isFinite());
        ASSERT_TRUE(Body(b).velocity().isFinite());
        EXPECT_GT(p.y, 0.3f) << "nothing sank through the ground";
        EXPECT_LT(Body(b).velocity().magnitude(), 0.2f) << "settled";
    }
}

TEST_F(PhysicsTest, MeshColliderRebuildsWithNewVertices) {
    GameObject* floor = MeshGround(4, 2, 0);
    auto* mesh = floor->GetComponent<MeshCollider>();
    Step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0.5f, 5, 0.5f}, {0, -1, 0}, 10, &hit, kAllLayers));
    EXPECT_NEAR(hit.point.y, 0, 1e-4f);
    // Changing the array in place is followed by Rebuild, then a step, before the next ray is
    // cast. The ray runs from y = 5 to -5, so it can reach the floor at its old height and its new
    // one.
    for (Vec3& v : mesh->vertices) v.y = 2;
    mesh->Rebuild();
    Step();
    ASSERT_TRUE(Physics::Raycast({0.5f, 5, 0.5f}, {0, -1, 0}, 10, &hit, kAllLayers));
    EXPECT_NEAR(hit.point.y, 2, 1e-4f);
    mesh->SetMesh({}, {});
    Step();
    EXPECT_FALSE(Physics::Raycast({0.5f, 5, 0.5f}, {0, -1, 0}, 10, &hit, kAllLayers))
        << "an empty mesh is nothing";
}

TEST_F(PhysicsTest, BadMeshIsRefusedNotCrashed) {
    GameObject* floor = engine.CreateObject("Broken");
    // Index 7 points past the three vertices. With a valid third index the triangle would lie
    // under the ray at (0.2, 0.2), so the miss shows that no part of the mesh was taken.
    floor->AddComponent<MeshCollider>()->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 7});
    Step();
    EXPECT_FALSE(Physics::Raycast({0.2f, 5, 0.2f}, {0, -1, 0}, 10, nullptr, kAllLayers));
}

TEST_F(PhysicsTest, ConvexMeshOnABodyCollides) {
    Ground();
    GameObject* rock = engine.CreateObject("Rock");
    rock->transform().SetPosition({0, 2, 0});
    auto* m = rock->AddComponent<MeshCollider>();
    m->convex = true;
    // A pyramid given as five points with no triangle list. Its base is 0.5 below the origin, so
    // at rest on the ground the origin is at about y = 0.5.
    m->SetMesh({{-0.5f, -0.5f, -0.5f},
                {0.5f, -0.5f, -0.5f},
                {-0.5f, -0.5f, 0.5f},
                {0.5f, -0.5f, 0.5f},
                {0, 0.5f, 0}},
               {});
    rock->AddComponent<RigidBody>();
    Step(150);
    EXPECT_NEAR(rock->transform().position().y, 0.5f, 0.03f);
}

} // namespace
} // namespace fr::test
