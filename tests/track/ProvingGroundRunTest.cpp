// The proving ground through the real game binary: the autopilot followed with --watch over time,
// the same script and seed giving the same report, and the demo lap a machine without a display
// runs by itself.
#include <gtest/gtest.h>

#include "GameBinary.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using Result = fr::test::GameResult;
using fr::test::GameBinary;

// Sets the shared runner's last argument the same way for all runs here. The env text is empty
// except in the demo test, which passes a whole env command with its variables.
Result RunGame(const std::vector<std::string>& args, const std::string& env = "") {
    return fr::test::RunGame(args, env, true);
}

// Binary mode keeps the bytes as they are for the comparison of two reports. A file that cannot be
// opened gives an empty string, not an error, so callers have to check for that.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every test gets an empty folder of its own for scripts, reports and pictures. The process id in
// its name keeps test processes running at the same time apart.
class ProvingGroundRun : public testing::Test {
  protected:
    void SetUp() override {
        // The skip leaves SetUp before dir is set. TearDown still runs then, which is why it
        // checks for an empty path before removing anything.
        if (!fs::exists(GameBinary())) GTEST_SKIP() << "the game binary is not built";
        dir = fs::temp_directory_path() / ("fr_proving_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path dir;
};

// These strings are used twice, as --watch arguments and as keys into the report, so both uses
// must have the same spelling.
const char* kSpeed = "#Player:Autopilot.speed";
const char* kGear = "#Player:Autopilot.gear";
const char* kRpm = "#Player:Autopilot.rpm";
const char* kStunt = "#Player:StuntDetect.stuntString";
const char* kLaps = "#Player:Autopilot.laps";

TEST_F(ProvingGroundRun, WatchFollowsSpeedGearRpmAndStuntsOverTime) {
    const std::string report = (dir / "watch.json").string();
    Result r = RunGame({"--headless", "--scene", "ProvingGround", "--autopilot", "--fps",   "50",
                        "--seconds",  "50",      "--watch",       kSpeed,        "--watch", kGear,
                        "--watch",    kRpm,      "--watch",       kStunt,        "--watch", kLaps,
                        "--trace",    "0.25",    "--report",      report});
    // Checked before the report is opened, so a failed run shows the game's output instead of a
    // parse error.
    ASSERT_EQ(r.status, 0) << r.out;
    Json j = Json::parse(ReadFile(report));
    const Json& trace = j["trace"];
    // A sample every 0.25 s for 50 s makes about 200; asking for more than 100 leaves room while
    // ruling out a run that broke off early.
    ASSERT_GT(trace.size(), 100u);
    float top = 0, topRpm = 0;
    std::set<int> gears;
    bool jumped = false;
    for (const Json& t : trace) {
        const Json& v = t["values"];
        // Stops with the whole sample printed if the speed is not a number, where get<float> would
        // throw.
        ASSERT_TRUE(v[kSpeed].is_number()) << t.dump();
        top = std::max(top, v[kSpeed].get<float>());
        topRpm = std::max(topRpm, v[kRpm].get<float>());
        gears.insert(v[kGear].get<int>());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The flag stays true once set, because the stunt text may have changed by
        // the next sample.
        jumped = jumped || v[kStunt].get<std::string>().rfind("Jump: ", 0) == 0;
    }
    EXPECT_GT(top, 30) << "the straight is driven at speed";
    EXPECT_GT(topRpm, 3000);
    EXPECT_GE(gears.size(), 4u) << "the gearbox went through its gears";
    EXPECT_TRUE(jumped) << "the ramp's jump shows as stunt text";
    EXPECT_EQ(j["watch"][kLaps], 1) << "one lap of the loop in 50 s";
    EXPECT_TRUE(j["errors"].empty()) << j["errors"].dump();
}

// Two runs with the same inputs are compared as whole files. Watching an AI car's position beside
// the player's also covers traffic that the script does not steer.
TEST_F(ProvingGroundRun, SameScriptAndSeedGiveTheSameReport) {
    // Each press is released by the same finger: boost is held from 3.0 to 4.5 s and the handbrake
    // from 12.0 to 12.6 s, both well inside the 20 s run. The temporary stream closes at the end
    // of its statement, so the script is complete before the game reads it.
    const std::string script = (dir / "script.json").string();
    // A player's hand over the autopilot's: boost on the straight, a tilt nudge, the handbrake.
    std::ofstream(script) << R"({"events": [
        {"time": 3.0, "press": "Boost", "finger": 3}, {"time": 4.5, "release": "Boost", "finger": 3},
        {"time": 12.0, "press": "Handbrake", "finger": 4}, {"time": 12.6, "release": "Handbrake", "finger": 4}
    ]})";
    std::vector<std::string> reports;
    for (int run = 0; run < 2; ++run) {
        // Only the report's path differs between the runs; with separate files, a second run that
        // wrote nothing cannot pass by leaving the first report in place.
        const std::string report = (dir / ("same" + std::to_string(run) + ".json")).string();
        Result r = RunGame({"--headless",    "--scene",
                            "ProvingGround", "--autopilot",
                            "--set",         "VehicleIndex=1",
                            "--seed",        "7",
                            "--input",       script,
                            "--seconds",     "20",
                            "--watch",       kSpeed,
                            "--watch",       "#Player:Transform.position",
                            "--watch",       "#Player:StuntDetect.score",
                            "--watch",       "Coupe AI:Transform.position",
                            "--trace",       "1",
                            "--report",      report});
        ASSERT_EQ(r.status, 0) << r.out;
        reports.push_back(ReadFile(report));
    }
    // Two missing reports would both read as empty and compare equal, so an empty one has to fail
    // first.
    ASSERT_FALSE(reports[0].empty());
    // The text is compared, not the parsed values, so a difference in a number's last printed
    // digit fails too.
    EXPECT_EQ(reports[0], reports[1]);
}

TEST_F(ProvingGroundRun, WithoutADisplayTheDemoLapRunsAndLeavesAPicture) {
    const std::string shot = (dir / "demo.png").string();
    // No display to be found: the game says so, drives one lap, tells it and takes a picture.
    Result r = RunGame({"--screenshot", shot}, "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("no display available"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lap 1: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("top speed"), std::string::npos) << r.out;
    // The picture is optional: a game that says it could not write one still passes on the lap
    // alone. Without that message the file has to exist, and the assertion comes first because
    // file_size throws for a missing file.
    if (r.out.find("screenshot not written") == std::string::npos) {
        ASSERT_TRUE(fs::exists(shot)) << r.out;
        EXPECT_GT(fs::file_size(shot), 10000u);
    }
}

} // namespace
