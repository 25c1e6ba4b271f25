// Whole races on the race track with the race scene's controller, heads-up display and chase car:
// the race scene with its test loop swapped for this track (its own sun and fog give way to the
// track's light). Each level is raced by the autopilot with a fixed seed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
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

/// The race scene file with this track in place of its test loop; written once per process.
std::string RaceSceneWithTrack() {
    static std::string path = [] {
        std::ifstream in(AssetPath("scenes/Scene1.json"));
        Json doc = Json::parse(in, nullptr, false);
        Json kept = Json::array();
        for (Json& o : doc["objects"]) {
            if (o.value("id", "") == "sun" || o.value("id", "") == "render") continue;
            if (o.contains("template") && o["template"] == "Test Loop") o["template"] = "Race Track";
            kept.push_back(o);
        }
        doc["objects"] = kept;
        std::string p = testing::TempDir() + "race-on-track-" + std::to_string(getpid()) + ".json";
        std::ofstream(p) << doc.dump();
        return p;
    }();
    return path;
}

TEST(RaceOnTrack, TheAutopilotWinsEachLevelThroughTheGatesWithPickupsWhileAiAndChaseCarsFollow) {
    struct Row {
        int level;
        uint64_t seed;
        const char* why;
    } rows[] = {{1, 1, "midday"}, {2, 2, "late afternoon"}, {3, 3, "night"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScopedPrefs prefs;
        prefs.Store().SetInt(kLevel, r.level);
        prefs.Store().SetInt(kUnlockLevel, r.level - 1);
        Engine e;
        e.random.Seed(r.seed);
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Off}));
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        ASSERT_TRUE(e.LoadSceneNow(RaceSceneWithTrack()));
        const double kFrame = 1.0 / 50;
        const double kCountdown = 4.5; // s until every body is released
        e.Frame(kFrame);
        VehicleMenu* menu = e.FindWithTag("Canvas")->GetComponent<VehicleMenu>();
        auto* track = e.FindObjectOfType<TrackBuilder>();
        ASSERT_TRUE(menu && track && menu->vp);
        VehicleParent* hub = menu->vp.get();
        auto* pilot = hub->GetComponent<Autopilot>();
        ASSERT_NE(pilot, nullptr);
        pilot->SetEnabled(true);

        std::vector<int> gates;      // finishCounter values in the order they came
        std::vector<int> lapsAtGate; // lapsCount each time
        int fuelPickups = 0;
        float lastFuel = menu->timeLeft;
        int lastCash = Prefs().GetInt(kTotalCash, 0), cashPickups = 0;
        std::map<const GameObject*, int> backups;
        std::map<const GameObject*, float> reversing, wide;
        float chaseFarthest = 0;
        bool chaseSeen = false;
        while (e.time.time < 120 && !menu->PanelVisible(1) && !menu->PanelVisible(2)) {
            e.Frame(kFrame);
            if (gates.empty() || gates.back() != hub->finishCounter) {
                gates.push_back(hub->finishCounter);
                lapsAtGate.push_back(menu->lapsCount);
            }
            if (menu->timeLeft > lastFuel + 1) ++fuelPickups;
            lastFuel = menu->timeLeft;
            int cash = Prefs().GetInt(kTotalCash, 0);
            EXPECT_EQ((cash - lastCash) % 500, 0) << "cash comes in pickups of 500 (and the bonus)";
            if (cash - lastCash == 500) ++cashPickups;
            lastCash = cash;
            for (GameObject* a : e.FindGameObjectsWithTag("AI")) {
                auto* ai = a->GetComponent<FollowAI>();
                // Held still by the start countdown they back up in vain; the race counts after it.
                if (ai->reverseTime > 0 && reversing[a] <= 0 && e.time.time > kCountdown) ++backups[a];
                reversing[a] = ai->reverseTime;
                Vec3 p = a->transform().position();
                wide[a] = std::max(wide[a], std::fabs(track->SidewaysOffset(p, track->NearestSection(p))));
            }
            for (GameObject* o : e.objects())
                if (o->name.find("Chase") != std::string::npos && o->GetComponent<FollowAI>()) {
                    chaseSeen = true;
                    if (e.time.time > 20)
                        chaseFarthest = std::max(
                            chaseFarthest, Distance(o->transform().position(), hub->transform().position()));
                }
        }
        EXPECT_TRUE(menu->PanelVisible(2)) << "level complete after " << e.time.time << " s";
        EXPECT_FALSE(menu->PanelVisible(1));
        // Laps only through the four gates in order: 0, 1, 2, 3, 0, ... with a lap at each 3 -> 0.
        for (size_t i = 1; i < gates.size(); ++i) {
            EXPECT_EQ(gates[i], (gates[i - 1] + 1) % 4) << "gate " << i;
            EXPECT_EQ(lapsAtGate[i] - lapsAtGate[i - 1], gates[i] == 0 ? 1 : 0) << "gate " << i;
        }
        EXPECT_GE(gates.size(), 8u) << "two laps of four gates";
        EXPECT_GE(cashPickups, 3);
        EXPECT_GE(fuelPickups, 1);
        EXPECT_GE(wide.size(), 2u) << "an AI set raced";
        for (auto& [a, w] : wide) {
            EXPECT_LE(backups[a], 1) << "an AI car backed up more than once";
            EXPECT_LT(w, track->width * 0.5f + track->vergeWidth) << "an AI car left the road";
        }
        EXPECT_TRUE(chaseSeen) << "the chase car came";
        EXPECT_LT(chaseFarthest, 150) << "and kept up";
    }
}

} // namespace
} // namespace fr::test
