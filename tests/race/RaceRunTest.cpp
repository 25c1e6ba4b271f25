// Whole races, headless through the game binary: the autopilot finishes each level, an untouched
// race runs out of fuel, and the panels' buttons load their scenes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "GameBinary.h"

using fr::test::RunGame;
using Json = nlohmann::json;

namespace {

constexpr int kBonus = 2500;    // the race scene's level bonus
constexpr int kCashValue = 500; // one cash pickup

Json Race(std::vector<std::string> args) {
    const std::vector<std::string> watches = {
        "@timeScale",
        "Canvas:VehicleMenu.timeLeft",
        "Canvas:VehicleMenu.lapsCount",
        "Canvas/Level Complete Panel:GameObject.active",
        "Canvas/Game Over Panel:GameObject.active",
        "Canvas/Game Over Panel/Game Over Panel Box/Reason:Text.text",
        "Canvas/HUD/Laps:Text.text",
        "Canvas/HUD/Health Gauge:Slider.value",
        "#Player/Engine:GasMotor.health",
    };
    std::vector<std::string> a = {"--headless", "--scene", "Scene1", "--trace", "0.5", "--report", "-"};
    for (const std::string& w : watches) a.insert(a.end(), {"--watch", w});
    a.insert(a.end(), args.begin(), args.end());
    auto r = RunGame(a);
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    return Json::parse(r.out, nullptr, false);
}

/// Game time at which a watched value first reads `value` in the trace; -1 if never.
double FirstTime(const Json& report, const std::string& watch, const Json& value) {
    for (const Json& t : report["trace"])
        if (t["values"][watch] == value) return t["gameTime"].get<double>();
    return -1;
}

TEST(RaceRun, TheAutopilotFinishesEveryLevel) {
    struct Row {
        int level;
        const char* counter;
        int threshold;
    } rows[] = {{1, "LevelCounter0", 20}, {2, "LevelCounter1", 40}, {3, "LevelCounter2", 60}};
    for (const Row& r : rows) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        Json j = Race({"--autopilot", "--seconds", "150", "--set", "Level=" + std::to_string(r.level),
                       "--set", "UnlockLevel=" + std::to_string(r.level - 1)});
        ASSERT_FALSE(j.is_discarded());
        EXPECT_TRUE(j["errors"].empty()) << j["errors"].dump();
        const Json& w = j["watch"];
        EXPECT_EQ(w["Canvas/Level Complete Panel:GameObject.active"], true);
        EXPECT_EQ(w["Canvas/Game Over Panel:GameObject.active"], false);
        EXPECT_EQ(w["@timeScale"], 0.0);
        EXPECT_EQ(w["Canvas:VehicleMenu.lapsCount"], 2);
        EXPECT_EQ(w["Canvas/HUD/Laps:Text.text"], "2/2");
        EXPECT_TRUE(w["#Player/Engine:GasMotor.health"].is_number());
        // The race froze one second after the panel came up.
        const double shown = FirstTime(j, "Canvas/Level Complete Panel:GameObject.active", true);
        const double frozen = FirstTime(j, "@timeScale", 0.0);
        ASSERT_GT(shown, 0);
        EXPECT_NEAR(frozen - shown, 1.0, 0.51);
        const Json& store = j["store"];
        const int cash = store.value("TotalCash", 0);
        EXPECT_GE(cash, kBonus);
        EXPECT_EQ((cash - kBonus) % kCashValue, 0) << "the bonus plus whole cash pickups";
        EXPECT_EQ(store.value("RACE_COMPLETED", 0), 1);
        const int exp = store.value("TotalExp", 0);
        const bool unlocked = exp >= r.threshold;
        const int unlockWas = r.level - 1;
        EXPECT_EQ(store.value("UnlockLevel", 0), unlocked ? (r.level == 3 ? 2 : unlockWas + 1) : unlockWas);
        EXPECT_EQ(store.value(r.counter, 0), unlocked ? 0 : 1);
    }
}

TEST(RaceRun, AnUntouchedRaceRunsOutOfFuelAtSixtySeconds) {
    Json j = Race({"--seconds", "64", "--set", "Level=1"});
    ASSERT_FALSE(j.is_discarded());
    const Json& w = j["watch"];
    EXPECT_EQ(w["Canvas/Game Over Panel:GameObject.active"], true);
    EXPECT_EQ(w["Canvas/Game Over Panel/Game Over Panel Box/Reason:Text.text"], "Fuel Ended!");
    EXPECT_EQ(w["@timeScale"], 0.0);
    const double out = FirstTime(j, "Canvas/Game Over Panel:GameObject.active", true);
    EXPECT_NEAR(out, 60.0, 0.51);
    EXPECT_EQ(j["store"].value("LEVEL_FAILED_REASON", ""), "Fuel Ended");
    EXPECT_EQ(j["store"].value("IS_PAUSED", 0), 1);
    EXPECT_EQ(j["store"].value("TotalCash", 0), 0);
}

bool SceneExists(const std::string& name) {
    return std::ifstream(std::string(FR_ASSETS_DIR) + "/scenes/" + name + ".json").good();
}

TEST(RaceRun, PanelButtonsLoadTheirScenes) {
    struct Row {
        const char* button;
        const char* scene;
    } rows[] = {{"Restart", "Scene1"}, {"Home", "MainMenu"}, {"Next", "LevelSelection"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        if (!SceneExists(r.scene)) {
            std::printf("skipping %s: scene %s not in this build\n", r.button, r.scene);
            continue;
        }
        // Out of fuel at 60 s; two seconds later the player presses the button on the game-over panel.
        const std::string script = testing::TempDir() + "race-button-" + r.button + ".json";
        std::ofstream(script)
            << R"({"events": [{"time": 62, "click": "Canvas/Game Over Panel/Game Over Panel Box/)" << r.button
            << R"("}]})";
        auto res = RunGame({"--headless", "--scene", "Scene1", "--set", "Level=1", "--seconds", "70",
                            "--input", script, "--watch", "Canvas:VehicleMenu.timeLeft", "--report", "-"});
        Json j = Json::parse(res.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << res.out.substr(0, 500);
        EXPECT_EQ(j["scene"], r.scene);
        if (std::string_view(r.scene) == "Scene1") {
            EXPECT_GT(j["watch"]["Canvas:VehicleMenu.timeLeft"].get<double>(), 45) << "a fresh race";
        }
    }
}

} // namespace
