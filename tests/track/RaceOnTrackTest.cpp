// Races in the race scene on this track, with the race controller, heads-up display and chase car:
// each level raced by the autopilot with a fixed seed for up to 100 s.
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
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "progress/PrefKeys.h"
#include "race/VehicleMenu.h"
#include "track/TrackBuilder.h"
#include "vehicle/FollowAI.h"
#include "vehicle/VehicleParent.h"

namespace fr::test {
namespace {

// Each row writes its level to fresh prefs, loads the race scene in a new engine, switches the
// player's autopilot on and steps 50 frames a second until panel 1 or 2 shows or 100 s are up.
// Every frame is compared with the one before, and changes in gate counter, fuel, cash and AI
// reversing are turned into counts. Apart from the cash step, the expectations are checked after
// the loop.
TEST(RaceOnTrack, EachLevelCountsLapsOnlyThroughTheGatesInOrderWithPickupsAndTheAiSetOnTheRoad) {
    struct Row {
        int level;
        uint64_t seed;
        const char* why;
    } rows[] = {{1, 1, "midday"}, {2, 2, "late afternoon"}, {3, 3, "night"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Declared before the engine so that it is destroyed after it, and the prefs are still
        // there while the scene is torn down.
        ScopedPrefs prefs;
        prefs.Store().SetInt(kLevel, r.level);
        prefs.Store().SetInt(kUnlockLevel, r.level - 1);
        Engine e;
        // Seeded before the scene loads, so that random choices made during loading repeat from
        // run to run as well.
        e.random.Seed(r.seed);
        test::AddSilentAudio(e);
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        ASSERT_TRUE(e.LoadSceneNow("Scene1"));
        const double kFrame = 1.0 / 50;
        e.Frame(kFrame);
        VehicleMenu* menu = e.FindWithTag("Canvas")->GetComponent<VehicleMenu>();
        auto* track = e.FindObjectOfType<TrackBuilder>();
        ASSERT_TRUE(menu && track && menu->vp);
        VehicleParent* hub = menu->vp.get();
        auto* pilot = hub->GetComponent<Autopilot>();
        ASSERT_NE(pilot, nullptr);
        pilot->SetEnabled(true);

        std::vector<int> gates;      // finishCounter values in the order they came
        // Filled together with gates, so the same index in both describes one moment.
        std::vector<int> lapsAtGate; // lapsCount each time
        int fuelPickups = 0;
        float lastFuel = menu->timeLeft;
        int lastCash = Prefs().GetInt(kTotalCash, 0), cashPickups = 0;
        // Looking up a new car in these maps creates a zero, so a car that appears during the race
        // needs no setup.
        std::map<const GameObject*, float> wide, wasReversing;
        std::map<const GameObject*, int> backups;
        const GameObject* chaser = nullptr;
        Vec3 chaserWas;
        float chaserTravel = 0, chaserNearest = 1e9f;
        while (e.time.time < 100 && !menu->PanelVisible(1) && !menu->PanelVisible(2)) {
            e.Frame(kFrame);
            // Searched for each frame until found, so the chase car may appear after the start.
            // Its position is stored at once, which makes the first step of travel 0.
            if (!chaser)
                for (FollowAI* ai : e.FindObjectsOfType<FollowAI>())
                    if (ai->target.get() == &hub->gameObject())
                        chaser = &ai->gameObject(), chaserWas = chaser->transform().position();
            if (chaser) {
                Vec3 p = chaser->transform().position();
                chaserTravel += Distance(p, chaserWas);
                chaserWas = p;
                chaserNearest = std::min(chaserNearest, Distance(p, hub->transform().position()));
            }
            // The empty check records the counter's starting value as the first entry, before any
            // gate is crossed.
            if (gates.empty() || gates.back() != hub->finishCounter) {
                gates.push_back(hub->finishCounter);
                lapsAtGate.push_back(menu->lapsCount);
            }
            // Fuel runs down between pickups, so a rise of more than 1 within a frame counts as
            // one.
            if (menu->timeLeft > lastFuel + 1) ++fuelPickups;
            lastFuel = menu->timeLeft;
            int cash = Prefs().GetInt(kTotalCash, 0);
            EXPECT_EQ((cash - lastCash) % 500, 0) << "cash comes in pickups of 500 (and the bonus)";
            // Only a step of exactly 500 counts; two pickups in one frame pass the check above as
            // 1000 but are not added.
            if (cash - lastCash == 500) ++cashPickups;
            lastCash = cash;
            for (GameObject* a : e.FindGameObjectsWithTag("AI")) {
                Vec3 p = a->transform().position();
                wide[a] = std::max(wide[a], std::fabs(track->SidewaysOffset(p, track->NearestSection(p))));
                const float reversing = a->GetComponent<FollowAI>()->reverseTime;
                // Counts the moment reversing begins, not its frames: 0, 0.4, 0.38, 0 is one
                // backup.
                if (reversing > 0 && wasReversing[a] <= 0) ++backups[a];
                wasReversing[a] = reversing;
            }
        }
        // Laps only through the four gates in order: 0, 1, 2, 3, 0, ... with a lap at each 3 -> 0.
        for (size_t i = 1; i < gates.size(); ++i) {
            EXPECT_EQ(gates[i], (gates[i - 1] + 1) % 4) << "gate " << i;
            // From gate 3 the counter goes to (3 + 1) % 4 = 0 and the lap count must rise by 1
            // there; at the other gates it must stay as it was.
            EXPECT_EQ(lapsAtGate[i] - lapsAtGate[i - 1], gates[i] == 0 ? 1 : 0) << "gate " << i;
        }
        // The first entry is the starting value, so five entries mean four crossings, once round
        // all the gates.
        EXPECT_GE(gates.size(), 5u) << "a lap and more of four gates";
        EXPECT_TRUE(menu->PanelVisible(2)) << "the race is won within 100 s, AI cars and chase car and all";
        ASSERT_NE(chaser, nullptr) << "a chase car set on the player";
        EXPECT_GT(chaserTravel, 400) << "the chase car follows round the lap";
        EXPECT_LT(chaserNearest, 15) << "and catches up with the player";
        EXPECT_GE(cashPickups, 3);
        EXPECT_GE(fuelPickups, 1);
        EXPECT_GE(wide.size(), 2u) << "an AI set raced";
        for (auto& [a, w] : wide) {
            SCOPED_TRACE(a->name);
            EXPECT_LT(w, track->width * 0.5f + track->vergeWidth) << "an AI car left the road";
            EXPECT_LE(backups[a], 1) << "backs up at most once a race, the start countdown included";
        }
    }
}

} // namespace
} // namespace fr::test
