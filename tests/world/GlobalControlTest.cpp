/*
 * Runs GlobalControl and TimeMaster inside a real Engine and checks the values they publish, the
 * physics step, the mixer pitch and the restart button. Component fields are set between
 * AddComponent and the first Frame, because that frame is when they are read. The published values
 * are static and outlive each Engine, as do gravity and the master mixer, so tests overwrite or
 * restore them. The restart tests load a small Track scene from a temporary asset folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

// Up is the unit vector opposite to gravity, so a pull of 9.81 along +x gives (-1, 0, 0). With
// zero gravity there is no direction to reverse, and +y is expected.
TEST(GlobalControl, WorldUpIsAgainstGravity) {
    struct Row {
        Vec3 gravity, up;
    } rows[] = {
        {{0, -9.81f, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, 1, 0}},
        {{9.81f, 0, 0}, {-1, 0, 0}},
    };
    // Gravity is shared by the whole process, so it is put back after the loop for later tests.
    Vec3 saved = Physics::gravity();
    for (auto& r : rows) {
        Engine e;
        Physics::SetGravity(r.gravity);
        e.CreateObject("Global")->AddComponent<GlobalControl>();
        // Clears the value left by the previous row, so a match must come from this frame.
        GlobalControl::worldUpDir = Vec3::zero();
        e.Frame(0.02);
        EXPECT_EQ(GlobalControl::worldUpDir, r.up) << r.gravity;
    }
    Physics::SetGravity(saved);
}

TEST(GlobalControl, PublishesSettingsWhenItStarts) {
    Engine e;
    auto* g = e.CreateObject("Global")->AddComponent<GlobalControl>();
    g->tireMarkLength = 1;
    g->tireMarkGap = 0.1f;
    g->wheelCastMask.value = 0x5;
    e.time.fixedDeltaTime = 0.01f;
    e.Frame(0.02);
    EXPECT_EQ(GlobalControl::tireMarkLengthStatic, 2) << "a strip needs at least two segments";
    EXPECT_EQ(GlobalControl::tireMarkGapStatic, 0.1f);
    EXPECT_EQ(GlobalControl::wheelCastMaskStatic.value, 0x5u);
    EXPECT_EQ(GlobalControl::ignoreWheelCastLayer, Physics::NameToLayer("Ignore Wheel Cast"));
    // The equality above would also hold if both sides were the same negative number, so the layer
    // must also have a valid index.
    EXPECT_GE(GlobalControl::ignoreWheelCastLayer, 0);
    EXPECT_EQ(g->initialFixedTime, 0.01f);
}

TEST(TimeMaster, StepFollowsTheTimeScaleAndPublishesTheFactor) {
    // The step is initialStep times timeScale, and the factor is 0.01 divided by initialStep: 0.01
    // / 0.02 = 0.5, inverse 2. The second row halves the step but keeps the factor, which shows
    // that it follows the initial step and not the current one.
    struct Row {
        float initialStep, timeScale, step, factor, inverseFactor;
    } rows[] = {
        {0.02f, 1, 0.02f, 0.5f, 2},
        {0.02f, 0.5f, 0.01f, 0.5f, 2},
        {0.01f, 1, 0.01f, 1, 1},
    };
    for (auto& r : rows) {
        Engine e;
        e.time.fixedDeltaTime = r.initialStep;
        e.CreateObject("Time")->AddComponent<TimeMaster>();
        e.time.timeScale = r.timeScale;
        // Repeated frames show that the scale is applied to the initial step each time; scaling
        // the current step would keep halving it in the second row.
        for (int i = 0; i < 10; ++i) e.Frame(0.02);
        EXPECT_FLOAT_EQ(e.time.fixedDeltaTime, r.step);
        EXPECT_FLOAT_EQ(TimeMaster::fixedTimeFactor, r.factor);
        EXPECT_FLOAT_EQ(TimeMaster::inverseFixedTimeFactor, r.inverseFactor);
    }
}

TEST(TimeMaster, MixerPitchFollowsTheTimeScale) {
    Engine e;
    GameObject* o = e.CreateObject("Time");
    auto* t = o->AddComponent<TimeMaster>();
    t->masterMixer = AudioMixer::Master();
    e.time.timeScale = 0.25f;
    e.Frame(0.02);
    EXPECT_FLOAT_EQ(t->masterMixer->pitch(), 0.25f);
    // The master mixer is shared, so its pitch goes back to 1 for whatever runs next.
    AudioMixer::Master()->SetFloat("MasterPitch", 1);
    EXPECT_TRUE(o->transform().root().gameObject().activeSelf());
}

// Gives each test its own asset folder with the physics and input settings and a minimal Track
// scene. The environment variable is set before a test builds its Engine.
class QuickRestart : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("fr_restart_" + std::to_string(::getpid()));
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "settings");
        fs::copy_file(FR_ASSETS_DIR "/settings/physics.json", dir / "settings/physics.json",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(FR_ASSETS_DIR "/settings/input.json", dir / "settings/input.json",
                      fs::copy_options::overwrite_existing);
        // The temporary stream closes at the end of this statement, so the scene is complete on
        // disk before it is loaded.
        std::ofstream(dir / "scenes/Track.json")
            << R"({"format": 1, "objects": [{"name": "Global", "components": [{"type": "GlobalControl"}]}]})";
        setenv("FUELRUSH_ASSETS", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("FUELRUSH_ASSETS");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(QuickRestart, RestartButtonReloadsOnlyWhenSwitchedOn) {
    struct Row {
        bool quickRestart, reloads;
    } rows[] = {{true, true}, {false, false}};
    for (auto& r : rows) {
        Engine e;
        auto& input = e.GetSystem<InputSystem>();
        ASSERT_TRUE(e.LoadSceneNow("Track"));
        // A reload creates another object named Global, so finding the name proves nothing; the
        // handle turns false only if this particular object is gone.
        Handle<GameObject> before(e.Find("Global"));
        before->GetComponent<GlobalControl>()->quickRestart = r.quickRestart;
        // Lets the component start while the step still has its initial value, before the lines
        // below change it.
        e.Frame(0.02);
        e.time.timeScale = 0.5f;
        e.time.fixedDeltaTime = 0.01f;
        input.SetButtonOverride("Restart", true);
        e.Frame(0.02);
        input.ClearButtonOverride("Restart");
        e.Frame(0.02);
        EXPECT_EQ(!before, r.reloads) << "quickRestart " << r.quickRestart;
        EXPECT_TRUE(e.Find("Global"));
        // A restart also returns time scale and step to 1 and 0.02. With the switch off, the
        // altered 0.5 and 0.01 must survive.
        EXPECT_EQ(e.time.timeScale, r.reloads ? 1.0f : 0.5f);
        EXPECT_EQ(e.time.fixedDeltaTime, r.reloads ? 0.02f : 0.01f);
    }
}

} // namespace

namespace {

TEST_F(QuickRestart, RestartsLeaveExactlyOneWorldSettingsObject) {
    struct Row {
        // JSON for one component, spliced into the scene's component list below.
        const char* timeMaster;
        const char* why;
    } rows[] = {
        {R"({"type": "TimeMaster"})", "kept alive across loads, as by default"},
        {R"({"type": "TimeMaster", "destroyOnLoad": true})", "a scene that lets it go"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Replaces the scene written by SetUp. quickRestart is stored in the scene itself, so a
        // reloaded GlobalControl has it on again and the next restart works.
        std::ofstream(dir / "scenes/Track.json")
            << R"({"format": 1, "objects": [{"name": "World", "components": [{"type": "GlobalControl", )"
            << R"("quickRestart": true}, )" << r.timeMaster << R"(]}, {"name": "Road"}]})";
        Engine e;
        auto& input = e.GetSystem<InputSystem>();
        ASSERT_TRUE(e.LoadSceneNow("Track"));
        e.Frame(0.02);
        const size_t objects = e.objects().size();
        // Five rounds make a leak of even one object per restart show up in the final counts.
        for (int restart = 0; restart < 5; ++restart) {
            input.SetButtonOverride("Restart", true);
            e.Frame(0.02);
            input.ClearButtonOverride("Restart");
            e.Frame(0.02);
            e.Frame(0.02);
        }
        // A TimeMaster kept across the load meets the one the scene brings, and just one may
        // remain.
        EXPECT_EQ(e.FindObjectsOfType<TimeMaster>().size(), 1u);
        EXPECT_EQ(e.FindObjectsOfType<GlobalControl>().size(), 1u);
        EXPECT_EQ(e.objects().size(), objects) << "no growth";
    }
}

} // namespace
