/*
 * Checks the input system end to end: raw key, stick, mouse and accelerometer state goes in
 * through setters, one engine frame turns it into values, and the getters are read back. The
 * fixture gives its tests a fresh engine with a small JSON axis set, while the tests of settings
 * and smoothing build engines of their own. Setters take effect at the next frame, so a test sets
 * state, runs a frame and then reads. Expected values follow from the 0.1 s frame and the numbers
 * in the JSON. Refused input is checked twice over: the earlier state stays and the log holds a
 * line for it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"

using namespace fr;

namespace {

// Long enough that smoothing shows in a few frames: at sensitivity 3 a held key moves its axis by
// 0.3 a frame and reaches the limit of 1 in the fourth.
constexpr float kDt = 0.1f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The tag must match exactly, the part may stand anywhere in the line. It searches the whole log,
// so clear the log first or a line from an earlier step can satisfy the check.
bool Logged(std::string_view tag, std::string_view part) {
    for (const LogLine& l : log::Lines())
        if (l.tag == tag && l.value.find(part) != std::string::npos) return true;
    return false;
}

// One engine with its input system and a small, known set of axes.
class InputTest : public testing::Test {
  protected:
    void SetUp() override {
        log::Clear();
        // "Steer" and "Fire" each appear twice: entries of one name act together, which lets keys,
        // mouse and controller drive the same axis or button. "Drift" has the numbers of "Steer"
        // but no snap.
        Load(R"({"axes": [
            {"name": "Steer", "negative": "left", "positive": "right", "gravity": 3, "sensitivity": 3, "snap": true},
            {"name": "Drift", "negative": "a", "positive": "d", "gravity": 3, "sensitivity": 3},
            {"name": "Steer", "type": "controller", "axis": "leftx", "dead": 0.2},
            {"name": "Climb", "type": "controller", "axis": "lefty", "dead": 0.2, "invert": true},
            {"name": "Fire", "positive": "left ctrl", "altPositive": "mouse 0"},
            {"name": "Fire", "positive": "controller a"},
            {"name": "Mouse X", "type": "mouse", "axis": "x", "sensitivity": 0.1}
        ], "accelerometer": {"left": "j", "right": "l", "maxTilt": 0.5, "speed": 2}})");
    }
    // A failed ASSERT leaves only this helper, not its caller. Called from SetUp, it still counts
    // as a fatal failure, and googletest then skips the test body.
    void Load(const char* text) { ASSERT_TRUE(in.LoadSettings(nlohmann::json::parse(text), "test")); }
    void Frame() { engine.Frame(kDt); }

    Engine engine;
    // Bound from the engine while the fixture is constructed, so it has to stay declared after it:
    // members initialise in declaration order.
    InputSystem& in = engine.GetSystem<InputSystem>();
};

TEST(InputSettings, ShippedFileLoadsWithTheNamesTheGameUses) {
    log::Clear();
    Engine e;
    InputSystem& in = e.GetSystem<InputSystem>();
    EXPECT_TRUE(in.LoadSettingsFile(AssetPath("settings/input.json")));
    for (const char* name :
         {"Horizontal", "Vertical", "Fire1", "Jump", "Restart", "Handbrake", "Boost", "Pitch", "Yaw", "Roll",
          "Shift Up", "Shift Down", "Change Preset", "Look X", "Look Y", "Mouse X"})
        EXPECT_TRUE(in.HasAxis(name)) << name;
    // Having the name is not enough; pressing R shows that the shipped binding reaches the button
    // through a real frame.
    in.SetKey(Key::R, true);
    e.Frame(kDt);
    EXPECT_TRUE(in.GetButtonDown("Restart"));
    for (const LogLine& l : log::Lines())
        EXPECT_FALSE(l.level == LogLevel::Error && l.tag == "input") << "refused: " << l.value;
}

// Arcade smoothing of a key axis, 0.1 s frames, sensitivity 3 and gravity 3 (0.3 per frame).
TEST_F(InputTest, KeyAxisSmoothing) {
    // What is held during a frame, not an event: a key stays down for as long as its rows repeat
    // it.
    enum Press { None, Right, Left, Both };
    struct Row {
        const char* why;
        const char* axis; // "Steer" snaps on reversal, "Drift" does not
        std::vector<Press> frames;
        std::vector<float> expected;
    };
    // The two reversals differ in one step. From 0.6, snap drops to 0 first and then moves to -0.3
    // in the same frame; without it the axis only steps back by 0.3, giving 0.3, 0 and then -0.3.
    const Row rows[] = {
        {"pressing ramps at sensitivity and stops at 1",
         "Steer",
         {Right, Right, Right, Right, Right},
         {0.3f, 0.6f, 0.9f, 1.0f, 1.0f}},
        {"releasing returns to centre at gravity",
         "Steer",
         {Right, Right, None, None, None},
         {0.3f, 0.6f, 0.3f, 0.0f, 0.0f}},
        {"reversing with snap starts from the centre",
         "Steer",
         {Right, Right, Left, Left},
         {0.3f, 0.6f, -0.3f, -0.6f}},
        {"reversing without snap passes through the centre",
         "Drift",
         {Right, Right, Left, Left, Left},
         {0.3f, 0.6f, 0.3f, 0.0f, -0.3f}},
        {"both keys cancel and the axis recentres", "Steer", {Right, Right, Both}, {0.3f, 0.6f, 0.3f}},
        {"the negative key mirrors the positive one", "Drift", {Left, Left, None}, {-0.3f, -0.6f, -0.3f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A new engine for each row, since the smoothed value carries over from frame to frame and
        // would otherwise start the next row off centre.
        Engine e;
        InputSystem& input = e.GetSystem<InputSystem>();
        // Here both axes listen to the same arrow keys, unlike in the fixture, so a row chooses
        // snap or no snap by the axis name alone.
        ASSERT_TRUE(input.LoadSettings(nlohmann::json::parse(R"({"axes": [
            {"name": "Steer", "negative": "left", "positive": "right", "gravity": 3, "sensitivity": 3, "snap": true},
            {"name": "Drift", "negative": "left", "positive": "right", "gravity": 3, "sensitivity": 3}]})"),
                                       "test"));
        for (size_t i = 0; i < row.frames.size(); ++i) {
            Press p = row.frames[i];
            // Both keys are written in every frame, so None and a change of side also release what
            // the frame before had pressed.
            input.SetKey(Key::RightArrow, p == Right || p == Both);
            input.SetKey(Key::LeftArrow, p == Left || p == Both);
            e.Frame(kDt);
            EXPECT_NEAR(input.GetAxis(row.axis), row.expected[i], 1e-5f) << "frame " << i;
            // The raw value skips smoothing: it jumps to 1 or -1 in the first frame and is 0 when
            // both keys are held, even while the smoothed axis is still on its way back.
            float raw = p == Right ? 1.0f : (p == Left ? -1.0f : 0.0f);
            EXPECT_EQ(input.GetAxisRaw(row.axis), raw) << "frame " << i;
        }
    }
}

// With the time scale at 0, smoothing by scaled time would leave the axis at 0; the 0.3 can only
// come from the unscaled 0.1 s frame.
TEST_F(InputTest, SmoothingUsesRealTimeNotGameTime) {
    engine.time.timeScale = 0; // a paused race still answers the keys at the same speed
    in.SetKey(Key::RightArrow, true);
    Frame();
    EXPECT_NEAR(in.GetAxis("Steer"), 0.3f, 1e-5f);
}

TEST_F(InputTest, ControllerStickDeadZoneAndInvert) {
    struct Row {
        const char* why;
        float stick;
        float steer;
    };
    // The travel left outside the dead zone is stretched to the full range: (0.6 - 0.2) / (1 -
    // 0.2) = 0.5. The value therefore grows from 0 at the edge instead of jumping to 0.2, and the
    // sign is kept.
    const Row rows[] = {
        {"inside the dead zone reads 0", 0.15f, 0.0f},
        {"at the edge of the dead zone reads 0", 0.2f, 0.0f},
        {"past the dead zone rescales from 0", 0.6f, 0.5f},
        {"full deflection reads 1", 1.0f, 1.0f},
        {"the other side is negative", -0.6f, -0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        in.SetControllerAxis(ControllerAxis::LeftX, row.stick);
        in.SetControllerAxis(ControllerAxis::LeftY, row.stick);
        Frame();
        EXPECT_NEAR(in.GetAxis("Steer"), row.steer, 1e-5f);
        EXPECT_NEAR(in.GetAxis("Climb"), -row.steer, 1e-5f) << "inverted";
    }
}

// Larger means further from 0, not greater in sign: -0.5 beats 0.3, and the two are not added to
// -0.2.
TEST_F(InputTest, KeysAndStickOfOneNameGiveTheLargerValue) {
    in.SetControllerAxis(ControllerAxis::LeftX, -0.6f); // -0.5 after the dead zone
    in.SetKey(Key::RightArrow, true);                   // 0.3 after one frame
    Frame();
    EXPECT_NEAR(in.GetAxis("Steer"), -0.5f, 1e-5f);
}

TEST_F(InputTest, ButtonEdgesHoldForOneFrame) {
    in.SetKey(Key::LeftControl, true);
    Frame();
    EXPECT_TRUE(in.GetButtonDown("Fire"));
    EXPECT_TRUE(in.GetButton("Fire"));
    EXPECT_TRUE(in.GetKeyDown(Key::LeftControl));
    Frame();
    EXPECT_FALSE(in.GetButtonDown("Fire"));
    EXPECT_TRUE(in.GetButton("Fire"));
    in.SetKey(Key::LeftControl, false);
    Frame();
    EXPECT_TRUE(in.GetButtonUp("Fire"));
    EXPECT_FALSE(in.GetButton("Fire"));
    EXPECT_TRUE(in.GetKeyUp(Key::LeftControl));
    Frame();
    EXPECT_FALSE(in.GetButtonUp("Fire"));
}

// Press and release both arrive before the frame, so comparing only the key state at frame ends
// would miss the tap. Both edges are reported in that one frame, while the held state already
// reads false.
TEST_F(InputTest, TapBetweenTwoFramesStillGivesBothEdges) {
    in.SetMouseButton(0, true);
    in.SetMouseButton(0, false);
    Frame();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_FALSE(in.GetMouseButton(0));
    EXPECT_TRUE(in.GetButtonDown("Fire")) << "mouse 0 is an alternative binding of Fire";
}

TEST_F(InputTest, ControllerButtonCountsForItsName) {
    in.SetControllerButton(ControllerButton::A, true);
    Frame();
    EXPECT_TRUE(in.GetButtonDown("Fire"));
    EXPECT_TRUE(in.GetControllerButton(ControllerButton::A));
}

// Releasing goes through the usual edge: the button reports up in the next frame, so code waiting
// for the release still gets it.
TEST_F(InputTest, FocusLossReleasesHeldKeys) {
    in.SetKey(Key::LeftControl, true);
    Frame();
    in.ReleaseAll();
    Frame();
    EXPECT_FALSE(in.GetButton("Fire"));
    EXPECT_TRUE(in.GetButtonUp("Fire"));
}

TEST_F(InputTest, MouseXIsPointerMovementOfTheFrameTimesSensitivity) {
    in.SetMousePosition({100, 100}); // first position: not a move
    Frame();
    EXPECT_EQ(in.GetAxis("Mouse X"), 0.0f);
    in.SetMousePosition({130, 90});
    in.SetMousePosition({150, 80});
    Frame();
    // The moves within one frame add up: 100 to 150 is 50 pixels, times sensitivity 0.1 gives 5.
    // The frame time plays no part.
    EXPECT_NEAR(in.GetAxis("Mouse X"), 5.0f, 1e-5f);
    EXPECT_EQ(in.mouseDelta().y, 20.0f) << "pointer moving up the screen counts positive";
    EXPECT_EQ(in.mousePosition().x, 150.0f);
    Frame();
    EXPECT_EQ(in.GetAxis("Mouse X"), 0.0f) << "no movement, no value";
}

TEST_F(InputTest, ScriptOverridesWinUntilCleared) {
    in.SetKey(Key::RightArrow, true);
    // The override is read back exactly, by the smoothed and the raw getter alike, with no ramp
    // towards it.
    in.SetAxisOverride("Steer", -0.25f);
    Frame();
    EXPECT_EQ(in.GetAxis("Steer"), -0.25f);
    EXPECT_EQ(in.GetAxisRaw("Steer"), -0.25f);
    in.ClearAxisOverride("Steer");
    Frame();
    // Two frames of the held key at 0.3 each; had the override paused smoothing, this would read
    // 0.3.
    EXPECT_NEAR(in.GetAxis("Steer"), 0.6f, 1e-5f) << "the key kept smoothing underneath";

    // No axis in the fixture is called "Boost", so an override also works for a name without a
    // binding. It makes the same edges as a key: down in its first frame, up in the frame after it
    // is cleared.
    in.SetButtonOverride("Boost", true);
    Frame();
    EXPECT_TRUE(in.GetButtonDown("Boost"));
    EXPECT_TRUE(in.GetButton("Boost"));
    Frame();
    EXPECT_FALSE(in.GetButtonDown("Boost"));
    in.ClearButtonOverride("Boost");
    Frame();
    EXPECT_TRUE(in.GetButtonUp("Boost"));
    EXPECT_FALSE(in.GetButton("Boost"));
}

TEST_F(InputTest, NonFiniteValuesFromOutsideAreRefused) {
    struct Row {
        const char* why;
        float value;
    };
    const Row rows[] = {{"NaN", kNaN}, {"+inf", kInf}, {"-inf", -kInf}};
    // Good values go in first, so a refusal can be told from a reset to 0. They hold through all
    // three rows; "Climb" reads -0.5 because 0.6 past the dead zone is 0.5, inverted.
    in.SetAxisOverride("Steer", 0.5f);
    in.SetAcceleration({0, 0, -1});
    in.SetControllerAxis(ControllerAxis::LeftY, 0.6f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        log::Clear();
        in.SetAxisOverride("Steer", row.value);
        in.SetAcceleration({row.value, 0, 0});
        in.SetControllerAxis(ControllerAxis::LeftY, row.value);
        in.SetMousePosition({row.value, 0});
        Frame();
        EXPECT_EQ(in.GetAxis("Steer"), 0.5f);
        EXPECT_EQ(in.acceleration(), Vec3(0, 0, -1));
        EXPECT_NEAR(in.GetAxis("Climb"), -0.5f, 1e-5f);
        EXPECT_TRUE(Logged("input", "refused"));
    }
}

TEST_F(InputTest, UnknownNameReadsZeroAndIsLoggedOnce) {
    Frame();
    EXPECT_EQ(in.GetAxis("Nitro"), 0.0f);
    EXPECT_FALSE(in.GetButtonDown("Nitro"));
    size_t n = 0;
    // Adds 1 for each line that mentions the name. The axis and the button lookup together may
    // leave just one, so code polling a misspelt name does not flood the log.
    for (const LogLine& l : log::Lines()) n += l.value.find("Nitro") != std::string::npos;
    EXPECT_EQ(n, 1u);
}

TEST_F(InputTest, AccelerometerStandInTiltsTowardsMaxTilt) {
    EXPECT_FALSE(in.hasAccelerometer());
    in.SetKey(Key::L, true);
    Frame();
    EXPECT_NEAR(in.acceleration().x, 0.2f, 1e-5f) << "2 g/s over 0.1 s";
    // The tilt goes 0.2, 0.4 and then stops at 0.5 instead of reaching 0.6; the last frame shows
    // that it stays there.
    Frame();
    Frame();
    Frame();
    EXPECT_NEAR(in.acceleration().x, 0.5f, 1e-5f) << "held at maxTilt";
    in.SetKey(Key::L, false);
    in.SetKey(Key::J, true);
    Frame();
    // The tilt moves on from where it was, 0.5 - 0.2, and does not jump to the other side.
    EXPECT_NEAR(in.acceleration().x, 0.3f, 1e-5f);
    in.SetAcceleration({0.1f, -0.9f, -0.3f});
    Frame();
    EXPECT_EQ(in.acceleration(), Vec3(0.1f, -0.9f, -0.3f)) << "a script's reading wins";
    in.ClearAcceleration();
    Frame();
    EXPECT_LT(in.acceleration().x, 0.3f) << "back to the stand-in";
    EXPECT_EQ(Input::acceleration(), in.acceleration()) << "the shorthand reads the current engine";
}

TEST(InputOrientation, DeviceReadingTurnsWithTheDisplay) {
    struct Row {
        const char* why;
        DisplayOrientation o;
        Vec3 expected; // for a device tilted so gravity pulls along its +x (right edge down)
    };
    // Each display turn is a rotation about z: a quarter turn takes +x to +y, the opposite quarter
    // turn to -y, and a half turn to -x.
    const Row rows[] = {
        {"portrait keeps device axes", DisplayOrientation::Portrait, {1, 0, 0}},
        {"unknown is treated as portrait", DisplayOrientation::Unknown, {1, 0, 0}},
        {"landscape: the device's right edge is the top of the screen",
         DisplayOrientation::Landscape,
         {0, 1, 0}},
        {"flipped landscape: it is the bottom", DisplayOrientation::LandscapeFlipped, {0, -1, 0}},
        {"upside-down portrait mirrors x", DisplayOrientation::PortraitFlipped, {-1, 0, 0}},
    };
    for (const Row& row : rows) EXPECT_EQ(RotateToDisplay({1, 0, 0}, row.o), row.expected) << row.why;
    EXPECT_EQ(RotateToDisplay({0, 0, -1}, DisplayOrientation::Landscape), Vec3(0, 0, -1)) << "z stays";
}

TEST(InputKeys, EveryKeyNameMapsBack) {
    // A name can map back to one key only, so two keys sharing a name fail here for one of them.
    // The loop relies on the key values being contiguous up to Count.
    for (int i = 1; i < int(Key::Count); ++i)
        EXPECT_EQ(KeyFromName(KeyName(Key(i))), Key(i)) << KeyName(Key(i));
    // Case does not matter, and "left control" names the same key as the "left ctrl" in the
    // fixture's settings.
    EXPECT_EQ(KeyFromName("Left Shift"), Key::LeftShift);
    EXPECT_EQ(KeyFromName("left control"), Key::LeftControl);
    EXPECT_EQ(KeyFromName("hyperspace"), Key::None);
    EXPECT_EQ(KeyFromName(""), Key::None);
}

TEST(InputSettings, BadEntriesAreRefusedWithWhereAndTheRestKept) {
    struct Row {
        const char* why;
        const char* entry;
        const char* where;
    };
    // The paths start with /axes/1 because the bad entry follows a good one at index 0. The
    // misspelt "positve" is the point of its row: spelt correctly, the entry would load and the
    // test would fail.
    const Row rows[] = {
        {"unknown key name", R"({"name": "X", "positive": "hyperspace"})", "/axes/1/positive"},
        {"unknown setting", R"({"name": "X", "positve": "a"})", "/axes/1/positve"},
        {"negative gravity", R"({"name": "X", "positive": "a", "gravity": -1})", "/axes/1/gravity"},
        {"unknown type", R"({"name": "X", "type": "wheel"})", "/axes/1/type"},
        {"unknown controller axis", R"({"name": "X", "type": "controller", "axis": "leftz"})",
         "/axes/1/axis"},
        {"no name", R"({"positive": "a"})", "/axes/1/name"},
        {"dead zone of 1 would divide by 0",
         R"({"name": "X", "type": "controller", "axis": "leftx", "dead": 1})", "/axes/1/dead"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        log::Clear();
        Engine e;
        InputSystem& in = e.GetSystem<InputSystem>();
        std::string doc = std::string(R"({"axes": [{"name": "Good", "positive": "g"}, )") + row.entry + "]}";
        // False means that something was refused, not that nothing was loaded: the good entry
        // beside the bad one is still in use.
        EXPECT_FALSE(in.LoadSettings(nlohmann::json::parse(doc), "input.json"));
        EXPECT_TRUE(Logged("input", std::string("input.json: ") + row.where));
        EXPECT_TRUE(in.HasAxis("Good"));
        EXPECT_FALSE(in.HasAxis("X"));
    }
}

// Unlike a document with one bad entry, a file that cannot be read changes nothing: the load
// returns false and the axes loaded before stay. Clearing them before the file has been read would
// break this.
TEST(InputSettings, UnreadableFileKeepsTheOldSettings) {
    Engine e;
    InputSystem& in = e.GetSystem<InputSystem>();
    ASSERT_TRUE(
        in.LoadSettings(nlohmann::json::parse(R"({"axes": [{"name": "Good", "positive": "g"}]})"), "t"));
    EXPECT_FALSE(in.LoadSettingsFile("/nonexistent/input.json"));
    EXPECT_TRUE(in.HasAxis("Good"));
}

} // namespace
