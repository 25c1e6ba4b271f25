// The soak's spikes on the player's controls: seeded, handed back when they end, and three minutes
// of the autopilot on the proving ground under them come through clean.
#include <gtest/gtest.h>

#include "GameBinary.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "autopilot/SoakControlSpikes.h"
#include "platform/core/Engine.h"
#include "vehicle/MobileInput.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

/// The game binary headless on the proving ground under the autopilot with `args` added; its exit
/// status and its report (not an object when none was written).
struct SoakResult {
    int status = -1;
    nlohmann::json report;
};
SoakResult RunSoak(const std::string& name, std::vector<std::string> args) {
    const std::string report =
        (fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))).string();
    args.insert(args.begin(), {"--headless", "--scene", "ProvingGround", "--autopilot"});
    args.insert(args.end(), {"--report", report});
    SoakResult r;
    r.status = test::RunGame(args).status;
    r.report = nlohmann::json::parse(std::ifstream(report), nullptr, false);
    fs::remove(report);
    return r;
}

TEST(SoakControlSpikes, AreSeededAndHandThePedalsBack) {
    auto run = [](uint64_t seed) {
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        MobileInput* touch = e.CreateObject("Canvas")->AddComponent<MobileInput>();
        SoakControlSpikes::Register();
        SoakRun soak(e, seed, 60);
        auto& d = *static_cast<SoakControlSpikes*>(soak.spikes());
        d.spikesPerSecond = 2;
        d.maxSpike = 0.3f;
        std::vector<float> accel;
        for (int i = 0; i < 500; ++i) {
            e.Frame(soak.FrameTime(0.02));
            accel.push_back(touch->accel + 2 * touch->brake + 4 * touch->ebrake + 8 * float(touch->boost));
        }
        // A long quiet spell: every spike ends and the controls are back where the player left them.
        d.spikesPerSecond = 0;
        e.Frame(1);
        const bool handedBack = touch->accel == 0 && touch->brake == 0 && touch->ebrake == 0 && !touch->boost;
        return std::make_tuple(accel, d.pedalSpikes + d.steerSpikes + d.boostSpikes, soak.frameSpikes,
                               handedBack);
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b) << "the same seed gives the same spikes";
    EXPECT_NE(std::get<0>(a), std::get<0>(c));
    EXPECT_GT(std::get<1>(a), 10);
    EXPECT_GT(std::get<2>(a), 0) << "frame-time spikes too";
    EXPECT_TRUE(std::get<3>(a));
}

// Every kind a spike can take comes up: each pedal spike (the handbrake too) and each frame time
// (the near-zero frame too).
TEST(SoakControlSpikes, EveryKindOfSpikeComesUp) {
    Engine e;
    e.time.fixedDeltaTime = 0.02f;
    e.CreateObject("Canvas")->AddComponent<MobileInput>();
    SoakControlSpikes::Register();
    SoakRun soak(e, 3, 60);
    auto& d = *static_cast<SoakControlSpikes*>(soak.spikes());
    d.spikesPerSecond = 5;
    d.maxSpike = 0.1f;
    soak.frameSpikeChance = 0.2f;
    for (int i = 0; i < 3000; ++i) e.Frame(soak.FrameTime(0.02));
    const char* pedalNames[] = {"full throttle", "full brake", "burnout", "lift off", "handbrake"};
    for (int k = 0; k < SoakControlSpikes::kPedalKinds; ++k)
        EXPECT_GT(d.pedalKinds[size_t(k)], 0) << pedalNames[k];
    for (size_t k = 0; k < SoakRun::kHitches.size(); ++k)
        EXPECT_GT(soak.hitchKinds[k], 0) << "a frame of " << SoakRun::kHitches[k] << " s";
}

TEST(SoakBinary, AutopilotOnTheProvingGroundForThreeMinutesWithSpikes) {
    // The short run of every test pass; scripts/soak.sh runs the hour.
    ASSERT_TRUE(fs::exists(std::string(FR_ASSETS_DIR) + "/scenes/ProvingGround.json"))
        << "the proving ground scene is checked in";
    auto [status, r] = RunSoak("fr_soak", {"--soak", "--seconds", "180"});
    ASSERT_TRUE(r.is_object()) << "no report";
    const auto& s = r["soak"];
    EXPECT_EQ(status, 0) << s.dump(2);
    EXPECT_TRUE(s["ok"].get<bool>()) << s["failures"].dump();
    EXPECT_EQ(s["faults"], 0) << s["firstFault"];
    EXPECT_GE(r["time"].get<double>(), 180.0);
    EXPECT_GT(s["steps"].get<int64_t>(), 9000) << "every step of three minutes was checked";
    EXPECT_GT(s["bodyChecks"].get<int64_t>(), s["steps"].get<int64_t>()) << "with the vehicles in it";
    for (const char* k : {"pedal", "steering", "boost", "frame"})
        EXPECT_GT(s["spikes"][k].get<int>(), 5) << k;
    EXPECT_EQ(s["end"]["objects"], s["start"]["objects"]);
    // Parts knocked off in crashes (bumpers, mirrors) lie on the track as bodies of their own until
    // a repair; the soak's own verdict above allows a few.
    EXPECT_LE(s["end"]["bodies"].get<int64_t>(), s["start"]["bodies"].get<int64_t>() + 8);
}

TEST(SoakBinary, TheProvingGroundRestartedEveryMinuteHoldsWhatItHeldAfterTheFirstRestart) {
    // Each restart once left another world-settings object behind.
    auto [status, r] = RunSoak("fr_soak_restarts", {"--soak-restarts", "60", "--seconds", "190"});
    ASSERT_TRUE(r.is_object()) << "no report";
    const auto& s = r["soak"];
    EXPECT_EQ(status, 0) << s.dump(2);
    EXPECT_TRUE(s["ok"].get<bool>()) << s["failures"].dump();
    // The soak's stalls move the clock on too: a minute comes round sooner than 3,600 frames.
    ASSERT_GE(s["restarts"].size(), 3u) << "at least at one, two and three minutes";
    for (const auto& after : s["restarts"])
        for (const char* k : {"objects", "bodies", "colliders", "joints"})
            EXPECT_EQ(after[k], s["restarts"][0][k]) << k << " after a restart: " << s["restarts"].dump();
    EXPECT_GT(s["spikes"]["steering"].get<int>(), 5) << "the autopilot drove every restarted scene";
}

} // namespace
