/*
 * Checks the path from a player's binding choice to the values a game reads. An ActionMap holds
 * the bindings and refuses conflicting ones, Apply hands them to the InputSystem, and simulated
 * keys, sticks and tilt are then read back through named buttons and axes after engine frames.
 * Tests that need only the map or its text work without an engine; the others share a fixture that
 * loads the shipped settings first. Device state persists until a test changes it, so tests
 * release one input before trying the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/input/ActionMap.h"
#include "platform/input/Input.h"

using namespace fr;

namespace {

constexpr float kDt = 1.0f / 60;

// The shipped input settings with the action map applied over them.
class ActionMapTest : public testing::Test {
  protected:
    // The assertion is fatal, so a test body does not run against an InputSystem whose settings
    // failed to load.
    void SetUp() override { ASSERT_TRUE(in.LoadSettingsFile(AssetPath("settings/input.json"))); }
    void Frame() { engine.Frame(kDt); }

    Engine engine;
    // This reference is initialised from engine, so engine must be declared before it.
    InputSystem& in = engine.GetSystem<InputSystem>();
};

TEST(ActionMap, AConflictIsRefusedAndResetRestoresTheTable) {
    ActionMap map = ActionMap::Defaults();
    const ActionMap shipped = map;
    struct Row {
        const char* why;
        InputAction action;
        BindSlot slot;
        const char* binding;
        // When an input is taken, this is the action that holds it, which may be the very action
        // being bound. When the name is not allowed in that slot, it is the action being bound.
        std::optional<InputAction> refusedFor; // nothing: bound
    };
    // The rows run in order on one map, so each starts from the bindings that the earlier accepted
    // rows left behind.
    const Row rows[] = {
        {"a free key binds", InputAction::Boost, BindSlot::Key, "b", std::nullopt},
        {"another action's key is refused, naming it", InputAction::Boost, BindSlot::AltKey, "w",
         InputAction::Accelerate},
        {"the action's own other key is refused too", InputAction::Accelerate, BindSlot::AltKey, "up",
         InputAction::Accelerate},
        {"a taken controller input is refused", InputAction::Camera, BindSlot::Controller, "controller x",
         InputAction::Boost},
        {"the back button is the game's", InputAction::Restart, BindSlot::Key, "escape",
         InputAction::Restart},
        {"a controller name in a key slot is refused", InputAction::Restart, BindSlot::Key, "controller a",
         InputAction::Restart},
        {"a key in the controller slot is refused", InputAction::Restart, BindSlot::Controller, "t",
         InputAction::Restart},
        {"a stick needs a side", InputAction::Camera, BindSlot::Controller, "controller rightx",
         InputAction::Camera},
        {"a stick side binds", InputAction::Camera, BindSlot::Controller, "controller righty+", std::nullopt},
        {"rebinding to the same input is no conflict", InputAction::Brake, BindSlot::Key, "down",
         std::nullopt},
        {"clearing a slot is allowed", InputAction::Handbrake, BindSlot::Key, "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The copy is taken per row because the map keeps the accepted changes; a refusal is
        // compared with the state just before it, not with the defaults.
        const ActionMap before = map;
        EXPECT_EQ(map.Bind(row.action, row.slot, row.binding), row.refusedFor);
        if (row.refusedFor) {
            EXPECT_EQ(map, before) << "nothing changed";
        } else {
            EXPECT_EQ(map.Get(row.action, row.slot), row.binding);
        }
    }
    // Confirms that the rows really changed the map, as otherwise the comparison after Reset would
    // prove nothing.
    EXPECT_NE(map, shipped);
    map.SetDeadZone(0.4f);
    map.Reset();
    EXPECT_EQ(map, shipped);
    EXPECT_EQ(map.deadZone(), ActionMap::kDefaultDeadZone);
}

TEST(ActionMap, RowsRoundTripAsTextAndBadTextIsRefused) {
    ActionMap map = ActionMap::Defaults();
    // Bind returns an empty optional on success, hence ASSERT_FALSE. The changed binding makes the
    // map differ from the defaults that copy starts with, so the rows must really be parsed for
    // the two to match.
    ASSERT_FALSE(map.Bind(InputAction::Camera, BindSlot::Controller, "controller lefty-"));
    ActionMap copy = ActionMap::Defaults();
    for (size_t i = 0; i < kInputActionCount; ++i)
        EXPECT_TRUE(copy.ParseRow(InputAction(i), map.RowText(InputAction(i))));
    EXPECT_EQ(copy, map);
    // These include too few and too many fields, an unknown key, the reserved escape key and a key
    // where a controller input belongs.
    for (const char* bad : {"", "up|w", "up|w|controller a|x", "up|nokey|", "escape||", "up|w|q", "|\xff|"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(copy.ParseRow(InputAction::Accelerate, bad));
        // A row is taken whole or not at all: a bad later field must not leave an earlier one
        // applied.
        EXPECT_EQ(copy, map);
    }
}

TEST(ActionMap, LabelsReadAsPlayersSayThem) {
    EXPECT_EQ(BindingLabel("w"), "W");
    EXPECT_EQ(BindingLabel("left shift"), "Left Shift");
    EXPECT_EQ(BindingLabel("controller a"), "A button");
    EXPECT_EQ(BindingLabel("controller righttrigger"), "Right trigger");
    EXPECT_EQ(BindingLabel("controller leftx-"), "Left stick left");
    // Negative y is up on a stick, so the minus side reads as "up", just as the minus side of x
    // reads as "left".
    EXPECT_EQ(BindingLabel("controller righty-"), "Right stick up");
    EXPECT_EQ(BindingLabel(""), "-");
}

TEST_F(ActionMapTest, ReboundKeysDriveTheNamedInputsAndOldOnesStop) {
    ActionMap map = ActionMap::Defaults();
    ASSERT_FALSE(map.Bind(InputAction::Boost, BindSlot::Key, "b"));
    ASSERT_FALSE(map.Bind(InputAction::SteerLeft, BindSlot::Key, "j"));
    ASSERT_FALSE(map.Bind(InputAction::Accelerate, BindSlot::Controller, "controller a"));
    // Binding changes only the map; the InputSystem follows the new bindings once they are
    // applied.
    map.Apply(in);

    in.SetKey(Key::B, true);
    in.SetKey(Key::J, true);
    // Thirty frames of 1/60 s make half a second, enough for a key-driven axis to settle at its
    // end value before the exact comparison.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(in.GetButton("Boost"));
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), -1.0f);
    // The rebound keys are released first, so that whatever is read next can come only from right
    // shift and left arrow.
    in.SetKey(Key::B, false);
    in.SetKey(Key::J, false);
    in.SetKey(Key::RightShift, true);
    in.SetKey(Key::LeftArrow, true);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(in.GetButton("Boost")) << "the second key stays";
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), 0.0f) << "left arrow no longer steers";
    in.SetKey(Key::RightShift, false);
    in.SetKey(Key::LeftArrow, false);

    in.SetControllerButton(ControllerButton::A, true);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(in.GetAxis("Accelerate"), 1.0f) << "a button as the throttle";
    // Button A must be up before the trigger is pulled, or it would hold the throttle at 1 and
    // hide whether the trigger still acts.
    in.SetControllerButton(ControllerButton::A, false);
    in.SetControllerAxis(ControllerAxis::RightTrigger, 1);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(in.GetAxis("Accelerate"), 0.0f) << "the trigger no longer does";
    EXPECT_TRUE(in.HasAxis("Vertical")) << "names the map does not own stay";
}

TEST_F(ActionMapTest, StickSidesTriggersAndTheDeadZone) {
    ActionMap map = ActionMap::Defaults();
    map.SetDeadZone(0.4f);
    // The right trigger belongs to Accelerate by default, so Boost cannot have it yet. Moving
    // Accelerate to the left stick frees it, and the same call then succeeds.
    ASSERT_EQ(map.Bind(InputAction::Boost, BindSlot::Controller, "controller righttrigger"),
              InputAction::Accelerate);
    ASSERT_FALSE(map.Bind(InputAction::Accelerate, BindSlot::Controller, "controller lefty-"));
    ASSERT_FALSE(map.Bind(InputAction::Boost, BindSlot::Controller, "controller righttrigger"));
    map.Apply(in);
    struct Row {
        const char* why;
        ControllerAxis axis;
        float value;
        const char* name;
        float expect;
    };
    // With a dead zone of 0.4, a deflection of 0.35 reads 0, while 0.7 reads (0.7 - 0.4) / (1 -
    // 0.4) = 0.5. Full deflection still reaches 1.
    const Row rows[] = {
        {"inside the dead zone the stick reads 0", ControllerAxis::LeftX, 0.35f, "Horizontal", 0},
        {"past it the stick is rescaled from 0", ControllerAxis::LeftX, 0.7f, "Horizontal", 0.5f},
        {"left is negative", ControllerAxis::LeftX, -1, "Horizontal", -1},
        {"stick up is the throttle", ControllerAxis::LeftY, -1, "Accelerate", 1},
        {"stick down is not", ControllerAxis::LeftY, 1, "Accelerate", 0},
        {"other sticks follow the dead zone", ControllerAxis::RightX, 0.35f, "Yaw", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        in.SetControllerAxis(row.axis, row.value);
        Frame();
        EXPECT_NEAR(in.GetAxis(row.name), row.expect, 1e-4f);
        // The stick is centred and a frame run so that no row inherits the deflection of the one
        // before.
        in.SetControllerAxis(row.axis, 0);
        Frame();
    }
    in.SetControllerAxis(ControllerAxis::RightTrigger, 0.8f);
    Frame();
    EXPECT_TRUE(in.GetButtonDown("Boost")) << "a trigger pulled past half way presses";
    Frame();
    EXPECT_TRUE(in.GetButton("Boost"));
    // The trigger is still held, but the press edge lasts only for the frame in which it crossed
    // the threshold.
    EXPECT_FALSE(in.GetButtonDown("Boost"));
}

TEST_F(ActionMapTest, ThePauseBindingIsABackButtonAndTheBackCanBeTaken) {
    ActionMap map = ActionMap::Defaults();
    ASSERT_FALSE(map.Bind(InputAction::Pause, BindSlot::Key, "k"));
    map.Apply(in);
    in.SetKey(Key::K, true);
    Frame();
    EXPECT_TRUE(in.backPressed());
    // Consuming takes effect at once, within the same frame, so later readers no longer see that
    // press.
    in.ConsumeBack();
    EXPECT_FALSE(in.backPressed());
    in.SetKey(Key::K, false);
    in.SetKey(Key::Escape, true);
    Frame();
    EXPECT_TRUE(in.backPressed()) << "Escape stays the back button";
}

TEST_F(ActionMapTest, APressIsReadAsABindingName) {
    in.SetKey(Key::LeftShift, true);
    Frame();
    EXPECT_EQ(in.PressedBinding(false), "left shift");
    // The argument selects the device: true asks for controller inputs, so a key press yields an
    // empty name.
    EXPECT_EQ(in.PressedBinding(true), "");
    Frame();
    EXPECT_EQ(in.PressedBinding(false), "") << "only the frame it went down";
    in.SetControllerAxis(ControllerAxis::LeftX, -0.9f);
    Frame();
    EXPECT_EQ(in.PressedBinding(true), "controller leftx-");
    // The left stick is still pushed from the step above, yet only the newly pulled trigger is
    // reported. The D-pad step below likewise leaves both held.
    in.SetControllerAxis(ControllerAxis::LeftTrigger, 0.9f);
    Frame();
    EXPECT_EQ(in.PressedBinding(true), "controller lefttrigger");
    in.SetControllerButton(ControllerButton::DpadUp, true);
    Frame();
    EXPECT_EQ(in.PressedBinding(true), "controller dpad up");
}

// A player lying on a sofa holds the phone rolled 40 degrees: calibrating there makes it straight
// ahead, and turning from there steers as the same turn from upright would.
TEST_F(ActionMapTest, CalibrationMakesTheHeldTiltStraightAheadAndSensitivityScales) {
    const float r40 = 40 * kDeg2Rad, r50 = 50 * kDeg2Rad;
    // The reading is a unit vector, with upright being (0, 1, 0). Its x part is the sine of the
    // roll, so 40 degrees gives 0.643.
    const Vec3 held{std::sin(r40), std::cos(r40), 0};
    in.SetAcceleration(held);
    Frame();
    EXPECT_NEAR(in.acceleration().x, 0.643f, 1e-3f) << "uncalibrated, 40 degrees steers 0.64";
    // Calibration takes the raw reading, since the adjusted one is already relative to whatever
    // calibration is in force.
    ASSERT_TRUE(in.SetTiltCalibration(in.rawAcceleration()));
    Frame();
    EXPECT_NEAR(in.acceleration().x, 0.0f, 1e-5f) << "straight ahead";
    EXPECT_NEAR(in.acceleration().z, 0.0f, 1e-5f);
    EXPECT_EQ(in.rawAcceleration(), held) << "the raw reading stays the device's";

    // The device is now rolled 50 degrees, 10 past the calibrated 40, so steering should be sin
    // 10, about 0.174, rather than sin 50, about 0.766.
    in.SetAcceleration({std::sin(r50), std::cos(r50), 0});
    struct Row {
        const char* why;
        float sensitivity;
        float steer;
    };
    const Row rows[] = {
        {"ten more degrees steer sin 10", 1, std::sin(10 * kDeg2Rad)},
        {"half sensitivity halves it", 0.5f, 0.5f * std::sin(10 * kDeg2Rad)},
        {"double sensitivity doubles it", 2, 2 * std::sin(10 * kDeg2Rad)},
        {"beyond 2x is held at 2x", 5, 2 * std::sin(10 * kDeg2Rad)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        in.SetTiltSensitivity(row.sensitivity);
        Frame();
        EXPECT_NEAR(in.acceleration().x, row.steer, 1e-4f);
    }
    // Sensitivity goes back to 1 so that the remaining checks see the effect of calibration alone.
    in.SetTiltSensitivity(1);
    EXPECT_FALSE(in.SetTiltCalibration(Vec3{0.05f, 0, 0})) << "a reading without gravity is refused";
    Frame();
    EXPECT_NEAR(in.acceleration().x, std::sin(10 * kDeg2Rad), 1e-4f) << "the old calibration stays";
    // Passing nullopt removes the calibration, and the full 50 degree roll counts again.
    ASSERT_TRUE(in.SetTiltCalibration(std::nullopt));
    Frame();
    EXPECT_NEAR(in.acceleration().x, std::sin(r50), 1e-4f);
}

} // namespace
