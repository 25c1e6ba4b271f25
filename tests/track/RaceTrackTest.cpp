// The race track template driven end to end in its sandbox: the layout the race scene relies on,
// the player's vehicle on the autopilot collecting pickups, and the AI set lapping without leaving
// the road or backing up more than once a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SilentEngine.h"
#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "progress/PrefKeys.h"
#include "track/LevelManager.h"
#include "track/TrackBuilder.h"
#include "vehicle/FollowAI.h"
#include "vehicle/VehicleParent.h"

namespace fr::test {
namespace {

// The rig stores vehicle and level in the prefs and then loads the sandbox scene, in that order so
// that the scene can pick them up while loading. It then looks up the track and level manager for
// the tests. One test reads the layout after a single frame; the other drives for 75 s and feeds
// car positions to FromCentre, which needs a track and gives metres from the centre line without a
// side. Assert loaded first, because a failed load leaves the pointers null.
struct TrackRig : SilentEngine {
    static constexpr double kFrame = 1.0 / 50;
    bool loaded = false;
    TrackBuilder* track = nullptr;
    LevelManager* lm = nullptr;

    explicit TrackRig(int vehicle = 0, int level = 1) {
        prefs.Store().SetInt(kVehicleIndex, vehicle);
        prefs.Store().SetInt(kLevel, level);
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        loaded = e.LoadSceneNow(AssetPath("scenes/TrackSandbox.json"));
        track = e.FindObjectOfType<TrackBuilder>();
        if (GameObject* gm = e.Find("Track/GamePlayMobile")) lm = gm->GetComponent<LevelManager>();
        // Takes whichever level manager the scene has if the expected path gives none, so the
        // layout test can report a wrong object name instead of a null pointer.
        if (!lm) lm = e.FindObjectOfType<LevelManager>();
    }
    float FromCentre(Vec3 p) const { return std::fabs(track->SidewaysOffset(p, track->NearestSection(p))); }
};

TEST(RaceTrack, LayoutTheRaceSceneReliesOn) {
    TrackRig rig;
    ASSERT_TRUE(rig.loaded);
    ASSERT_NE(rig.track, nullptr);
    ASSERT_NE(rig.lm, nullptr);
    EXPECT_EQ(rig.lm->gameObject().name, "GamePlayMobile");
    rig.e.Frame(TrackRig::kFrame);
    // The start: straight and flat along x = 0 from z = -60 to +120 (player at 0, chase car at -15).
    for (size_t i = 0; i < rig.track->centre.size(); ++i) {
        Vec3 c = rig.track->centre[i];
        // The x limit leaves out the far side of the loop, which can pass through the same z
        // range. There is no limit to the left, so a stretch of road there would fail the checks
        // below.
        if (c.x > 20 || c.z < -60 || c.z > 120) continue;
        SCOPED_TRACE(c.z);
        EXPECT_LT(std::fabs(c.x), 0.6f) << "on the line x = 0";
        EXPECT_LT(std::fabs(c.y), 0.01f) << "flat at ground level";
        // For a unit tangent, 0.999 allows about 2.5 degrees off straight ahead.
        EXPECT_GT(rig.track->tangents[i].z, 0.999f) << "facing +z";
    }
    const float lap = rig.track->length;
    EXPECT_GT(lap, 700);
    EXPECT_LT(lap, 900);
    EXPECT_GE(rig.lm->path->transform().childCount(), 40) << "enough points for AI sets ten apart";
    // Indices start at 0, so the last car's point 31 needs 32 entries.
    EXPECT_GE(rig.lm->pathPoints.size(), 32u) << "four AI vehicles at 1, 11, 21 and 31 all fit";
    // The gates lie across the road in lap order, the lap line last.
    struct Row {
        const char* tag;
        float lo, hi; // lap fraction from the track's first point
    } rows[] = {{"Finish1", 0.2f, 0.35f},
                {"Finish2", 0.45f, 0.6f},
                {"Finish3", 0.7f, 0.85f},
                {"Finish", 0.95f, 1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tag);
        auto gates = rig.e.FindGameObjectsWithTag(r.tag);
        ASSERT_EQ(gates.size(), 1u);
        auto* box = gates[0]->GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger);
        // Road plus a verge on both sides, so a car cannot pass a gate by driving round it on the
        // grass.
        EXPECT_GE(box->size.x, rig.track->width + 2 * rig.track->vergeWidth) << "across road and verges";
        int s = rig.track->NearestSection(gates[0]->transform().position());
        // Distance along the lap divided by its length: on an 800 m lap a gate at 440 m gives
        // 0.55, which fits the range of Finish2.
        float f = rig.track->distances[size_t(s)] / lap;
        EXPECT_GE(f, r.lo);
        EXPECT_LE(f, r.hi);
    }
    EXPECT_NE(rig.e.FindObjectOfType<LevelManager>(), nullptr);
}

TEST(RaceTrack, AutopilotLapsCollectingCashWhileTheAiSetStaysOnTheRoad) {
    struct Row {
        int vehicle, level;
        size_t ai; // AI cars of the set
        const char* why;
    } rows[] = {
        {0, 1, 3, "hatchback at midday: the first set"},
        {2, 3, 2, "pickup at night: the second set"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TrackRig rig(r.vehicle, r.level);
        ASSERT_TRUE(rig.loaded);
        // Cash starts from zero, so the total at the end is what was collected on this run.
        rig.prefs.Store().SetInt(kTotalCash, 0);
        GameObject* player = rig.e.FindWithTag("Player");
        ASSERT_NE(player, nullptr);
        auto* pilot = player->GetComponent<Autopilot>();
        ASSERT_NE(pilot, nullptr);
        pilot->SetEnabled(true);
        rig.e.Frame(TrackRig::kFrame);
        // Fetched once and used for the whole run, so the set has to be spawned by the first frame
        // and its cars must last the 75 s.
        auto ais = rig.e.FindGameObjectsWithTag("AI");
        ASSERT_EQ(ais.size(), r.ai);
        std::map<const GameObject*, int> backups;
        std::map<const GameObject*, float> wide;
        std::map<const GameObject*, float> wasReversing;
        std::map<const GameObject*, int> advances; // waypoints reached
        std::map<const GameObject*, const GameObject*> lastTarget;
        const double end = rig.e.time.time + 75;
        while (rig.e.time.time < end) {
            rig.e.Frame(TrackRig::kFrame);
            for (GameObject* a : ais) {
                auto* ai = a->GetComponent<FollowAI>();
                // Only the change from not reversing to reversing counts, so one long backup is
                // not counted again on each frame.
                if (ai->reverseTime > 0 && wasReversing[a] <= 0) ++backups[a];
                wasReversing[a] = ai->reverseTime;
                // lastTarget starts as null, so a car's first target already counts as one
                // advance.
                if (ai->target.get() != lastTarget[a]) ++advances[a], lastTarget[a] = ai->target.get();
                wide[a] = std::max(wide[a], rig.FromCentre(a->transform().position()));
            }
        }
        EXPECT_GE(pilot->Progress(), 2 * pilot->routeLength) << "two laps and more";
        // 2500 is five pickups of 500 over at least two laps.
        EXPECT_GE(Prefs().GetInt(kTotalCash, 0), 2500) << "cash on the line is driven through";
        EXPECT_EQ(Prefs().GetInt(kTotalCash, 0) % 500, 0) << "500 a pickup";
        for (GameObject* a : ais) {
            SCOPED_TRACE(a->name);
            EXPECT_LE(backups[a], 1) << "backs up at most once a race";
            EXPECT_LT(wide[a], rig.track->width * 0.5f + rig.track->vergeWidth)
                << "stays inside the barriers";
            EXPECT_TRUE(a->GetComponent<FollowAI>()->targetWaypoint) << "still on its route";
            // Backs up the offset check: a car standing still would stay inside the barriers but
            // gain no waypoints.
            EXPECT_GT(advances[a], 60) << "more than a lap of waypoints";
        }
    }
}

} // namespace
} // namespace fr::test
