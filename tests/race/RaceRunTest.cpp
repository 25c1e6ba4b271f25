// Whole races, headless through the game binary: the autopilot finishes each level, an untouched
// race runs out of fuel, the panels' buttons load their scenes, leaving the window pauses, and the
// touch pedals show only to a player who plays by touch.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "GameBinary.h"

using fr::test::RunGame;
using Json = nlohmann::json;

namespace {

constexpr int kBonus = 2500;    // the race scene's level bonus
constexpr int kCashValue = 500; // one cash pickup

// Runs Scene1 through the game binary, sampling the watches every 0.5 s, and returns the JSON
// report taken from its output. `args` come last on the command line. Text that does not parse
// comes back as a discarded value rather than an exception, so callers test is_discarded() before
// they read it.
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
    // The time returned is that of a sample, so it may lie up to one trace step after the change.
    // `watch` must be one the run was given, as reading a missing key of a const Json is
    // undefined.
    for (const Json& t : report["trace"])
        if (t["values"][watch] == value) return t["gameTime"].get<double>();
    return -1;
}

// Drives one race for each level to its end. The experience earned is not fixed in advance, so the
// expected unlock and counter are worked out from what the report's store says.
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
        // The counter reads 2, not 3, because completing the race sets it back to the lap total,
        // which keeps the label at 2/2.
        EXPECT_EQ(w["Canvas:VehicleMenu.lapsCount"], 2);
        EXPECT_EQ(w["Canvas/HUD/Laps:Text.text"], "2/2");
        EXPECT_TRUE(w["#Player/Engine:GasMotor.health"].is_number());
        // The race froze one second after the panel came up.
        const double shown = FirstTime(j, "Canvas/Level Complete Panel:GameObject.active", true);
        const double frozen = FirstTime(j, "@timeScale", 0.0);
        ASSERT_GT(shown, 0);
        // Both times come from samples 0.5 s apart, so a true gap of 1 s can read as 0.5 or 1.5;
        // 0.51 adds room for rounding.
        EXPECT_NEAR(frozen - shown, 1.0, 0.51);
        const Json& store = j["store"];
        const int cash = store.value("TotalCash", 0);
        EXPECT_GE(cash, kBonus);
        // The number of pickups taken is left open, so only the remainder is checked: 3500 less
        // 2500 leaves 1000, two pickups of 500.
        EXPECT_EQ((cash - kBonus) % kCashValue, 0) << "the bonus plus whole cash pickups";
        EXPECT_EQ(store.value("RACE_COMPLETED", 0), 1);
        const int exp = store.value("TotalExp", 0);
        const bool unlocked = exp >= r.threshold;
        const int unlockWas = r.level - 1;
        // Level 1 goes from 0 to 1 and level 2 from 1 to 2; level 3 starts at 2 and stays there
        // whether or not 60 is reached.
        EXPECT_EQ(store.value("UnlockLevel", 0), unlocked ? (r.level == 3 ? 2 : unlockWas + 1) : unlockWas);
        EXPECT_EQ(store.value(r.counter, 0), unlocked ? 0 : 1);
    }
}

TEST(RaceRun, AnUntouchedRaceRunsOutOfFuelAtSixtySeconds) {
    // Level 1 with an unset counter gives 60 s of fuel; 64 s of running leaves time for the panel
    // and for the freeze a second after it.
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
    // No level bonus is paid for a failed race, and the untouched vehicle picks no cash up.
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
        // A build without the target scene could not load it, so the row is passed over, not
        // failed.
        if (!SceneExists(r.scene)) {
            std::printf("skipping %s: scene %s not in this build\n", r.button, r.scene);
            continue;
        }
        // Out of fuel at 60 s; two seconds later the player presses the button on the game-over panel.
        const std::string script = testing::TempDir() + "race-button-" + r.button + ".json";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before the game opens it.
        std::ofstream(script)
            << R"({"events": [{"time": 62, "click": "Canvas/Game Over Panel/Game Over Panel Box/)" << r.button
            << R"("}]})";
        auto res = RunGame({"--headless", "--scene", "Scene1", "--set", "Level=1", "--seconds", "70",
                            "--input", script, "--watch", "Canvas:VehicleMenu.timeLeft", "--report", "-"});
        Json j = Json::parse(res.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << res.out.substr(0, 500);
        EXPECT_EQ(j["scene"], r.scene);
        // The run began in Scene1, so the scene's name alone cannot show a restart. The fuel can:
        // a new race begun at 62 s has about 52 s left at 70 s, the old one none.
        if (std::string_view(r.scene) == "Scene1") {
            EXPECT_GT(j["watch"]["Canvas:VehicleMenu.timeLeft"].get<double>(), 45) << "a fresh race";
        }
    }
}

/// A headless race of `seconds` run through `events` (an input script's list), traced every 0.25 s.
Json Scripted(const std::string& name, const std::string& events, double seconds,
              const std::vector<std::string>& watches) {
    // `name` picks the script's file; rows that pass the same one rewrite it, which works because
    // each run has ended before the next begins.
    const std::string script = testing::TempDir() + "race-" + name + ".json";
    std::ofstream(script) << R"({"events": [)" << events << "]}";
    std::vector<std::string> a = {
        "--headless", "--scene", "Scene1",  "--set", "Level=1",  "--seconds", std::to_string(seconds),
        "--input",    script,    "--trace", "0.25",  "--report", "-"};
    for (const std::string& w : watches) a.insert(a.end(), {"--watch", w});
    auto r = RunGame(a);
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    return Json::parse(r.out, nullptr, false);
}

// Builds one event. `what` is the inside of a JSON object without its braces: 0.5 with a keyDown
// of w gives {"time": 0.500000, "keyDown": "w"}.
std::string At(double time, const std::string& what) {
    return R"({"time": )" + std::to_string(time) + ", " + what + "}";
}

TEST(RaceRun, LeavingTheWindowAtAnyMomentEndsPausedUntilResume) {
    const std::string panel = "Canvas/Pause Panel:GameObject.active";
    const std::string lost = R"("window": "focus lost")", gained = R"("window": "focus gained")";
    struct Row {
        double at;
        std::string away, back; ///< input script events: leaving, and coming back a second later
        const char* why;
    } rows[] = {
        {0.5, lost, gained, "during \"3\""},
        {2.6, lost, gained, "during \"1\": the start second that follows shuts the panel"},
        {3.5, lost, gained, "during \"Start\", whose every frame shuts the panels"},
        {10, lost, gained, "mid-race"},
        {10, R"("window": "minimise")", R"("window": "restore")", "minimised mid-race"},
        {3.5, R"("keyDown": "escape")", R"("keyUp": "escape")",
         "Escape in the start second waits for its end"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Leaving at 3.5 s gives a return at 4.5, Resume at 8.5 and the end at 10. The return must
        // not resume the race by itself, which the samples before the click show.
        const double resume = r.at + 5;
        const std::string events = At(r.at, r.away) + ", " + At(r.at + 1, r.back) + ", " +
                                   At(resume, R"("click": "Canvas/Pause Panel/Pause Panel Box/Resume")");
        Json j = Scripted("away", events, resume + 1.5, {"@timeScale", panel});
        ASSERT_FALSE(j.is_discarded());
        int paused = 0;
        for (const Json& t : j["trace"]) {
            // Measured in the report's `time`, as game time stands still while the race is frozen.
            const double time = t["time"].get<double>();
            const Json& v = t["values"];
            if (time < r.at) {
                EXPECT_EQ(v[panel], false) << time;
            } else if (time >= r.at + 3 && time < resume) {
                // At most 1.5 s to wait out the start second, and the race freezes 1 s after the panel.
                EXPECT_EQ(v[panel], true) << time;
                EXPECT_EQ(v["@timeScale"], 0.0)
                    << time << ": frozen, with the player back since " << r.at + 1;
                ++paused;
            }
        }
        // Two seconds sampled every 0.25 s hold 8 samples; asking for 7 allows for one lost at an
        // edge and proves the paused branch ran at all.
        EXPECT_GE(paused, 7);
        EXPECT_EQ(j["watch"][panel], false) << "\"Resume\" goes on";
        EXPECT_EQ(j["watch"]["@timeScale"], 1.0);
    }
}

TEST(RaceRun, TouchPedalsShowOnlyAfterATouchAndLightWhileHeld) {
    const std::string pedals = "Canvas/HUD/Touch Controls/Pedals";
    const std::string gas = pedals + "/Accelerator:GameObject.activeInHierarchy";
    const std::string boost = pedals + "/Boost:GameObject.activeInHierarchy";
    const std::string held = pedals + "/Accelerator:MobileInputControl.held";
    const std::string repair = "Canvas/HUD/Repair:GameObject.activeInHierarchy";
    const std::string accel = "Canvas:MobileInput.accel";
    // Each change begins on a half second and is sampled 0.75 s later. The script presses with
    // finger 2 and never releases it, so the pedal can go dark only because the key hides it.
    const std::string events = At(0.5, R"("keyDown": "w")") + ", " + At(0.6, R"("keyUp": "w")") + ", " +
                               At(1.5, R"("press": "Canvas/HUD/Status Back", "finger": 1)") + ", " +
                               At(1.6, R"("release": "Canvas/HUD/Status Back", "finger": 1)") + ", " +
                               At(2.5, R"("press": "Accelerator", "finger": 2)") + ", " +
                               At(3.5, R"("keyDown": "left shift")") + ", " +
                               At(3.6, R"("keyUp": "left shift")");
    Json j = Scripted("touch", events, 4.5, {gas, boost, held, repair, accel});
    ASSERT_FALSE(j.is_discarded());
    struct Row {
        double time;
        bool shown, lit;
        const char* why;
    } rows[] = {
        {0.25, true, false, "a headless run plays as a phone does until told otherwise"},
        {1.25, false, false, "a key hides them"},
        {2.25, true, false, "the first touch, on no pedal, brings them back"},
        {3.25, true, true, "a finger holds the accelerator: it lights"},
        {4.25, false, false, "the boost key hides them again, and lets go of the held pedal"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Samples are matched within a millionth of a second, not by equality; the pointer stays
        // null when none fits, and the assertion stops the test before it is read.
        const Json* at = nullptr;
        for (const Json& t : j["trace"])
            if (std::abs(t["time"].get<double>() - r.time) < 1e-6) at = &t["values"];
        ASSERT_TRUE(at);
        EXPECT_EQ((*at)[gas], r.shown);
        EXPECT_EQ((*at)[boost], r.shown);
        EXPECT_EQ((*at)[held], r.lit);
        EXPECT_EQ((*at)[accel], r.lit ? 1.0 : 0.0);
        EXPECT_EQ((*at)[repair], true) << "the mouse reaches \"Repair\": it stays";
    }
}

} // namespace
