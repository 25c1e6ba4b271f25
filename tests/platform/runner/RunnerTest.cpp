#include <gtest/gtest.h>

#include "GameBinary.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "platform/runner/InputScript.h"
#include "platform/runner/Options.h"

using namespace fr;
using Result = test::GameResult;
namespace fs = std::filesystem;

namespace {

Result RunGame(const std::vector<std::string>& args) { return test::RunGame(args); }

class RunnerBinary : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("fr_runner_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        scene = (dir / "tiny.json").string();
        std::ofstream(scene) << R"({"format": 1, "objects": [{"name": "Box", "position": [0, 1, 0]}]})";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string scene;
};

TEST_F(RunnerBinary, TwoSecondsHeadlessIsAHundredStepsAndRepeatable) {
    std::vector<std::string> args = {"--headless",
                                     "--scene-file",
                                     scene,
                                     "--seconds",
                                     "2",
                                     "--watch",
                                     "@steps",
                                     "--watch",
                                     "Box:Transform.position.y",
                                     "--report",
                                     "-"};
    Result a = RunGame(args);
    ASSERT_EQ(a.status, 0) << a.out;
    auto j = nlohmann::json::parse(a.out);
    EXPECT_EQ(j["steps"], 100);
    EXPECT_EQ(j["frames"], 120);
    EXPECT_EQ(j["watch"]["@steps"], 100);
    EXPECT_EQ(j["watch"]["Box:Transform.position.y"], 1.0);
    EXPECT_EQ(j["scene"], "tiny");
    for (const char* key : {"time", "trace", "store", "log", "errors"}) EXPECT_TRUE(j.contains(key)) << key;
    Result b = RunGame(args);
    EXPECT_EQ(a.out, b.out) << "the same run twice gives the same report";
}

TEST_F(RunnerBinary, StoreValuesAndTraceAndMissingThingsReadAsNull) {
    Result r = RunGame({"--headless",
                        "--scene-file",
                        scene,
                        "--frames",
                        "30",
                        "--set",
                        "TotalCash=500",
                        "--set-string",
                        "LEVEL_FAILED_REASON=Fuel Ended",
                        "--watch",
                        "store:TotalCash",
                        "--watch",
                        "Ghost:Transform.position",
                        "--watch",
                        "Box:Nothing.field",
                        "--watch",
                        "#Player:GameObject.active",
                        "--trace",
                        "0.25",
                        "--report",
                        "-"});
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["watch"]["store:TotalCash"], 500);
    EXPECT_EQ(j["store"]["LEVEL_FAILED_REASON"], "Fuel Ended");
    EXPECT_TRUE(j["watch"]["Ghost:Transform.position"].is_null());
    EXPECT_TRUE(j["watch"]["Box:Nothing.field"].is_null());
    EXPECT_TRUE(j["watch"]["#Player:GameObject.active"].is_null());
    EXPECT_EQ(j["trace"].size(), 3u) << "samples at 0, 0.25 and 0.5 s";
}

TEST_F(RunnerBinary, ExitStatuses) {
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* why;
    } rows[] = {
        {{"--help"}, 0, "help"},
        {{"--version"}, 0, "version"},
        {{"--bogus"}, 2, "unknown flag"},
        {{"--fps", "0"}, 2, "bad value"},
        {{"--fps"}, 2, "missing value"},
        {{"--set", "TotalCash=lots"}, 2, "non-integer --set"},
        {{"--headless", "--scene-file", "/nonexistent/scene.json", "--frames", "1"},
         1,
         "scene that cannot load"},
        {{"--headless", "--watch", "@nope"}, 2, "bad watch"},
    };
    for (auto& r : rows) EXPECT_EQ(RunGame(r.args).status, r.status) << r.why;
    EXPECT_NE(RunGame({"--help"}).out.find("--headless"), std::string::npos)
        << "help goes to standard output";
}

TEST(RunnerOptions, ParsesFlagsAndRefusesBadOnes) {
    struct Row {
        std::vector<const char*> argv;
        ParseResult result;
        const char* errorPiece;
    } rows[] = {
        {{"fuelrush", "--headless", "--fps", "30", "--seed", "7", "--scene", "ProvingGround"},
         ParseResult::Run,
         ""},
        {{"fuelrush", "--window", "800x600"}, ParseResult::Run, ""},
        {{"fuelrush", "--fps=30"}, ParseResult::Run, ""},
        {{"fuelrush", "--window", "800"}, ParseResult::UsageError, "WxH"},
        {{"fuelrush", "--scene", "../x"}, ParseResult::UsageError, "scene name"},
        {{"fuelrush", "--seconds", "nan"}, ParseResult::UsageError, "seconds"},
        {{"fuelrush", "--seconds", "1", "--frames", "2"}, ParseResult::UsageError, "cannot both"},
        {{"fuelrush", "--set", "=3"}, ParseResult::UsageError, "KEY=VALUE"},
        {{"fuelrush", "--set", "K=99999999999"}, ParseResult::UsageError, "32-bit"},
        {{"fuelrush", "--headless=yes"}, ParseResult::UsageError, "no value"},
        {{"fuelrush", "--ads", "ready"}, ParseResult::Run, ""},
        {{"fuelrush", "--ads", "Ready"}, ParseResult::UsageError, "ad mode"},
    };
    for (auto& r : rows) {
        RunOptions o;
        std::string err;
        EXPECT_EQ(ParseArgs(int(r.argv.size()), r.argv.data(), o, err), r.result) << r.argv[1];
        EXPECT_NE(err.find(r.errorPiece), std::string::npos) << err;
    }
    RunOptions o;
    std::string err;
    const char* argv[] = {"fuelrush", "--headless", "--fps", "30", "--set", "Level=2", "--watch", "@time"};
    ASSERT_EQ(ParseArgs(8, argv, o, err), ParseResult::Run);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.sets.at(0), (std::pair<std::string, int>{"Level", 2}));
    EXPECT_EQ(o.watch.at(0), "@time");
}

TEST(InputScripts, ErrorsNameTheEntryAndField) {
    struct Row {
        const char* text;
        const char* piece;
    } rows[] = {
        {R"({"events": [{"time": 1, "press": "A"}, {"press": "B"}]})", "event 1: \"time\""},
        {R"({"events": [{"time": -1, "press": "A"}]})", "event 0: \"time\" must be 0 or more"},
        {R"({"events": [{"time": 0, "keyDown": "hyperspace"}]})", "unknown key 'hyperspace'"},
        {R"({"events": [{"time": 0, "axis": "Horizontal"}]})", "\"value\" is missing"},
        {R"({"events": [{"time": 0, "tilt": [0, "x", 0]}]})", "\"tilt\""},
        {R"({"events": [{"time": 0, "press": "A", "click": "B"}]})", "exactly one"},
        {R"({"events": [{"time": 0, "press": "A", "colour": 1}]})", "unknown field \"colour\""},
        {R"({"events": [{"time": 0, "axis": "H", "value": 1e300}]})", "finite"},
        {R"({"events": [{"time": 0, "window": "explode"}]})", "\"window\" must be close, focus lost"},
        {R"({"nope": []})", "expected {\"events\""},
        {R"({"events": [}})", "line 1"},
        {"2E795", "number overflow"}, // found by fuzzing: an out-of-range number escaped as an exception
    };
    for (auto& r : rows) {
        InputScript s;
        std::string err;
        EXPECT_FALSE(s.Parse(r.text, "script.json", err)) << r.text;
        EXPECT_NE(err.find(r.piece), std::string::npos) << err;
        EXPECT_NE(err.find("script.json"), std::string::npos) << err;
    }
    InputScript ok;
    std::string err;
    ASSERT_TRUE(
        ok.Parse(R"({"events": [{"time": 2, "release": "Gas"}, {"time": 1, "press": "Gas", "finger": 1},
        {"time": 1.5, "tilt": [0.5, -0.8, 0]}, {"time": 1.6, "tilt": null}, {"time": 0, "axis": "H", "value": null},
        {"time": 3, "window": "focus lost"}]})",
                 "s", err))
        << err;
    EXPECT_EQ(ok.events().front().time, 0) << "sorted by time";
    EXPECT_EQ(ok.events()[1].finger, 1);
}

} // namespace
