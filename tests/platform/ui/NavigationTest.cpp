/*
 * Checks how the keyboard and the controller move the button focus, when the focus appears and
 * goes away, and how the nearest button in a direction is picked. A small menu fixture turns each
 * tap into input state plus frames, and the tests then read the focused button's name and the
 * recorded clicks. The first tap only shows the focus, so a sequence needs one tap before anything
 * moves or is pressed. The direction search is also tested alone, on bare rects.
 */
#include <gtest/gtest.h>

#include <variant>

#include "UiTestUtil.h"
#include "platform/input/Input.h"
#include "platform/ui/UiNavigation.h"

using namespace fr;
using fr::test::UiFixture;

namespace {

/// A key or a controller button tapped for one frame (with Shift held for Shift+Tab).
struct Tap {
    std::variant<Key, ControllerButton> what;
    bool shift = false;
};

/// A menu column (Play, Garage, Exit), Sound beside Garage, a disabled button on the other side
/// and a button of the driving view that keys never reach.
struct Menu : UiFixture {
    InputSystem& input = engine.GetSystem<InputSystem>();
    // Creation order matters because Tab follows it: Play, Garage, Exit, then Sound, with Locked
    // passed over. Canvas y grows upwards, so Play at 100 is above Garage.
    Menu() {
        MakeButton("Play", {0, 100}, {200, 60});
        MakeButton("Garage", {0, 0}, {200, 60});
        MakeButton("Exit", {0, -100}, {200, 60});
        MakeButton("Locked", {-300, 0}, {200, 60})->GetComponent<Button>()->interactable = false;
        MakeButton("Sound", {300, 0}, {200, 60});
        MakeButton("Pause", {500, 300}, {100, 60})->GetComponent<Button>()->navigable = false;
    }
    // Shift goes down before the key and comes up after the frame, so that frame sees both held. A
    // key's release needs no frame of its own: the tests tap the same arrow twice running and each
    // tap counts.
    void Do(const Tap& t) {
        if (t.shift) input.SetKey(Key::LeftShift, true);
        if (auto* k = std::get_if<Key>(&t.what)) {
            input.SetKey(*k, true);
            Frame();
            input.SetKey(*k, false);
        } else {
            auto b = std::get<ControllerButton>(t.what);
            input.SetControllerButton(b, true);
            Frame();
            input.SetControllerButton(b, false);
            Frame(); // the controller is read as it stands at each frame: a release needs one
        }
        if (t.shift) input.SetKey(Key::LeftShift, false);
    }
    // An empty string stands for no focus, so tests can compare it like a name.
    std::string focus() const {
        Button* b = ui.focusedButton();
        return b ? b->gameObject().name : "";
    }
};

using CB = ControllerButton;

TEST(Navigation, KeysAndTheControllerMoveTheFocusAndPressTheFocusedButton) {
    struct Step {
        Tap tap;
        const char* focus;               ///< focused afterwards
        std::vector<std::string> clicks; ///< every click so far
    };
    // The steps of a row run on one menu, so focus and clicks carry over. The first tap of each
    // row only brings up the focus on Play, whichever key or button it is.
    struct Row {
        std::vector<Step> steps;
        const char* why;
    };
    const Row rows[] = {
        {{{{Key::DownArrow}, "Play", {}}},
         "the first key shows the focus on the first button, nothing moves"},
        {{{{Key::Return}, "Play", {}}}, "nor is anything pressed by it"},
        {{{{Key::DownArrow}, "Play", {}},
          {{Key::DownArrow}, "Garage", {}},
          {{Key::DownArrow}, "Exit", {}},
          {{Key::DownArrow}, "Exit", {}},
          {{Key::UpArrow}, "Garage", {}}},
         "arrows walk the column and stop at its end"},
        {{{{Key::DownArrow}, "Play", {}},
          {{Key::DownArrow}, "Garage", {}},
          {{Key::RightArrow}, "Sound", {}},
          {{Key::LeftArrow}, "Garage", {}},
          {{Key::LeftArrow}, "Garage", {}}},
         "sideways to the button beside; the disabled one is skipped"},
        {{{{Key::RightArrow}, "Play", {}}, {{Key::RightArrow}, "Sound", {}}},
         "from above, the nearest button that way"},
        {{{{Key::Tab}, "Play", {}},
          {{Key::Tab}, "Garage", {}},
          {{Key::Tab}, "Exit", {}},
          {{Key::Tab}, "Sound", {}},
          {{Key::Tab}, "Play", {}},
          {{Key::Tab, true}, "Sound", {}}},
         "Tab goes in scene order and wraps, Shift+Tab goes back; the driving view's button is never "
         "reached"},
        {{{{Key::DownArrow}, "Play", {}},
          {{Key::Return}, "Play", {"Play"}},
          {{Key::Space}, "Play", {"Play", "Play"}},
          {{Key::DownArrow}, "Garage", {"Play", "Play"}},
          {{Key::KeypadEnter}, "Garage", {"Play", "Play", "Garage"}}},
         "Enter, Space and the keypad's Enter press it as a click would"},
        {{{{CB::DpadDown}, "Play", {}},
          {{CB::DpadDown}, "Garage", {}},
          {{CB::DpadRight}, "Sound", {}},
          {{CB::A}, "Sound", {"Sound"}}},
         "the d-pad moves it and A presses it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A new menu starts without focus or recorded clicks; the frame before the first tap shows
        // that merely running does not bring up a focus.
        Menu m;
        m.Frame();
        EXPECT_EQ(m.focus(), "") << "no focus before a key or the controller is used";
        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            m.Do(row.steps[i].tap);
            EXPECT_EQ(m.focus(), row.steps[i].focus);
            EXPECT_EQ(m.recorder->clicks, row.steps[i].clicks);
        }
    }
}

TEST(Navigation, OnlyButtonsAPointerCouldReachTakeTheFocus) {
    Menu m;
    GameObject* panel = m.MakePanel("Confirm", false);
    m.MakeButton("Yes", {-120, 0}, {200, 60}, panel);
    m.MakeButton("No", {120, 0}, {200, 60}, panel);
    // Two taps put the focus on Garage and not on the first button, so that Play having it later
    // shows a fresh start and not a remembered place.
    m.Do({Key::DownArrow});
    m.Do({Key::DownArrow});
    ASSERT_EQ(m.focus(), "Garage");

    panel->SetActive(true);
    m.Frame();
    EXPECT_EQ(m.focus(), "Yes") << "the panel covers the menu: its first button takes the focus";
    // Yes and No sit side by side, so Up and Down find nothing and the focus stays. The two Tabs
    // then go to No and wrap round to Yes.
    for (Tap t : {Tap{Key::UpArrow}, Tap{Key::DownArrow}, Tap{Key::Tab}, Tap{Key::Tab}}) m.Do(t);
    EXPECT_EQ(m.focus(), "Yes") << "nothing under the panel is reached: Tab went to No and back";
    m.Do({Key::RightArrow});
    EXPECT_EQ(m.focus(), "No");

    panel->SetActive(false);
    m.Frame();
    EXPECT_EQ(m.focus(), "Play") << "the panel went: back to the menu's first button";

    m.ui.ClickOn("Exit");
    m.Frame();
    EXPECT_EQ(m.focus(), "") << "a pointer press drops the focus";
    // A second frame with no new input would catch a focus that comes back by itself after the
    // press.
    m.Frame();
    EXPECT_EQ(m.focus(), "") << "and it stays away while the pointer was the last used";
    EXPECT_EQ(m.recorder->clicks, std::vector<std::string>{"Exit"});
}

// Directions use screen axes, so {0, 1} is down. From rect 3, which spans y 40 to 90, going left
// must give rect 1, whose span 0 to 50 overlaps it, and not rect 2, which starts at 100; the
// sideways gap is 300 pixels for both.
TEST(Navigation, TheNearestButtonInADirectionPrefersOnesInLine) {
    // Screen pixels, y down:   [0]  [1]
    //                               [2]      [3] far right, a little lower
    const std::vector<Rect2D> r = {
        {0, 0, 100, 50}, {200, 0, 100, 50}, {200, 100, 100, 50}, {600, 40, 100, 50}};
    struct Row {
        int from;
        Vec2 dir;
        int expected;
        const char* why;
    };
    // The result is an index into r, or -1 when nothing lies that way. Rect 2 has the same x range
    // as rect 1, so it does not count as being to its right.
    const Row rows[] = {
        {0, {1, 0}, 1, "straight to the right"},
        {1, {0, 1}, 2, "straight down"},
        {0, {0, 1}, 2, "down: the only one below, though off to the side"},
        {2, {0, -1}, 1, "up, in line"},
        {1, {1, 0}, 3, "right: the far one is the only one that way"},
        {0, {-1, 0}, -1, "nothing to the left"},
        {3, {-1, 0}, 1, "left: level with it beats nearer but lower"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(UiNavigation::Nearest(r, row.from, row.dir), row.expected);
    }
}

} // namespace
