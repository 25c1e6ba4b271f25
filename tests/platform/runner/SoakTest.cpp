// The soak run: the step guard catches bad bodies, the spikes hand the controls back, growth fails
// the run, and a few minutes of the autopilot on the proving ground come through clean.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/soak/SoakRun.h"
#include "platform/soak/StepGuard.h"
#include "vehicle/MobileInput.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

class Soak : public testing::Test {
  protected:
    Soak() { engine.time.fixedDeltaTime = 0.02f; }
    /// A 40 m square floor at y = 0 and a 1 m box resting on it.
    void Floor() {
        GameObject* floor = engine.CreateObject("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->size = {40, 1, 40};
    }
    RigidBody* Crate(Vec3 at) {
        GameObject* g = engine.CreateObject("Crate");
        g->transform().SetPosition(at);
        g->AddComponent<BoxCollider>();
        return g->AddComponent<RigidBody>();
    }
    void Run(int frames, double dt = 0.02) {
        for (int i = 0; i < frames; ++i) engine.Frame(dt);
    }
    Engine engine;
    PhysicsWorld& world = engine.GetSystem<PhysicsWorld>();
};

TEST_F(Soak, WorldBoxIsTheStaticGeometryWithMargins) {
    Floor();
    Crate({0, 3, 0}); // bodies are what is checked, not what the world is made of
    StepGuard& guard = engine.GetSystem<StepGuard>();
    const WorldBox box = guard.FitWorld();
    EXPECT_FLOAT_EQ(box.min.x, -20 - guard.sideMargin);
    EXPECT_FLOAT_EQ(box.max.z, 20 + guard.sideMargin);
    EXPECT_FLOAT_EQ(box.min.y, -1 - guard.sideMargin);
    EXPECT_FLOAT_EQ(box.max.y, 0 + guard.topMargin);

    Engine bare;
    const WorldBox none = bare.GetSystem<StepGuard>().FitWorld();
    EXPECT_FLOAT_EQ(none.max.x, bare.GetSystem<StepGuard>().fallback) << "no static geometry: a wide box";
}

TEST_F(Soak, StepGuardNamesTheFirstBadBodyAndWhatWasWrong) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* reason;
        void (*spoil)(RigidBody&);
        const char* expect;
    };
    const Row rows[] = {
        {"velocity overflowing to infinity",
         [](RigidBody& b) {
             b.SetVelocity({3e38f, 0, 0});
             b.AddForce({3e38f, 0, 0}, ForceMode::VelocityChange);
         },
         "not finite"},
        {"moved to NaN by game code",
         [](RigidBody& b) {
             b.transform().SetPosition({kNaN, 0, 0});
         },
         "not finite"},
        {"fell off the edge of the world",
         [](RigidBody& b) {
             b.transform().SetPosition({100, 3, 0});
         },
         "left the world"},
        {"flung far above the world",
         [](RigidBody& b) {
             b.SetVelocity({0, 4000, 0});
         },
         "left the world"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        GameObject* floor = e.CreateObject("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->size = {40, 1, 40};
        GameObject* g = e.CreateObject("Crate");
        g->transform().SetPosition({0, 0.5f, 0});
        g->AddComponent<BoxCollider>();
        RigidBody* body = g->AddComponent<RigidBody>();
        StepGuard& guard = e.GetSystem<StepGuard>();
        for (int i = 0; i < 10; ++i) e.Frame(0.02);
        EXPECT_TRUE(guard.ok()) << guard.firstFault();
        r.spoil(*body);
        for (int i = 0; i < 100 && guard.ok(); ++i) e.Frame(0.02);
        EXPECT_FALSE(guard.ok());
        EXPECT_NE(guard.firstFault().find("Crate"), std::string::npos) << guard.firstFault();
        EXPECT_NE(guard.firstFault().find(r.expect), std::string::npos) << guard.firstFault();
    }
}

TEST_F(Soak, HealthyRunChecksEveryBodyEveryStep) {
    Floor();
    for (int i = 0; i < 3; ++i) Crate({float(i) * 2, 2, 0});
    StepGuard& guard = engine.GetSystem<StepGuard>();
    Run(50);
    EXPECT_TRUE(guard.ok()) << guard.firstFault();
    EXPECT_EQ(guard.steps, 50);
    EXPECT_EQ(guard.bodySteps, 150);
    EXPECT_EQ(guard.bodies, 3);
}

TEST_F(Soak, SpikesAreSeededAndHandThePedalsBack) {
    auto run = [](uint64_t seed) {
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        MobileInput* touch = e.CreateObject("Canvas")->AddComponent<MobileInput>();
        SoakDriver& d = e.GetSystem<SoakDriver>();
        d.Seed(seed);
        d.spikesPerSecond = 2;
        d.maxSpike = 0.3f;
        std::vector<float> accel;
        for (int i = 0; i < 500; ++i) {
            e.Frame(d.FrameTime(0.02));
            accel.push_back(touch->accel + 2 * touch->brake + 4 * touch->ebrake + 8 * float(touch->boost));
        }
        // A long quiet spell: every spike ends and the controls are back where the player left them.
        d.spikesPerSecond = 0;
        e.Frame(1);
        const bool handedBack = touch->accel == 0 && touch->brake == 0 && touch->ebrake == 0 && !touch->boost;
        return std::make_tuple(accel, d.pedalSpikes + d.steerSpikes + d.boostSpikes, d.frameSpikes,
                               handedBack);
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b) << "the same seed gives the same spikes";
    EXPECT_NE(std::get<0>(a), std::get<0>(c));
    EXPECT_GT(std::get<1>(a), 10);
    EXPECT_GT(std::get<2>(a), 0) << "frame-time spikes too";
    EXPECT_TRUE(std::get<3>(a));
}

TEST_F(Soak, GrowthAfterTheWarmUpFailsTheRun) {
    struct Row {
        const char* reason;
        int leakEvery; ///< frames between leaked objects; 0 = none
        bool ok;
    };
    const Row rows[] = {{"steady scene", 0, true}, {"an object left behind every second", 50, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        SoakRun soak(e, 1, 60); // warm-up: 6 s
        for (int i = 0; i < 3000; ++i) {
            e.Frame(0.02);
            if (r.leakEvery && i % r.leakEvery == 0) e.CreateObject("Leak");
            ASSERT_TRUE(soak.AfterFrame());
        }
        soak.Finish();
        EXPECT_EQ(soak.ok(), r.ok) << soak.Summary();
        if (!r.ok) {
            EXPECT_NE(soak.Summary().find("objects grew"), std::string::npos) << soak.Summary();
        }
        EXPECT_TRUE(soak.Report()["start"]["objects"].is_number());
    }
}

/// Runs the game binary; the report goes to `report`, stderr is kept for messages.
int RunGame(const std::string& args, const std::string& report) {
    const std::string cmd =
        std::string("'") + FR_TEST_BIN_DIR + "/fuelrush' " + args + " --report '" + report + "' 2>/dev/null";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(SoakBinary, AutopilotOnTheProvingGroundForThreeMinutesWithSpikes) {
    // The short run of every test pass; scripts/soak.sh runs the hour.
    ASSERT_TRUE(fs::exists(std::string(FR_ASSETS_DIR) + "/scenes/ProvingGround.json"))
        << "the proving ground scene is checked in";
    const std::string report =
        (fs::temp_directory_path() / ("fr_soak_" + std::to_string(::getpid()))).string();
    const int status = RunGame("--headless --scene ProvingGround --autopilot --soak --seconds 180", report);
    nlohmann::json r = nlohmann::json::parse(std::ifstream(report), nullptr, false);
    fs::remove(report);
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

TEST(SoakBinary, BadStepFailsTheRunAndSaysWhere) {
    // A body with nothing under it falls out of the world within seconds.
    const fs::path dir = fs::temp_directory_path() / ("fr_soak_fall_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string scene = (dir / "fall.json").string();
    std::ofstream(scene) << R"({"format": 1, "objects": [
        {"name": "Ledge", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"name": "Faller", "position": [10, 5, 0],
         "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]}]})";
    const std::string report = (dir / "report.json").string();
    const int status = RunGame("--headless --scene-file '" + scene + "' --soak --seconds 60", report);
    nlohmann::json r = nlohmann::json::parse(std::ifstream(report), nullptr, false);
    fs::remove_all(dir);
    ASSERT_TRUE(r.is_object()) << "no report";
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(r["soak"]["ok"].get<bool>());
    const std::string fault = r["soak"]["firstFault"].get<std::string>();
    EXPECT_NE(fault.find("Faller: left the world"), std::string::npos) << fault;
    EXPECT_LT(r["time"].get<double>(), 20.0) << "the run stops at the bad step";
    ASSERT_FALSE(r["errors"].empty());
    EXPECT_NE(r["errors"].back().get<std::string>().find("soak: bad physics step"), std::string::npos);
}

} // namespace
