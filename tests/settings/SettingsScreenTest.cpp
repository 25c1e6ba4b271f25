/*
 * Plays the settings screen in a running main menu and a running race by clicks, keys and touches,
 * then checks the far end of each change: the stored value, the mixer buses, the touch controls or
 * the steering. Input is set first and frames are run after it, since the game answers input while
 * a frame runs. The main menu tests share a fixture, while the race tests build their own rig and
 * reach the screen through the pause panel. The mixer buses are reached through static calls and
 * are not part of a rig, which is why ResetBuses exists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "menus/MenuRig.h"
#include "platform/audio/Audio.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "race/RaceRig.h"
#include "settings/SettingsScreen.h"
#include "settings/SettingsSystem.h"
#include "settings/SteerButton.h"
#include "vehicle/MobileInputGet.h"

using namespace fr;
using namespace fr::test;

namespace {

// Puts all three buses back to full volume. Without it, a master bus left at 0.9 by one test could
// be what the next one starts from.
void ResetBuses() {
    AudioMixer::Master()->SetFloat("MasterVolume", 1);
    AudioMixer::Music()->SetFloat("MusicVolume", 1);
    AudioMixer::Effects()->SetFloat("EffectsVolume", 1);
}

// The main menu with its settings screen, clicked and keyed as a player would.
class MainMenuSettings : public testing::Test {
  protected:
    // The buses are reset before the scene loads, so it starts from full volume. A failed
    // assertion here makes GoogleTest skip the test body, so the tests can use the screen pointer
    // without checking it.
    void SetUp() override {
        ResetBuses();
        ASSERT_TRUE(rig.Load("MainMenu"));
        screen = rig.e().FindObjectOfType<SettingsScreen>();
        ASSERT_TRUE(screen);
    }
    // Runs even when an assertion has ended the test body early, which a reset on the body's last
    // line would not.
    void TearDown() override { ResetBuses(); }
    InputSystem& input() { return rig.e().GetSystem<InputSystem>(); }
    // One frame with the key down and one with it up, so a second call with the same key is a new
    // press. The method hides the type of the same name, hence fr::Key in the parameter. Key::B
    // still works in the calls, because a name before :: is looked up among types and namespaces
    // only.
    void Key(fr::Key k) {
        input().SetKey(k, true);
        rig.Frames(1);
        input().SetKey(k, false);
        rig.Frames(1);
    }
    // The fallback text makes a missing key look different from one stored as an empty string.
    std::string Stored(std::string_view key) { return rig.store().GetString(key, "(none)"); }

    MenuRig rig;
    SettingsScreen* screen = nullptr;
};

TEST_F(MainMenuSettings, TheButtonOpensTheScreenAndBackClosesItAlone) {
    EXPECT_FALSE(screen->isOpen());
    ASSERT_TRUE(rig.Click("Settings"));
    EXPECT_TRUE(screen->isOpen());
    rig.Back();
    rig.Frames(1);
    EXPECT_FALSE(screen->isOpen());
    EXPECT_FALSE(rig.Shown("Exit Panel")) << "the menu under it did not see that back press";
    // The second press shows that the first was used up by the screen, and not that the menu had
    // stopped listening.
    rig.Back();
    rig.Frames(1);
    EXPECT_TRUE(rig.Shown("Exit Panel")) << "the next one is the menu's again";
}

TEST_F(MainMenuSettings, AKeyIsReboundAConflictRefusedAndResetRestoresTheTable) {
    ASSERT_TRUE(rig.Click("Settings"));
    ASSERT_TRUE(rig.Click("Keys and controller"));
    ASSERT_TRUE(rig.Click("Bind Boost Key"));
    EXPECT_TRUE(rig.Shown("Bind Prompt"));
    EXPECT_EQ(screen->promptText, "Press a key for Boost");
    Key(Key::B);
    EXPECT_FALSE(rig.Shown("Bind Prompt"));
    EXPECT_EQ(Stored("Settings.Keys.Boost"), "b|right shift|controller x") << "written when changed";
    // Key() has already released B, so this is a new press, and the Boost it gives comes from the
    // new binding rather than from the press that answered the prompt.
    input().SetKey(Key::B, true);
    rig.Frames(1);
    EXPECT_TRUE(input().GetButton("Boost")) << "in effect at once";
    input().SetKey(Key::B, false);

    ASSERT_TRUE(rig.Click("Bind Boost Key"));
    Key(Key::W);
    EXPECT_TRUE(rig.Shown("Bind Prompt")) << "refused: the prompt waits for another key";
    EXPECT_EQ(screen->status, "Refused: \"W\" is already used by Accelerate.");
    EXPECT_EQ(Stored("Settings.Keys.Boost"), "b|right shift|controller x");
    Key(Key::Escape);
    EXPECT_FALSE(rig.Shown("Bind Prompt"));
    EXPECT_TRUE(screen->isOpen()) << "Escape left the prompt, not the screen";

    ASSERT_TRUE(rig.Click("Reset to defaults"));
    EXPECT_EQ(rig.e().GetSystem<SettingsSystem>().settings().actions, ActionMap::Defaults());
    // The default row is written out in full instead of the key being removed, replacing the
    // stored "b".
    EXPECT_EQ(Stored("Settings.Keys.Boost"), "left shift|right shift|controller x");
}

TEST_F(MainMenuSettings, VolumesGoToTheBusesAndTheSoundSettingStillRulesTheSources) {
    // This key switches sound on or off as a whole and is separate from the three volumes. It is
    // set here so that the test does not lean on its default.
    rig.store().SetInt("Sound", 1);
    ASSERT_TRUE(rig.Click("Settings"));
    ASSERT_TRUE(rig.Click("Sound"));
    // One click is a step of 10 percent. Master goes from 100 to 90, which is 0.9 on the bus; two
    // clicks take music to 80, which is 0.8 on the bus and the whole number 80 in the store.
    ASSERT_TRUE(rig.Click("Master volume-"));
    EXPECT_FLOAT_EQ(AudioMixer::Master()->volume(), 0.9f) << "applied in the frame of the click";
    ASSERT_TRUE(rig.Click("Music volume-"));
    ASSERT_TRUE(rig.Click("Music volume-"));
    EXPECT_FLOAT_EQ(AudioMixer::Music()->volume(), 0.8f);
    EXPECT_EQ(rig.store().GetInt("Settings.MusicVolume", -1), 80);
    // The sources must stay at 1 while the buses go down. If a volume were written into the
    // sources as well, it would be applied twice.
    for (AudioSource* s : rig.e().FindObjectsOfType<AudioSource>()) {
        EXPECT_EQ(s->volume, 1.0f) << s->gameObject().name;
        EXPECT_FALSE(s->mute);
    }
    rig.store().SetInt("Sound", 0);
    rig.Frames(1);
    for (AudioSource* s : rig.e().FindObjectsOfType<AudioSource>()) {
        EXPECT_EQ(s->volume, 0.0f) << s->gameObject().name;
        EXPECT_TRUE(s->mute);
    }
    EXPECT_FLOAT_EQ(AudioMixer::Master()->volume(), 0.9f) << "the buses stay as the player set them";
}

TEST_F(MainMenuSettings, TheKeysWalkTheScreenAndNeverReachTheMenuBelow) {
    UiSystem& ui = rig.e().GetSystem<UiSystem>();
    auto tabTo = [&](const std::string& name) {
        // The limit of 40 presses turns a focus order that never meets the name into a failed test
        // instead of an endless loop.
        for (int i = 0; i < 40; ++i) {
            Key(Key::Tab);
            if (ui.focusedButton() && ui.focusedButton()->gameObject().name == name) return true;
        }
        return false;
    };
    ASSERT_TRUE(tabTo("Settings")) << "the main menu's button is on the keys' path";
    Key(Key::Return);
    ASSERT_TRUE(screen->isOpen());
    bool reachedSound = false;
    // Every stop on the way to "Sound" is checked, not just the last. A button without a
    // SettingsScreen above it would mean that the focus had slipped through to the menu
    // underneath.
    for (int i = 0; i < 40 && !reachedSound; ++i) {
        Key(Key::Tab);
        Button* b = ui.focusedButton();
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->GetComponentInParent<SettingsScreen>()) << b->gameObject().name << " is the menu's";
        reachedSound = b->gameObject().name == "Sound";
    }
    ASSERT_TRUE(reachedSound);
    Key(Key::Return);
    EXPECT_EQ(screen->section, SettingsScreen::kSound);
    Key(Key::DownArrow);
    ASSERT_TRUE(ui.focusedButton());
    EXPECT_EQ(ui.focusedButton()->gameObject().name, "Master volume+")
        << "down from the tab to the first row";
}

TEST(RaceSettings, ThePausePanelOpensTheScreenAndTheTouchControlsFollowIt) {
    ResetBuses();
    RaceRig race;
    ASSERT_TRUE(race.loaded);
    race.PastCountdown();
    UiSystem& ui = race.e.GetSystem<UiSystem>();
    ASSERT_TRUE(ui.ClickOn("Pause"));
    race.Frames(2);
    ASSERT_TRUE(ui.ClickOn("Settings"));
    race.Frame();
    SettingsScreen* screen = race.e.FindObjectOfType<SettingsScreen>();
    ASSERT_TRUE(screen && screen->isOpen());

    RectTransform* accel =
        race.e.Find("Canvas/HUD/Touch Controls/Pedals/Accelerator")->GetComponent<RectTransform>();
    // A copy taken before any change, so that the later check can compare with it: one click on
    // "Button size+" goes from 100 to 110 percent, hence the factor 1.1.
    const Vec2 size = accel->sizeDelta;
    EXPECT_EQ(accel->anchorMin.x, 1.0f) << "on the right at first";
    ASSERT_TRUE(ui.ClickOn("Pedals on the left"));
    race.Frame();
    EXPECT_EQ(accel->anchorMin.x, 0.0f) << "mirrored to the left";
    ASSERT_TRUE(ui.ClickOn("Button size+"));
    race.Frame();
    EXPECT_NEAR(accel->sizeDelta.x, size.x * 1.1f, 1e-3f);

    ASSERT_TRUE(ui.ClickOn("Steering"));
    race.Frame();
    // Two layers have to be left in turn: "Back" closes the settings, then "Resume" closes the
    // pause panel.
    ASSERT_TRUE(ui.ClickOn("Back"));
    ASSERT_TRUE(ui.ClickOn("Resume"));
    race.Frames(2);
    MobileInputGet* get = race.e.FindObjectOfType<MobileInputGet>();
    ASSERT_TRUE(get);
    EXPECT_FALSE(get->useAccelerometer) << "steering by buttons";
    // Pressed and held rather than clicked, because the steering lasts only as long as the touch:
    // -1 while it is down and 0 after the release.
    ASSERT_TRUE(ui.PointerDownOn("Steer Left"));
    race.Frame();
    EXPECT_EQ(race.e.FindObjectOfType<MobileInput>()->steer, -1.0f);
    ASSERT_TRUE(ui.PointerUpOn("Steer Left"));
    race.Frame();
    EXPECT_EQ(race.e.FindObjectOfType<MobileInput>()->steer, 0.0f);
    ResetBuses();
}

} // namespace

namespace {

// On a sofa: the phone held rolled 40 degrees. "Calibrate" makes that straight ahead for the car,
// and the sensitivity multiplies the steering the tilt gives.
TEST(RaceSettings, CalibrateOnTheScreenStraightensTheCarAndSensitivityScalesItsSteering) {
    RaceRig race;
    ASSERT_TRUE(race.loaded);
    race.PastCountdown();
    InputSystem& input = race.e.GetSystem<InputSystem>();
    const float r40 = 40 * kDeg2Rad, r50 = 50 * kDeg2Rad;
    // Rolled by 40 degrees, the reading is about (0.643, 0.766, 0). The sideways part alone
    // explains a steering input above 0.6 before calibration.
    input.SetAcceleration({std::sin(r40), std::cos(r40), 0});
    race.Frames(3);
    VehicleParent* car = race.e.FindWithTag("Player")->GetComponent<VehicleParent>();
    ASSERT_TRUE(car);
    EXPECT_GT(car->steerInput, 0.6f) << "uncalibrated, the held phone steers right";

    UiSystem& ui = race.e.GetSystem<UiSystem>();
    ASSERT_TRUE(ui.ClickOn("Pause"));
    race.Frames(2);
    ASSERT_TRUE(ui.ClickOn("Settings"));
    race.Frame();
    // Takes the reading of this moment as straight ahead. The acceleration is left as it is until
    // after the next steering check, so the drop to 0 can only come from the calibration.
    ASSERT_TRUE(ui.ClickOn("Calibrate"));
    race.Frame();
    EXPECT_TRUE(race.prefs.Store().GetString("Settings.TiltCalibration", "").size() > 0) << "kept";
    ASSERT_TRUE(ui.ClickOn("Back"));
    ASSERT_TRUE(ui.ClickOn("Resume"));
    race.Frames(3);
    EXPECT_NEAR(car->steerInput, 0.0f, 1e-4f) << "straight ahead as held";

    // Ten degrees beyond the calibrated hold. The expected value uses sin 10, about 0.174, and not
    // sin 50 minus sin 40, about 0.123: calibration has to turn the reading, not subtract the old
    // one from it.
    input.SetAcceleration({std::sin(r50), std::cos(r50), 0});
    race.Frames(3);
    // The car's own tilt factor scales as ever; the player's sensitivity multiplies on top of it.
    const float tenDegrees = race.e.FindObjectOfType<MobileInputGet>()->steerFactor * std::sin(10 * kDeg2Rad);
    EXPECT_NEAR(car->steerInput, tenDegrees, 1e-3f) << "ten degrees more steer as ten from upright";
    // A copy, so editing it changes nothing in the game until Change takes it over. The
    // sensitivity is a percentage: 200 doubles the steering.
    GameSettings s = race.e.GetSystem<SettingsSystem>().settings();
    s.tiltSensitivity = 200;
    race.e.GetSystem<SettingsSystem>().Change(s);
    race.Frames(3);
    EXPECT_NEAR(car->steerInput, 2 * tenDegrees, 1e-3f) << "2x sensitivity, twice the steering";
}

} // namespace
