/*
 * Checks a terrain made from a small grid of heights and layer weights: height lookup, the
 * collider and mesh built from the grid, layer lookup and blending, and the fallbacks for absent
 * data. The shared scene fills in the fields and then runs one frame, after which collider and
 * mesh are ready. Queries take world positions, so the terrain's own position has to be taken off
 * before the grid is read.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/terrain/Terrain.h"

using namespace fr;

namespace {

// A 40 m x 40 m terrain at (10, 2, 20), 3 x 3 height samples rising towards +x, two layers.
struct TerrainScene {
    Engine e;
    Terrain* t = nullptr;
    TerrainScene() {
        // The physics settings are shared by the whole process, so they are reset to keep one test
        // from affecting the next.
        PhysicsSettings::Get().Reset();
        e.GetSystem<PhysicsWorld>();
        GameObject* g = e.CreateObject("Terrain");
        g->transform().SetPosition({10, 2, 20});
        t = g->AddComponent<Terrain>();
        t->size = {40, 8, 40};
        t->heightmapResolution = 3;
        // Heights are fractions of the 8 m in size.y, stored with x running fastest. Three samples
        // over 40 m stand 20 m apart, so 0.5 means 4 m above the terrain's base.
        t->heights = {0, 0.5f, 1, /**/ 0, 0.5f, 1, /**/ 0, 0.5f, 1};
        t->alphamapWidth = 2;
        t->alphamapHeight = 2;
        t->layers = {{"grass", Color{0, 1, 0, 1}}, {"dirt", Color{1, 0, 0, 1}}};
        // Each cell holds one weight per layer, grass then dirt, and the cells also run along x
        // first.
        t->alphamaps = {1, 0, /**/ 0, 1, /**/ 1, 0, /**/ 0, 1}; // grass west, dirt east
        e.Frame(0.02);
    }
};

// At x = 20 the point is a quarter of the way across: 0.25 x 8 + 2 = 4.
TEST(Terrain, HeightsAreSampledAcrossTheGrid) {
    struct Row {
        Vec3 pos;
        float expected;
        const char* why;
    } rows[] = {
        {{10, 0, 20}, 2, "origin corner: the terrain's own height"},
        {{30, 0, 30}, 6, "middle sample: half of 8 m above the origin"},
        {{20, 0, 25}, 4, "between samples: on the slope"},
        {{50, 0, 60}, 10, "far corner"},
        {{-100, 0, 0}, 2, "outside: clamped to the nearest edge"},
    };
    TerrainScene s;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_NEAR(s.t->SampleHeight(row.pos), row.expected, 1e-4f);
    }
}

TEST(Terrain, ColliderMatchesTheHeights) {
    TerrainScene s;
    ASSERT_TRUE(s.t->collider);
    EXPECT_FALSE(s.t->collider->convex);
    // The three points fall in different grid cells and start at y = 20, above the highest ground
    // at 10.
    for (Vec3 p : {Vec3{12, 20, 22}, Vec3{25, 20, 41}, Vec3{47, 20, 58}}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(p, Vec3::down(), 50, &hit));
        EXPECT_EQ(hit.collider, s.t->collider.get());
        EXPECT_NEAR(hit.point.y, s.t->SampleHeight(p), 1e-3f);
        // The slope rises 8 m over 40 m, which gives a normal with y of about 0.98; a triangle
        // wound the wrong way would give a negative value.
        EXPECT_GT(hit.normal.y, 0.9f) << "faces point up";
    }
}

TEST(Terrain, LayersAreReadAndBlended) {
    TerrainScene s;
    EXPECT_EQ(s.t->GetDominantLayerAtPoint({11, 0, 21}), 0);
    // x = 49 lies 0.975 of the way to the second column and is rounded down to the first. Only the
    // far edge at x = 50 reaches dirt.
    EXPECT_EQ(s.t->GetDominantLayerAtPoint({49, 0, 59}), 0) << "samples sit on grid points: the one below";
    EXPECT_EQ(s.t->GetDominantLayerAtPoint({50, 0, 60}), 1);
    std::array<float, 2> w{};
    s.t->GetLayerWeightsAtPoint({30, 0, 40}, w);
    EXPECT_NEAR(w[0], 0.5f, 1e-5f) << "midway between the grass and dirt columns";
    EXPECT_NEAR(w[1], 0.5f, 1e-5f);

    std::vector<float> block;
    s.t->GetAlphamaps(0, 0, 2, 2, block);
    EXPECT_EQ(block, (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1}));
}

TEST(Terrain, MeshColoursBlendTheLayers) {
    TerrainScene s;
    ASSERT_TRUE(s.t->mesh);
    const auto& colors = s.t->mesh->colors();
    // One vertex for each of the 3 x 3 height samples. The weights have only two columns, so the
    // middle vertices are blended from both.
    ASSERT_EQ(colors.size(), 9u);
    EXPECT_EQ(colors[0], (Color{0, 1, 0, 1})) << "west edge: grass";
    EXPECT_EQ(colors[2], (Color{1, 0, 0, 1})) << "east edge: dirt";
    EXPECT_NEAR(colors[1].r, 0.5f, 1e-5f) << "middle column: half of each";
    EXPECT_NEAR(colors[1].g, 0.5f, 1e-5f);
    const MeshRenderer* mr = s.t->GetComponent<MeshRenderer>();
    ASSERT_NE(mr, nullptr);
    EXPECT_TRUE(mr->sharedMaterial->vertexColor);
    EXPECT_EQ(s.t->GetComponent<MeshFilter>()->sharedMesh, s.t->mesh);
}

TEST(Terrain, MissingDataReadsAsFlatFirstLayer) {
    Engine e;
    PhysicsSettings::Get().Reset();
    Terrain* t = e.CreateObject("Bare")->AddComponent<Terrain>();
    t->heightmapResolution = 0; // raised to the smallest grid
    t->layers = {{"a", Color::white()}, {"b", Color::black()}};
    t->drawMesh = false;
    // Neither heights nor layer weights were given, so the frame and the lookups below have to
    // manage without them.
    e.Frame(0.02);
    EXPECT_EQ(t->heightmapResolution, 2);
    EXPECT_EQ(t->SampleHeight({5, 0, 5}), 0);
    EXPECT_EQ(t->GetAlphamap(3, 4, 0), 1);
    EXPECT_EQ(t->GetAlphamap(3, 4, 1), 0);
    EXPECT_EQ(t->GetDominantLayerAtPoint({5, 0, 5}), 0);
    // Painting works even though no weights were supplied: cell (1, 1) goes over to layer 1.
    t->PaintCell(1, 1, 1);
    EXPECT_EQ(t->GetAlphamap(1, 1, 1), 1);
    EXPECT_EQ(t->GetAlphamap(0, 0, 0), 1) << "painting one cell leaves the rest on layer 0";
}

} // namespace
