// The race track's surroundings: the level's light picked from the stored level, and the land
// shaped round the road.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/store/PrefStore.h"
#include "platform/terrain/Terrain.h"
#include "progress/PrefKeys.h"
#include "track/LevelLighting.h"
#include "track/TrackBuilder.h"
#include "track/TrackScenery.h"

namespace fr::test {
namespace {

// The looks are numbered from 1 while the stored value may be missing, negative or too large, so
// the table covers both ends of the clamp as well as each real level.
TEST(LevelLighting, EachLevelGetsItsOwnLight) {
    struct Row {
        int stored; // "Level"; 0 for none stored
        int level;  // look applied
        bool lamps;
        const char* why;
    } rows[] = {
        {0, 1, false, "nothing stored: the first level's midday"},
        {1, 1, false, "level 1: midday"},
        {2, 2, false, "level 2: late afternoon"},
        {3, 3, true, "level 3: night, with the lamps on"},
        {7, 3, true, "beyond the last level: the last look"},
        {-2, 1, false, "below the first: the first look"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScopedPrefs prefs;
        // A row with 0 writes nothing at all, which tests the default for a missing key and not a
        // stored zero.
        if (r.stored) Prefs().SetInt(kLevel, r.stored);
        Engine e;
        GameObject* lamps = e.CreateObject("Lamps");
        auto* sun = e.CreateObject("Sun")->AddComponent<Light>();
        auto* rs = e.CreateObject("Render")->AddComponent<RenderSettings>();
        auto* cam = e.CreateObject("Camera")->AddComponent<Camera>();
        GameObject* o = e.CreateObject("Lighting");
        auto* ll = o->AddComponent<LevelLighting>();
        ll->sun = sun;
        ll->render = rs;
        // Each value is a multiple of the look's number, so any one of them tells which look was
        // applied: level 2 must show intensity 2, a red of 0.2 and a sun angle of 20 degrees.
        for (int k = 1; k <= 3; ++k) {
            LevelLook look;
            look.sunIntensity = float(k);
            look.sky = {0.1f * float(k), 0, 0, 1};
            look.sunAngles = {10.0f * float(k), 0, 0};
            // Only the third look lists the lamps. The other rows therefore check that an object
            // belonging to another look is switched off, although it was created active.
            if (k == 3) look.only.emplace_back(lamps);
            ll->levels.push_back(look);
        }
        // The first frame starts the component, so the preference and all the looks have to be in
        // place by now.
        e.Frame(0.02);
        EXPECT_EQ(ll->level, r.level);
        EXPECT_EQ(sun->intensity, float(r.level));
        EXPECT_NEAR(sun->transform().eulerAngles().x, 10.0f * float(r.level), 1e-3f);
        EXPECT_EQ(rs->fogColor, (Color{0.1f * float(r.level), 0, 0, 1})) << "the fog meets the sky";
        // The camera was never handed to the lighting component, yet its background must follow
        // the sky as well.
        EXPECT_EQ(cam->backgroundColor, rs->fogColor);
        EXPECT_EQ(lamps->activeSelf(), r.lamps);
    }
}

TEST(TrackScenery, LandRunsUnderTheRoadAndRisesAwayFromIt) {
    ScopedPrefs prefs;
    Engine e;
    auto tmpl = LoadTemplate("Race Track");
    ASSERT_TRUE(tmpl);
    // No frame is run after this, so the terrain must have its final heights by the time the
    // template is instantiated.
    ASSERT_NE(e.Instantiate(*tmpl, {}, Quat::identity()), nullptr);
    auto* tb = e.FindObjectOfType<TrackBuilder>();
    auto* terrain = e.FindObjectOfType<Terrain>();
    auto* scenery = e.FindObjectOfType<TrackScenery>();
    ASSERT_TRUE(tb && terrain && scenery);
    // Distance from the centre line to the outer face of the barrier: half the road, then the
    // verge, then the barrier itself.
    const float edge = tb->width * 0.5f + tb->vergeWidth + tb->barrierThickness;
    float highest = -1e9f;
    for (size_t i = 0; i < tb->centre.size(); i += 4) {
        Vec3 c = tb->centre[i];
        // Up crossed with the direction of travel points to the right: a tangent along +z gives
        // +x.
        Vec3 right = Cross(Vec3::up(), tb->tangents[i]).normalized();
        for (float side : {-edge, -edge * 0.5f, 0.0f, edge * 0.5f, edge}) {
            Vec3 p = c + right * side;
            float ground = terrain->SampleHeight(p);
            // The two checks hold the land in a band from 0.2 m to 1 m below the road's surface.
            // Higher ground could poke through the road, and lower ground would leave its edge
            // hanging.
            EXPECT_LE(ground, c.y + tb->roadHeight - 0.2f) << "under road and verge at " << i << ", " << side;
            EXPECT_GE(ground, c.y + tb->roadHeight - 1.0f) << "but close under it, no gap to see";
        }
        highest =
            std::max(highest, terrain->SampleHeight(c - right * 200.0f)); // outwards: the lap turns right
    }
    EXPECT_GT(highest, 15) << "hills in the distance";
}

} // namespace
} // namespace fr::test
