// A whole visit through the menus by the game binary, headless, with the buttons clicked by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameBinary.h"

using namespace fr::test;
using Json = nlohmann::json;

namespace {

// The process id keeps test processes that run at the same time from sharing a file. Within one
// process the same name gives the same path, so each run removes its files before the next.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string();
}

/// Clicks in order, half a second apart (time for a scene to switch in between).
std::string ClickScript(const std::vector<std::string>& names) {
    Json events = Json::array();
    // The first click comes at 0.5 s and the tenth at 5 s, so the run time given to the game must
    // be longer than half a second for each click.
    double t = 0.5;
    for (const std::string& n : names) {
        events.push_back(Json{{"time", t}, {"click", n}});
        t += 0.5;
    }
    return Json{{"events", events}}.dump();
}

// The status stays -1 until the game has run, so it can't pass for a successful exit.
struct Visit {
    Json report;
    int status = -1;
};

// Writes the click script, runs the game headless with it and reads back the report. The ads
// argument picks how the ad service answers, and extra arguments go after the fixed ones.
Visit RunVisit(const std::vector<std::string>& clicks, const std::string& ads, double seconds,
               const std::vector<std::string>& extra = {}) {
    const std::string script = TempPath("fr_visit_script_") + ".json";
    const std::string report = TempPath("fr_visit_report_") + ".json";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before the game opens it.
    std::ofstream(script) << ClickScript(clicks);
    std::vector<std::string> args = {
        "--headless", "--ads", ads, "--input", script, "--seconds", std::to_string(seconds),
        "--report",   report};
    args.insert(args.end(), extra.begin(), extra.end());
    Visit v;
    v.status = RunGame(args).status;
    std::ifstream in(report);
    // Parsing without exceptions turns a missing or broken report into a discarded value, which
    // the caller can test with is_object.
    v.report = Json::parse(in, nullptr, false);
    std::filesystem::remove(script);
    std::filesystem::remove(report);
    return v;
}

/// The scenes the ad calls were made in, in order, each once per visit.
std::vector<std::string> ScenesSeen(const Json& report) {
    std::vector<std::string> scenes;
    for (const Json& l : report["log"]) {
        if (l["tag"] != "ads") continue;
        const std::string v = l["value"];
        // The scene name stands between the first space and the next colon after it.
        const size_t sp = v.find(' '), colon = v.find(':', sp);
        const std::string scene = v.substr(sp + 1, colon - sp - 1);
        // Only neighbouring repeats are dropped, so a scene that is entered again later would be
        // listed again.
        if (scenes.empty() || scenes.back() != scene) scenes.push_back(scene);
    }
    return scenes;
}

TEST(MenuVisit, FreshStoreBuysTheCoupeWithAVideoAndStartsLevelOne) {
    // The first Lock is answered with No, before the video has paid. After Gift and WatchVideo the
    // second is answered with Yes, which spends the 5000 and leaves 0. Ten clicks end at 5 s,
    // which leaves 2 s of the 7 for the race to be asked for.
    const Visit v = RunVisit(
        {"Play", "Next", "Lock", "No", "Gift", "WatchVideo", "Lock", "Yes", "Select", "1"}, "ready", 7);
    ASSERT_EQ(v.status, 0);
    ASSERT_TRUE(v.report.is_object());
    const Json& store = v.report["store"];
    // The default of -1 tells a missing key from a stored 0, so the cash must really have been
    // written.
    EXPECT_EQ(store.value("TotalCash", -1), 0) << "5000 from the video, 5000 for the coupe";
    EXPECT_EQ(store.value("vIndex1", 0), 1);
    EXPECT_EQ(store.value("VehicleIndex", -1), 1);
    EXPECT_EQ(store.value("Level", -1), 1);
    std::vector<std::string> scenes = ScenesSeen(v.report);
    if (!scenes.empty() && scenes.back() == "Scene1") scenes.pop_back(); // the race's own ad calls
    EXPECT_EQ(scenes, (std::vector<std::string>{"MainMenu", "VehicleSelection", "LevelSelection"}))
        << v.report["log"].dump(1);
    int videos = 0;
    for (const Json& l : v.report["log"])
        if (l["tag"] == "ads" &&
            std::string(l["value"]).find("video.show rewardedVideo: finished") != std::string::npos)
            ++videos;
    EXPECT_EQ(videos, 1);
    // The race is asked for by name: the run ends in it once it is built, or it was refused by name.
    const std::string scene = v.report["scene"];
    // Any one of three signs is enough: the final scene, an error or a log line that names Scene1.
    bool asked = scene == "Scene1";
    for (const Json& e : v.report["errors"]) asked |= std::string(e).find("Scene1") != std::string::npos;
    for (const Json& l : v.report["log"])
        asked |= std::string(l["value"]).find("Scene1") != std::string::npos;
    EXPECT_TRUE(asked) << v.report.dump(1);
}

TEST(MenuVisit, WithoutAnyFlagTheGameOpensTheMainMenu) {
    const std::string report = TempPath("fr_start_report_") + ".json";
    const GameResult r = RunGame({"--headless", "--frames", "3", "--report", report});
    ASSERT_EQ(r.status, 0);
    std::ifstream in(report);
    const Json j = Json::parse(in, nullptr, false);
    EXPECT_EQ(j.value("scene", ""), "MainMenu");
    std::filesystem::remove(report);
}

// Takes the same way to the coupe, but with a video that pays nothing, so Yes must not buy it.
TEST(MenuVisit, SkippedOrFailedVideosLeaveTheCoupeLocked) {
    for (const char* mode : {"skip", "fail", "never"}) {
        SCOPED_TRACE(mode);
        const Visit v = RunVisit({"Play", "Next", "Gift", "WatchVideo", "Lock", "Yes", "No"}, mode, 5);
        ASSERT_EQ(v.status, 0);
        const Json& store = v.report["store"];
        // Here the default is 0, because a key that was never written is as good as a stored 0
        // when nothing was earned or bought.
        EXPECT_EQ(store.value("TotalCash", 0), 0);
        EXPECT_EQ(store.value("vIndex1", 0), 0);
        // Select is never clicked, so the visit must end in the garage.
        EXPECT_EQ(v.report.value("scene", ""), "VehicleSelection");
    }
}

} // namespace
