// The hint line over a drive: the player's own keys, controller inputs or touch controls, gone
// after the first seconds of driving and never shown again to a player who has driven before.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Text.h"
#include "race/ControlsHint.h"
#include "settings/GameSettings.h"

using namespace fr;

namespace {

TEST(ControlsHint, NamesTheControlsOfTheSettingsForTheWayThePlayerPlays) {
    using Way = ControlsHint::Way;
    GameSettings rebound;
    // Boost moves to one key and loses its second, and Handbrake loses its key, so the expected
    // line says `Boost E` and has no Handbrake part. The asserts stop the test before it compares
    // a line built on a binding that failed.
    ASSERT_FALSE(rebound.actions.Bind(InputAction::Boost, BindSlot::Key, "e"));
    ASSERT_FALSE(rebound.actions.Bind(InputAction::Boost, BindSlot::AltKey, ""));
    ASSERT_FALSE(rebound.actions.Bind(InputAction::Handbrake, BindSlot::Key, ""));
    GameSettings buttons;
    buttons.steering = SteeringMode::Buttons;
    struct Row {
        const GameSettings settings;
        Way way;
        const char* line;
        const char* why;
    };
    const Row rows[] = {
        {GameSettings{}, Way::Keys,
         "Drive Up/W   Brake Down/S   Steer Left/A, Right/D   Handbrake Space   Boost Left Shift/"
         "Right Shift   Pause Esc",
         "the shipped keys: both Shift keys boost"},
        {rebound, Way::Keys, "Drive Up/W   Brake Down/S   Steer Left/A, Right/D   Boost E   Pause Esc",
         "keys the player chose; an unbound action is left out"},
        {GameSettings{}, Way::Controller,
         "Drive Right trigger   Brake Left trigger   Steer Left stick   Handbrake B button   Boost X button  "
         " Pause "
         "Start",
         "a controller's own inputs"},
        {GameSettings{}, Way::Touch, "Tilt to steer   GAS to drive   BOOST for a burst", "a phone tilted"},
        {buttons, Way::Touch, "Left and right buttons to steer   GAS to drive   BOOST for a burst",
         "a phone with steering buttons"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(ControlsHint::Line(row.settings, row.way), row.line);
    }
}

// The hint runs in a real engine, on one object with the Text it writes to. Members are destroyed
// in reverse order, so the engine and its components go before the scoped preferences.
class HintRig : public testing::Test {
  protected:
    void SetUp() override {
        GameObject* o = e.CreateObject("Controls Hint");
        text = o->AddComponent<Text>();
        hint = o->AddComponent<ControlsHint>();
    }
    void Run(float seconds) {
        // Time passes in frames of 1/60 s and the count is cut to a whole number: Run(1) is 60
        // frames.
        for (int i = 0; i < int(seconds * 60); ++i) e.Frame(1.0 / 60);
    }
    ScopedPrefs prefs;
    Engine e;
    Text* text = nullptr;
    ControlsHint* hint = nullptr;
};

TEST_F(HintRig, FollowsTheLastInputAndHidesForGoodAfterItsSeconds) {
    // No input has arrived yet, and the touch line is what shows by default.
    Run(1);
    EXPECT_EQ(text->text.rfind("Tilt to steer", 0), 0u) << text->text;
    e.GetSystem<InputSystem>().SetKey(Key::W, true);
    Run(1);
    EXPECT_EQ(text->text.rfind("Drive Up/W", 0), 0u) << "a key makes it the keys' line: " << text->text;
    EXPECT_TRUE(hint->gameObject().activeSelf());
    // W is still held from above, so this run adds to the second already driven and passes the
    // limit.
    Run(hint->seconds);
    EXPECT_FALSE(hint->gameObject().activeSelf()) << "gone after its seconds of driving";
    EXPECT_EQ(Prefs().GetInt(hint->seenKey, 0), 1) << "and remembered";
}

TEST_F(HintRig, APlayerWhoHasDrivenBeforeNeverSeesIt) {
    // SetUp has already added the component, but no frame has run. The hint has to look the key up
    // once frames run, or this value would come too late.
    Prefs().SetInt(hint->seenKey, 1);
    Run(0.1f);
    EXPECT_FALSE(hint->gameObject().activeSelf());
}

} // namespace
