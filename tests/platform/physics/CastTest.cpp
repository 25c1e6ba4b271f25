#include "PhysicsTestUtil.h"
#include "platform/physics/PhysicsInternal.h"

#include <cmath>
#include <functional>

namespace fr::test {
namespace {

/// Bullet's own world ray test, nearest hit, on the colliders of some layers (triggers left out).
class OnLayer : public btCollisionWorld::ClosestRayResultCallback {
  public:
    OnLayer(const btVector3& from, const btVector3& to, uint32_t bits)
        : ClosestRayResultCallback(from, to), bits_(bits) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* f = static_cast<const phys::FilterInfo*>(co->getUserPointer());
        return f && !f->trigger && (f->layers & bits_);
    }

  private:
    uint32_t bits_;
};

class CastTest : public PhysicsTest {
  protected:
    // Three slabs stacked below the origin on different layers, a trigger above them all.
    void SetUp() override {
        road = Physics::NameToLayer("Road");
        water = Physics::NameToLayer("Water");
        terrain = Physics::NameToLayer("Terrain");
        Slab("Top", -1, road);
        Slab("Middle", -3, water);
        Slab("Bottom", -5, terrain);
        GameObject* t = Box("Trigger", {0, 1, 0}, {10, 1, 10}, 0);
        t->GetComponent<Collider>()->isTrigger = true;
        Step();
    }
    void Slab(const char* name, float y, int layer) {
        Box(name, {0, y, 0}, {10, 0.5f, 10}, 0)->layer = layer;
    }
    static LayerMask Mask(std::initializer_list<int> layers) {
        LayerMask m;
        for (int l : layers) m.value |= 1u << l;
        return m;
    }
    int road = 0, water = 0, terrain = 0;
};

TEST_F(CastTest, NearestHitHonoursTheLayerMaskAndSkipsTriggers) {
    struct Row {
        const char* reason;
        LayerMask mask;
        const char* expected; // nullptr: no hit
        float distance;
    };
    const Row rows[] = {
        {"every layer: the top slab, not the trigger above it", kAllLayers, "Top", 9.75f},
        {"road left out: the next slab down", Mask({water, terrain}), "Middle", 11.75f},
        {"only the bottom layer", Mask({terrain}), "Bottom", 13.75f},
        {"a layer nothing is on", Mask({Physics::NameToLayer("UI")}), nullptr, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        RaycastHit hit;
        bool any = Physics::Raycast({1, 9, 2}, {0, -1, 0}, 100, &hit, r.mask);
        ASSERT_EQ(any, r.expected != nullptr);
        if (!any) continue;
        EXPECT_EQ(hit.collider->gameObject().name, r.expected);
        EXPECT_NEAR(hit.distance, r.distance, 1e-3f);
        EXPECT_NEAR(hit.point.y, 9 - r.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
        EXPECT_EQ(hit.transform, &hit.collider->transform());
        EXPECT_EQ(hit.rigidbody, nullptr);
    }
}

TEST_F(CastTest, RaycastAllCollectsEveryColliderOnceInOrder) {
    auto hits = Physics::RaycastAll({1, 9, 2}, {0, -2, 0}, 100, kAllLayers);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->gameObject().name, "Top");
    EXPECT_EQ(hits[1].collider->gameObject().name, "Middle");
    EXPECT_EQ(hits[2].collider->gameObject().name, "Bottom");
    EXPECT_LT(hits[0].distance, hits[1].distance);
    EXPECT_LT(hits[1].distance, hits[2].distance);

    auto shortHits = Physics::RaycastAll({1, 9, 2}, {0, -1, 0}, 12, kAllLayers);
    EXPECT_EQ(shortHits.size(), 2u) << "max distance cuts the list";
}

TEST_F(CastTest, LinecastStopsAtItsEnd) {
    RaycastHit hit;
    EXPECT_FALSE(Physics::Linecast({0, 9, 0}, {0, -0.5f, 0}, &hit, kAllLayers));
    ASSERT_TRUE(Physics::Linecast({0, 9, 0}, {0, -0.8f, 0}, &hit, kAllLayers));
    EXPECT_EQ(hit.collider->gameObject().name, "Top");
    EXPECT_FALSE(Physics::Linecast({0, 9, 0}, {0, 9, 0}, nullptr, kAllLayers))
        << "a zero-length line hits nothing";
}

TEST_F(CastTest, DefaultMaskSkipsIgnoreRaycast) {
    Box("Shield", {0, 5, 0}, {2, 0.2f, 2}, 0)->layer = Physics::NameToLayer("Ignore Raycast");
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 9, 0}, {0, -1, 0}, kInfinity, &hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Top");
    ASSERT_TRUE(Physics::Raycast({0, 9, 0}, {0, -1, 0}, 100, &hit, kAllLayers));
    EXPECT_EQ(hit.collider->gameObject().name, "Shield");
}

TEST_F(CastTest, WheelQuerySkipsItsOwnBodyAndChildLayers) {
    GameObject* car = engine.CreateObject("Car");
    car->transform().SetPosition({0, 2, 0});
    auto* rb = car->AddComponent<RigidBody>();
    rb->isKinematic = true;
    car->AddComponent<BoxCollider>()->size = {2, 0.5f, 4};
    GameObject* skirt = Box("Skirt", {0, 0, 0}, {2, 0.1f, 4}, 0, &car->transform());
    skirt->transform().SetLocalPosition({0, -0.5f, 0});
    skirt->layer = Physics::NameToLayer("Ignore Wheel Cast");
    Step();
    std::vector<RaycastHit> hits;
    Vec3 wheel(0.5f, 2, 1);
    world.RaycastAll(wheel, {0, -1, 0}, 10, hits, kAllLayers);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider->gameObject().name, "Skirt") << "the car's own child is hit first";
    EXPECT_EQ(hits[0].rigidbody, rb);
    EXPECT_EQ(hits[0].transform, &car->transform());

    LayerMask noSkirt{~(1u << uint32_t(Physics::NameToLayer("Ignore Wheel Cast")))};
    world.RaycastAll(wheel, {0, -1, 0}, 10, hits, noSkirt);
    ASSERT_FALSE(hits.empty());
    EXPECT_NE(hits[0].collider->gameObject().name, "Skirt") << "a child's own layer is tested";

    RaycastHit hit;
    ASSERT_TRUE(world.Raycast(wheel, {0, -1, 0}, 10, &hit, kAllLayers, rb));
    EXPECT_EQ(hit.collider->gameObject().name, "Top") << "the ignored body is not seen at all";
}

TEST_F(CastTest, MeshHitReportsItsTriangle) {
    GameObject* g = MeshGround(4, 1, 3);
    (void)g;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0.3f, 9, 0.6f}, {0, -1, 0}, 100, &hit, kAllLayers));
    EXPECT_EQ(hit.collider->gameObject().name, "MeshGround");
    EXPECT_NEAR(hit.distance, 6, 1e-3f);
    EXPECT_GE(hit.triangleIndex, 0);
    EXPECT_LT(hit.triangleIndex, 32);
    // From below the mesh is hit as well, its normal turned towards the ray.
    ASSERT_TRUE(Physics::Raycast({0.3f, 2.9f, 0.6f}, {0, 1, 0}, 1, &hit, kAllLayers));
    EXPECT_NEAR(hit.normal.y, -1, 1e-4f);
}

TEST_F(CastTest, NewCollidersAreSeenBeforeTheNextStep) {
    Box("Fresh", {0, 7, 0}, {1, 1, 1}, 0);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 9, 0}, {0, -1, 0}, 100, &hit, kAllLayers));
    EXPECT_EQ(hit.collider->gameObject().name, "Fresh");
}

TEST_F(CastTest, ALayerIsSeenOnlyWhileSomethingThatCastsHitIsOnIt) {
    // Casts on layers nothing is on skip the world at once; each row changes what is on "Obstacle"
    // and steps, then casts down through the spot on that layer alone.
    const LayerMask obstacle = Mask({Physics::NameToLayer("Obstacle")});
    GameObject* wall = Box("Wall", {0, 6, 0}, {2, 0.5f, 2}, 0);
    GameObject* car = Box("Car", {0, 4, 0}, {2, 0.5f, 2}, 1);
    Body(car).isKinematic = true;
    GameObject* bumper = Box("Bumper", {0, 0, 0}, {2, 0.2f, 2}, 0, &car->transform());
    bumper->transform().SetLocalPosition({0, -0.5f, 0});
    GameObject* gate = Box("Gate", {0, 7, 0}, {2, 0.5f, 2}, 0);
    gate->GetComponent<Collider>()->isTrigger = true;
    Step();
    struct Row {
        const char* reason;
        std::function<void()> change;
        const char* expected; // nullptr: no hit
    };
    const Row rows[] = {
        {"nothing on the layer yet", [] {}, nullptr},
        {"a trigger on it is never hit", [&] { gate->layer = Physics::NameToLayer("Obstacle"); }, nullptr},
        {"a body's child collider on it", [&] { bumper->layer = Physics::NameToLayer("Obstacle"); },
         "Bumper"},
        {"static geometry on it, nearer", [&] { wall->layer = Physics::NameToLayer("Obstacle"); }, "Wall"},
        {"the static geometry switched off", [&] { wall->SetActive(false); }, "Bumper"},
        {"the body switched off: its collider is static geometry now", [&] { Body(car).SetEnabled(false); },
         "Bumper"},
        {"the child collider back on its old layer", [&] { bumper->layer = 0; }, nullptr},
        {"a new collider made on it",
         [&] {
             Box("Post", {0, 5, 0}, {2, 0.5f, 2}, 0)->layer = Physics::NameToLayer("Obstacle");
         },
         "Post"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        r.change();
        Step();
        RaycastHit hit;
        const bool any = Physics::Raycast({0.5f, 9, 0.5f}, {0, -1, 0}, 100, &hit, obstacle);
        ASSERT_EQ(any, r.expected != nullptr);
        EXPECT_EQ(Physics::Linecast({0.5f, 9, 0.5f}, {0.5f, -9, 0.5f}, nullptr, obstacle), any);
        EXPECT_EQ(Physics::RaycastAll({0.5f, 9, 0.5f}, {0, -1, 0}, 100, obstacle).empty(), !any);
        if (any) {
            EXPECT_EQ(hit.collider->gameObject().name, r.expected);
        }
    }
}

TEST_F(CastTest, AYesOrNoCastAgreesWithTheNearestHitWhateverTheCount) {
    // A cast asking only whether it hits tests a few objects one by one and walks the broadphase for
    // many: both must answer as the nearest-hit cast does, for rays that hit, graze and miss.
    const int obstacle = Physics::NameToLayer("Obstacle");
    const LayerMask mask = Mask({obstacle});
    struct Row {
        const char* reason;
        int boxes;
    };
    const Row rows[] = {{"a few objects on the layer", 3}, {"more than are tested one by one", 40}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        for (int i = 0; i < r.boxes; ++i) {
            const float a = float(i) * 2.4f, d = 3.0f + float(i % 7);
            GameObject* g = Box("Post", {d * std::cos(a), 1.0f + float(i % 3), d * std::sin(a)},
                                {0.6f, 1.0f + float(i % 2), 0.4f}, i % 4 == 0 ? 1.0f : 0.0f);
            g->layer = obstacle;
        }
        Step(3); // the bodies among them falling, their broadphase boxes moving
        int hits = 0, misses = 0;
        for (int k = 0; k < 360; k += 3) {
            const float a = float(k) * 0.0174533f;
            const Vec3 from{0, 1.5f, 0}, to{12 * std::cos(a), 1.5f + 0.01f * float(k % 11), 12 * std::sin(a)};
            RaycastHit hit;
            const bool nearest = Physics::Raycast(from, to - from, (to - from).magnitude(), &hit, mask);
            EXPECT_EQ(Physics::Linecast(from, to, nullptr, mask), nearest) << "ray at " << k << " degrees";
            (nearest ? hits : misses)++;
        }
        EXPECT_GT(hits, 0);
        EXPECT_GT(misses, 0);
    }
}

TEST_F(CastTest, AYesOrNoCastPastBarriersAnswersAsBulletsOwnRayTest) {
    // Two rings of barrier walls (inner face, top and outer face, quads of about 2.6 m), a sliver
    // fan (whose casts always walk the mesh's tree) and a loose triangle: lines of sight from inside
    // the rings that pass well clear, graze a face, run along the walls, clip a top or go over it,
    // and cross them. A cast asking only whether it hits passes a mesh by on a map of where its
    // triangles lie; its answer must be the one Bullet's own world ray test gives.
    const int obstacle = Physics::NameToLayer("Obstacle");
    const LayerMask mask = Mask({obstacle});
    auto ring = [&](float radius, float thickness, float height) {
        std::vector<Vec3> v;
        std::vector<int> t;
        auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
            const int i = int(v.size());
            v.insert(v.end(), {a, b, c, d});
            t.insert(t.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
        };
        constexpr int kSegments = 48;
        for (int i = 0; i < kSegments; ++i) {
            const float a = float(i) * 2 * kPi / kSegments, b = float(i + 1) * 2 * kPi / kSegments;
            const Vec3 ra{std::cos(a), 0, std::sin(a)}, rb{std::cos(b), 0, std::sin(b)};
            const Vec3 lo{0, -0.3f, 0}, hi{0, height, 0};
            const Vec3 ia = ra * radius, ib = rb * radius, oa = ra * (radius + thickness),
                       ob = rb * (radius + thickness);
            quad(ia + lo, ib + lo, ib + hi, ia + hi);
            quad(ia + hi, ib + hi, ob + hi, oa + hi);
            quad(oa + lo, ob + lo, ob + hi, oa + hi);
        }
        GameObject* g = engine.CreateObject("Barrier");
        g->AddComponent<MeshCollider>()->SetMesh(std::move(v), std::move(t));
        g->layer = obstacle;
        return g;
    };
    ring(20, 1, 1.2f);
    GameObject* outer = ring(34, 1, 1.2f);
    outer->transform().SetPosition({0.5f, 0.2f, -0.3f});
    outer->transform().SetRotation(AngleAxis(7, Vec3::up()));
    GameObject* fan = engine.CreateObject("Fan");
    fan->AddComponent<MeshCollider>()->SetMesh({{-6, 0, 8}, {6, 0, 8.02f}, {6, 1, 8.03f}, {-6, 2, 8}},
                                               {0, 1, 2, 0, 2, 3});
    fan->layer = obstacle;
    GameObject* loose = engine.CreateObject("Loose");
    loose->AddComponent<MeshCollider>()->SetMesh({{-9, 0, -9}, {-7, 0, -9}, {-8, 2, -8}}, {0, 1, 2});
    loose->layer = obstacle;
    Step();

    uint32_t seed = 12345;
    auto random = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    int hits = 0, misses = 0;
    for (int k = 0; k < 3000; ++k) {
        // From somewhere between the rings' centre and the inner ring's face, towards a point at a
        // chosen distance from the inner face: well inside, at it, just past it, or far beyond.
        const float a = random(0, 2 * kPi), r = random(0, 19.5f);
        const Vec3 from{r * std::cos(a), random(0.2f, 2.0f), r * std::sin(a)};
        const float b = a + random(-1.2f, 1.2f);
        const float reach[] = {random(5, 19.9f), random(19.9f, 20.1f), random(20.1f, 21.5f),
                               random(21.5f, 40)};
        const float d = reach[k % 4];
        const Vec3 to{d * std::cos(b), random(0.0f, 1.6f), d * std::sin(b)};
        SCOPED_TRACE(testing::Message() << "cast " << k);
        OnLayer bullet(phys::ToBt(from), phys::ToBt(to), mask.value);
        world.impl().world->rayTest(phys::ToBt(from), phys::ToBt(to), bullet);
        ASSERT_EQ(Physics::Linecast(from, to, nullptr, mask), bullet.hasHit());
        (bullet.hasHit() ? hits : misses)++;
    }
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 500);
}

TEST_F(CastTest, TheNearestHitAmongAFewStaticObjectsIsTheWalksOwn) {
    // Boxes, a mesh and two boxes in the very same place (a tie, left to the walk's order) on one
    // layer: cast first as they are, tested one by one, then with a body far off on the layer, which
    // sends every cast through the broadphase walk. The answers must be the same to the bit.
    const int obstacle = Physics::NameToLayer("Obstacle");
    const LayerMask mask = Mask({obstacle});
    for (int i = 0; i < 5; ++i) {
        const float a = float(i) * 1.3f;
        Box("Post", {4 * std::cos(a), 1.5f, 4 * std::sin(a)}, {0.8f, 3, 0.6f + 0.2f * float(i)}, 0)->layer =
            obstacle;
    }
    Box("Twin", {-2, 1, -5}, {1, 2, 1}, 0)->layer = obstacle;
    Box("Twin", {-2, 1, -5}, {1, 2, 1}, 0)->layer = obstacle;
    GameObject* bank = MeshGround(6, 1.5f, 0.4f);
    bank->layer = obstacle;
    Step();
    struct Cast {
        Vec3 from, to;
    };
    std::vector<Cast> casts;
    for (int k = 0; k < 360; k += 4) {
        const float a = float(k) * 0.0174533f;
        casts.push_back({{0, 1.2f, 0}, {9 * std::cos(a), 1.2f - 0.05f * float(k % 13), 9 * std::sin(a)}});
    }
    casts.push_back({{4, 1.5f, 0}, {9, 1.5f, 0}}); // from inside a post
    casts.push_back({{-2, 4, -5}, {-2, -1, -5}});  // down onto the twins
    auto run = [&] {
        std::vector<std::pair<bool, RaycastHit>> out;
        for (const Cast& c : casts) {
            RaycastHit hit;
            const bool any = Physics::Linecast(c.from, c.to, &hit, mask);
            out.push_back({any, hit});
        }
        return out;
    };
    const auto few = run();
    {
        // The twins' tie as Bullet's own world cast breaks it, in the same tree.
        const Cast& c = casts.back();
        OnLayer bullet(phys::ToBt(c.from), phys::ToBt(c.to), mask.value);
        world.impl().world->rayTest(phys::ToBt(c.from), phys::ToBt(c.to), bullet);
        ASSERT_TRUE(bullet.hasHit());
        ASSERT_TRUE(few.back().first);
        const auto* f = static_cast<const phys::FilterInfo*>(bullet.m_collisionObject->getUserPointer());
        EXPECT_EQ(few.back().second.collider, f->collider->collider) << "the twin the walk meets first";
    }
    GameObject* far = Box("Far", {500, 0, 500}, {1, 1, 1}, 1);
    Body(far).isKinematic = true;
    far->layer = obstacle;
    Step();
    const auto walked = run();
    int hits = 0;
    for (size_t i = 0; i < casts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "cast " << i);
        ASSERT_EQ(few[i].first, walked[i].first);
        if (!few[i].first) continue;
        ++hits;
        // Between the twins the walk's order decides, and the body has changed its tree.
        if (few[i].second.collider->gameObject().name == "Twin")
            EXPECT_EQ(walked[i].second.collider->gameObject().name, "Twin");
        else
            EXPECT_EQ(few[i].second.collider, walked[i].second.collider);
        EXPECT_EQ(few[i].second.distance, walked[i].second.distance);
        EXPECT_EQ(few[i].second.normal, walked[i].second.normal);
        EXPECT_EQ(few[i].second.triangleIndex, walked[i].second.triangleIndex);
    }
    EXPECT_GT(hits, 20);
}

} // namespace
} // namespace fr::test
