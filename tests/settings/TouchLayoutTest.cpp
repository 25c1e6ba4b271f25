#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "race/RaceRig.h"
#include "settings/SettingsSystem.h"
#include "vehicle/MobileInputGet.h"

using namespace fr;
using fr::test::RaceRig;

namespace {

// The race played with keys keeps its touch controls out of sight; a change of their layout made
// meanwhile is there when the first touch brings them back, and the steering buttons come with them.
TEST(TouchLayout, PedalsHiddenOnTheDesktopComeBackAsThePlayerLaidThemOut) {
    RaceRig race;
    ASSERT_TRUE(race.loaded);
    race.PastCountdown();
    InputSystem& in = race.e.GetSystem<InputSystem>();
    UiSystem& ui = race.e.GetSystem<UiSystem>();
    in.SetKey(Key::W, true);
    race.Frames(2);
    in.SetKey(Key::W, false);
    race.Frame();
    const std::string group = "Canvas/HUD/Touch Controls/Pedals";
    GameObject* pedals = race.e.Find(group);
    ASSERT_TRUE(pedals);
    EXPECT_FALSE(pedals->activeSelf()) << "a key hid them";
    RectTransform* accel = race.e.Find(group + "/Accelerator")->GetComponent<RectTransform>();
    RectTransform* repair = race.e.Find("Canvas/HUD/Repair")->GetComponent<RectTransform>();
    const Vec2 size = accel->sizeDelta;
    ASSERT_EQ(repair->anchorMin.x, 0.0f);

    SettingsSystem& settings = race.e.GetSystem<SettingsSystem>();
    GameSettings s = settings.settings();
    s.buttonSize = 150;
    s.pedalsLeft = true;
    s.steering = SteeringMode::Buttons;
    settings.Change(s);
    race.Frames(2);
    EXPECT_NEAR(accel->sizeDelta.x, size.x * 1.5f, 1e-3f) << "laid out while hidden";
    EXPECT_EQ(accel->anchorMin.x, 0.0f) << "mirrored to the left";
    EXPECT_EQ(repair->anchorMin.x, 1.0f) << "\"Repair\", beside the group, goes with the pedals";
    GameObject* steer = race.e.Find(group + "/Steer Left");
    ASSERT_TRUE(steer) << "made beside the pedals";
    EXPECT_FALSE(steer->activeInHierarchy()) << "and as hidden as they are";
    EXPECT_TRUE(repair->gameObject().activeInHierarchy()) << "the mouse reaches \"Repair\"";

    ui.PointerDown(1, {640, 300});
    race.Frame();
    ui.PointerUp(1, {640, 300});
    race.Frames(2);
    EXPECT_TRUE(pedals->activeSelf()) << "the first touch";
    EXPECT_TRUE(steer->activeInHierarchy());
    EXPECT_NEAR(accel->sizeDelta.x, size.x * 1.5f, 1e-3f);

    in.SetKey(Key::S, true);
    race.Frames(2);
    in.SetKey(Key::S, false);
    race.Frame();
    EXPECT_FALSE(steer->activeInHierarchy()) << "a key hides them all again";
    EXPECT_FALSE(pedals->activeSelf());
}

// Steering by buttons switches tilting off on every vehicle, also on those that come into the race
// later, after a long stretch in which nothing in the scene changed, and on one switched back on.
TEST(TouchLayout, AVehicleComingLaterStopsTiltingToo) {
    RaceRig race;
    ASSERT_TRUE(race.loaded);
    race.PastCountdown();
    SettingsSystem& settings = race.e.GetSystem<SettingsSystem>();
    GameSettings s = settings.settings();
    s.steering = SteeringMode::Buttons;
    settings.Change(s);
    race.Run(3);
    GameObject* late = race.e.CreateObject("Late car");
    MobileInputGet* get = late->AddComponent<MobileInputGet>();
    ASSERT_TRUE(get->useAccelerometer);
    race.Run(0.3);
    EXPECT_FALSE(get->useAccelerometer) << "a quarter of a second later";

    late->SetActive(false);
    get->useAccelerometer = true; // as a template would bring it back
    race.Run(1);
    EXPECT_TRUE(get->useAccelerometer) << "a hidden vehicle is left alone";
    late->SetActive(true);
    race.Run(0.3);
    EXPECT_FALSE(get->useAccelerometer) << "and set once it shows";
}

} // namespace
