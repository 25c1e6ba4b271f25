// The soak run: the step guard catches bad bodies, the spikes hand the controls back, growth fails
// the run, and a few minutes of the autopilot on the proving ground come through clean.
#include <gtest/gtest.h>

#include "GameBinary.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/soak/SoakRun.h"
#include "platform/soak/StepGuard.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

// Runs the engine inside the test process, with small scenes built in code, so the guard's
// counters and faults can be read directly.
class Soak : public testing::Test {
  protected:
    // The step equals the frame time that Run uses by default, so each frame makes one physics
    // step and counts of frames and steps can be compared.
    Soak() { engine.time.fixedDeltaTime = 0.02f; }
    /// A 40 m square floor at y = 0 and a 1 m box resting on it.
    void Floor() {
        GameObject* floor = engine.CreateObject("Floor");
        // The box is 1 m high and centred half a metre down, so its top lies at y = 0 and its
        // underside at -1.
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
    // Must stay declared before world, which is initialised from it; members are built in the
    // order of their declaration.
    Engine engine;
    PhysicsWorld& world = engine.GetSystem<PhysicsWorld>();
};

// The floor spans -20 to 20 sideways and -1 to 0 in height, and each side is widened by its
// margin. The crate at 3 m would raise the top if bodies were counted.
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
        // A plain function pointer, so the lambdas in the rows cannot capture anything.
        void (*spoil)(RigidBody&);
        const char* expect;
    };
    const Row rows[] = {
        {"velocity overflowing to infinity",
         [](RigidBody& b) {
             // Each value fits in a float, but their sum of 6e38 is above the largest one, about
             // 3.4e38, so the velocity becomes infinite only when the two are added.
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
             // At 4000 m/s the crate rises 80 m in a single step of 0.02 s, so it passes the top
             // of the box well within the 100 frames allowed.
             b.SetVelocity({0, 4000, 0});
         },
         "left the world"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        // A new engine for each row, because the guard keeps its first fault and would report the
        // old one again.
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
        // A few ordinary steps show that the guard is content with the resting crate, so the fault
        // found later comes from the spoiling.
        for (int i = 0; i < 10; ++i) e.Frame(0.02);
        EXPECT_TRUE(guard.ok()) << guard.firstFault();
        r.spoil(*body);
        for (int i = 0; i < 100 && guard.ok(); ++i) e.Frame(0.02);
        EXPECT_FALSE(guard.ok());
        EXPECT_NE(guard.firstFault().find("Crate"), std::string::npos) << guard.firstFault();
        EXPECT_NE(guard.firstFault().find(r.expect), std::string::npos) << guard.firstFault();
    }
}

// Three crates over 50 steps make 150 checks. The floor has no rigid body and is not counted.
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

// 3000 frames of 0.02 s last 60 s. With one object left behind every 50 frames, 60 pile up, most
// of them after the warm-up.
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
            // Growth does not stop a run early: AfterFrame goes on returning true and the verdict
            // comes from Finish.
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

// Leaves one object behind at every load, as each restart once left another world-settings object.
class LoadLeak : public Component {
  public:
    // Without DontDestroyOnLoad the next load would clear the object away with the old scene and
    // nothing would build up.
    void Awake() override { engine().DontDestroyOnLoad(engine().CreateObject("Left behind")); }
};

// The leaking scene holds two objects after its first load, its own and one left behind. Each
// restart adds one, giving 3, 4 and 5, hence "from 3 to 5" in the message. Comparing restarts with
// each other leaves out whatever only the first load creates.
TEST(SoakRestarts, ARestartEveryFewSecondsMustLeaveTheSceneAsTheFirstRestartDid) {
    struct Row {
        const char* reason;
        const char* components; ///< of the scene's one object
        bool ok;
    };
    const Row rows[] = {
        {"a scene that leaves nothing behind", "[]", true},
        {"a scene that leaves one object behind at every load", R"([{"type": "LoadLeak"}])", false},
    };
    const fs::path dir = fs::temp_directory_path() / ("fr_soak_restarts_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        const std::string scene = (dir / "Restarted.json").string();
        std::ofstream(scene) << R"({"format": 1, "objects": [{"name": "Thing", "components": )"
                             << r.components << "}]}";
        Engine e;
        e.time.fixedDeltaTime = 0.02f;
        ASSERT_TRUE(e.LoadSceneNow(scene));
        SoakRun soak(e, 1, 60);
        soak.restartEvery = 5;
        for (int i = 0; i < 1000; ++i) { // 20 s: restarts at 5, 10, 15 and 20 s
            e.Frame(0.02);
            ASSERT_TRUE(soak.AfterFrame()) << soak.Summary();
        }
        soak.Finish();
        EXPECT_EQ(soak.Report()["restarts"].size(), 3u) << "the one due at the last frame has not come in";
        EXPECT_EQ(soak.ok(), r.ok) << soak.Summary();
        if (!r.ok) {
            EXPECT_NE(
                soak.Summary().find("objects grew from 3 to 5 between the first and the last of 3 restarts"),
                std::string::npos)
                << soak.Summary();
        }
    }
    // A restart that cannot load fails the run at once.
    Engine e;
    const std::string gone = (dir / "Gone.json").string();
    std::ofstream(gone) << R"({"format": 1, "objects": []})";
    ASSERT_TRUE(e.LoadSceneNow(gone));
    // The file is deleted once the scene is loaded, so the first load succeeds and the restart due
    // after 1 s finds nothing to read.
    fs::remove(gone);
    SoakRun soak(e, 1, 60);
    soak.restartEvery = 1;
    bool going = true;
    // 100 frames are 2 s, enough for the restart at 1 s to come due and fail; the loop ends as
    // soon as AfterFrame says to stop.
    for (int i = 0; i < 100 && going; ++i) {
        e.Frame(0.02);
        going = soak.AfterFrame();
    }
    EXPECT_FALSE(going);
    soak.Finish();
    EXPECT_NE(soak.Summary().find("a restart did not load"), std::string::npos) << soak.Summary();
    fs::remove_all(dir);
}

TEST(SoakBinary, BadStepFailsTheRunAndSaysWhere) {
    // A body with nothing under it falls out of the world within seconds.
    const fs::path dir = fs::temp_directory_path() / ("fr_soak_fall_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string scene = (dir / "fall.json").string();
    // The ledge reaches only 2 m from the centre and the faller starts 10 m out, so it misses the
    // ledge. The ledge is still needed as the static geometry that the world box is fitted to.
    std::ofstream(scene) << R"({"format": 1, "objects": [
        {"name": "Ledge", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"name": "Faller", "position": [10, 5, 0],
         "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]}]})";
    const std::string report = (dir / "report.json").string();
    const int status =
        test::RunGame({"--headless", "--scene-file", scene, "--soak", "--seconds", "60", "--report", report})
            .status;
    // Parsing without exceptions turns an absent or broken report into a value that is not an
    // object, so the folder is still removed before the assertion fails.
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

// Registers the component under its name, which is how the scene text in the restart test can ask
// for it. It has no fields to describe, so t goes unused.
FR_COMPONENT(LoadLeak, t) { (void)t; }
