/*
 * Follows a surface type from where it is set to the wheel that rolls on it. A master object holds
 * the list of types; a ground object names one type, while a terrain maps each of its painted
 * layers to one. The tests check the friction worked out for both kinds, the choice of the
 * heaviest layer at a point, and finally that a grounded wheel's contact carries the right type
 * and friction. The list is static, so it is shared by all the tests and has to be cleared before
 * each scene is set up.
 */
#include <gtest/gtest.h>

#include "physics/GroundSurfaceInstance.h"
#include "physics/GroundSurfaceMaster.h"
#include "physics/TerrainSurface.h"
#include "physics/WheelRig.h"
#include "platform/terrain/Terrain.h"

using namespace fr;
using fr::test::WheelRig;

namespace {

// With useCollider set, the friction given here plays no part, since the grip comes from the
// collider's material.
GroundSurface Type(const char* name, float friction, bool useCollider = false) {
    GroundSurface s;
    s.name = name;
    s.friction = friction;
    s.useColliderFriction = useCollider;
    return s;
}

// Asphalt (0) takes its grip from the collider, grass (1) is 0.7, dirt (2) is 1.3.
struct SurfaceScene : WheelRig {
    SurfaceScene() {
        // The list outlives the engine of the test that filled it; without this, types from an
        // earlier test could still be there.
        GroundSurfaceMaster::surfaceTypesStatic.clear();
        auto* master = e.CreateObject("Surfaces")->AddComponent<GroundSurfaceMaster>();
        // A type's number is its position in this list, so the order must match the numbers used
        // in the tests.
        master->surfaceTypes = {Type("asphalt", 0, true), Type("grass", 0.7f), Type("dirt", 1.3f)};
    }
    /// A 100 m x 100 m terrain at (-50, 0, -50) with two layers (grass, dirt) on a 2 x 2 alphamap.
    Terrain* AddTerrain(std::vector<float> alphamaps, std::vector<int> types) {
        GameObject* g = e.CreateObject("Terrain");
        g->transform().SetPosition({-50, 0, -50});
        Terrain* t = g->AddComponent<Terrain>();
        t->drawMesh = false;
        t->size = {100, 10, 100};
        t->heightmapResolution = 5;
        t->alphamapWidth = t->alphamapHeight = 2;
        t->layers = {{"grass", Color{0, 1, 0, 1}}, {"dirt", Color{0.5f, 0.3f, 0, 1}}};
        // Weights run cell by cell along x, then row by row along z, with the two layers' weights
        // side by side: eight numbers for the 2 x 2 map.
        t->alphamaps = std::move(alphamaps);
        t->colliderMaterial.dynamicFriction = 0.45f;
        g->AddComponent<TerrainSurface>()->surfaceTypes = std::move(types);
        return t;
    }
};

// Types 7 and -1 lie outside the three-entry list and must not be used to read it; they end up
// with twice the material's friction, just like type 0.
TEST(GroundSurface, InstanceFrictionByType) {
    struct Row {
        int type;
        float material;
        float expected;
        const char* why;
    } rows[] = {
        {0, 0.4f, 0.8f, "collider friction: twice the material's 0.4"},
        {1, 0.4f, 0.7f, "the type's own friction"},
        {2, 0.9f, 1.3f, "the type's own friction, whatever the material"},
        {7, 0.4f, 0.8f, "a type the list lacks falls back to the material"},
        {-1, 0.25f, 0.5f, "so does a negative one"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        SurfaceScene sc;
        GameObject* g = sc.Ground(row.material);
        auto* inst = g->AddComponent<GroundSurfaceInstance>();
        inst->surfaceType = row.type;
        sc.Step();
        EXPECT_NEAR(inst->friction, row.expected, 1e-6f);
    }
}

TEST(GroundSurface, InstanceStartingBeforeTheMasterSeesTheList) {
    WheelRig r;
    // This test uses the plain rig, so it has to clear the shared list itself.
    GroundSurfaceMaster::surfaceTypesStatic.clear();
    GameObject* g = r.Ground(0.4f);
    auto* inst = g->AddComponent<GroundSurfaceInstance>();
    inst->surfaceType = 1;
    // Created after the ground, so it starts after the instance; set up inactive, as a scene file
    // fills fields before the object wakes.
    GameObject* m = r.e.CreateObject("Surfaces");
    m->SetActive(false);
    m->AddComponent<GroundSurfaceMaster>()->surfaceTypes = {Type("a", 0), Type("b", 0.9f)};
    m->SetActive(true);
    r.Step();
    // Had the instance missed the list, it would have fallen back to twice the material's 0.4,
    // that is 0.8; 0.9 shows that it saw type 1.
    EXPECT_NEAR(inst->friction, 0.9f, 1e-6f);
}

TEST(GroundSurface, WheelReadsTheInstanceUnderIt) {
    SurfaceScene sc;
    GameObject* g = sc.Ground(0.6f);
    g->AddComponent<GroundSurfaceInstance>()->surfaceType = 2;
    Wheel* w = sc.AddWheel({0.8f, -0.3f, 0}, true);
    sc.Step(2);
    // Without ground contact the contact point means nothing, so the test stops here. The
    // material's 0.6 would give 1.2 if the collider were used, which keeps it apart from the
    // type's 1.3.
    ASSERT_TRUE(w->grounded);
    EXPECT_EQ(w->contactPoint.surfaceType, 2);
    EXPECT_NEAR(w->contactPoint.surfaceFriction, 1.3f, 1e-6f);
}

TEST(GroundSurface, TerrainDominantTypeAtAPoint) {
    // Cells [row z][column x]: (0,0) grass, (0,1) dirt, (1,0) an even split, (1,1) no weight at all.
    struct Row {
        Vec3 pos;
        int expected;
        const char* why;
    } rows[] = {
        {{-40, 0, -40}, 1, "grass cell"},
        {{60, 0, -40}, 1, "east of the terrain: clamped onto the grass row's last column"},
        {{-40, 0, -400}, 1, "far south: clamped onto the first row"},
        {{-40, 0, 60}, 1, "equal weights: the lower layer (grass) wins"},
        {{60, 0, 60}, 1, "no weight: layer 0"},
    };
    SurfaceScene sc;
    // The answers are type numbers, not layer indexes: the second list maps layer 0 to type 1 and
    // layer 1 to type 2. Both cells of the first row are pure grass here.
    sc.AddTerrain({1, 0, /**/ 1, 0, /**/ 0.5f, 0.5f, /**/ 0, 0}, {1, 2});
    sc.Step();
    const TerrainSurface* ts = sc.e.Find("Terrain")->GetComponent<TerrainSurface>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(ts->GetDominantSurfaceTypeAtPoint(row.pos), row.expected);
    }
}

TEST(GroundSurface, TerrainDominantTypeReadsEachLayer) {
    SurfaceScene sc;
    // Row 0: dirt heavier, grass; row 1: dirt, dirt.
    sc.AddTerrain({0.2f, 0.8f, /**/ 1, 0, /**/ 0, 1, /**/ 0.4f, 0.6f}, {1, 2});
    sc.Step();
    const TerrainSurface* ts = sc.e.Find("Terrain")->GetComponent<TerrainSurface>();
    // Weights of 0.2 and 0.8 in this corner make layer 1 the heavier, which the list turns into
    // type 2.
    EXPECT_EQ(ts->GetDominantSurfaceTypeAtPoint({-50, 0, -50}), 2);
    EXPECT_EQ(ts->GetDominantSurfaceTypeAtPoint({-50, 0, 50}), 2);
    EXPECT_EQ(ts->GetDominantSurfaceTypeAtPoint({49, 0, 50}), 2) << "just short of the edge: still row 1";
    EXPECT_EQ(ts->GetDominantSurfaceTypeAtPoint({50, 0, -50}), 1) << "the far column of row 0";
}

TEST(GroundSurface, TerrainFrictionByType) {
    struct Row {
        int type;
        float expected;
        const char* why;
    } rows[] = {
        {1, 0.7f, "grass layer"},
        {2, 1.3f, "dirt layer"},
        {0, 0.9f, "asphalt layer: twice the terrain collider's 0.45"},
        {5, 1, "a type no layer uses"},
    };
    SurfaceScene sc;
    // Friction is looked up by type, so no weights are needed. Type 5 gets a plain 1 and not the
    // 0.9 from the collider, unlike an unknown type on a ground instance.
    sc.AddTerrain({}, {1, 2, 0});
    sc.Step();
    const TerrainSurface* ts = sc.e.Find("Terrain")->GetComponent<TerrainSurface>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_NEAR(ts->GetFriction(row.type), row.expected, 1e-6f);
    }
}

TEST(GroundSurface, WheelOnTerrainTakesTheLayerUnderIt) {
    SurfaceScene sc;
    // Dirt in the south-west cell where the car stands, grass elsewhere.
    sc.AddTerrain({0, 1, /**/ 1, 0, /**/ 1, 0, /**/ 1, 0}, {1, 2});
    // The wheel sits 0.8 to the side of the car, at about x = -39, still well inside the dirt
    // cell. A reading from one of the other cells would give grass, type 1 with 0.7.
    sc.root->transform().SetPosition({-40, 1, -40});
    Wheel* w = sc.AddWheel({0.8f, -0.3f, 0}, true);
    sc.Step(2);
    ASSERT_TRUE(w->grounded);
    EXPECT_EQ(w->contactPoint.surfaceType, 2);
    EXPECT_NEAR(w->contactPoint.surfaceFriction, 1.3f, 1e-6f);
}

TEST(GroundSurface, LayerCountMatchKeepsSurvivingTypes) {
    SurfaceScene sc;
    Terrain* t = sc.AddTerrain({}, {2, 1, 2, 1});
    sc.Step();
    auto* ts = t->GetComponent<TerrainSurface>();
    // Four types for two layers: the first two stay in their order and the rest are dropped. A
    // layer added later gets type 0 at the end, without disturbing the types already set.
    ts->MatchLayerCount();
    EXPECT_EQ(ts->surfaceTypes, (std::vector<int>{2, 1}));
    t->layers.push_back({"sand", Color::white()});
    ts->MatchLayerCount();
    EXPECT_EQ(ts->surfaceTypes, (std::vector<int>{2, 1, 0}));
}

TEST(GroundSurface, LayerWithoutATypeReadsTypeZero) {
    SurfaceScene sc;
    sc.AddTerrain({0, 1, 0, 1, 0, 1, 0, 1}, {1}); // dirt everywhere, but only grass has a type
    sc.Step();
    const TerrainSurface* ts = sc.e.Find("Terrain")->GetComponent<TerrainSurface>();
    // The weights pick layer 1, which lies past the end of the one-entry type list. The answer is
    // type 0, not the 1 that belongs to grass.
    EXPECT_EQ(ts->GetDominantSurfaceTypeAtPoint({0, 0, 0}), 0);
}

} // namespace
