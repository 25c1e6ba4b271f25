/*
 * Checks that the children of a TouchOnly holder are shown or hidden according to the kind of
 * input used last. Keys, controller and mouse are fed to InputSystem, while touches enter through
 * UiSystem. Frames must run after an input before the result shows on the pedal and in touchMode.
 */
#include <gtest/gtest.h>

#include <functional>

#include "UiTestUtil.h"
#include "platform/input/Input.h"
#include "platform/ui/TouchOnly.h"

using namespace fr;
using fr::test::UiFixture;

namespace {

TEST(TouchOnly, TouchControlsShowOnlyWhileThePlayerPlaysByTouch) {
    struct Row {
        std::vector<std::function<void(UiFixture&, InputSystem&)>> inputs; ///< one a frame
        bool shown;
        const char* why;
    };
    auto key = [](UiFixture&, InputSystem& in) { in.SetKey(Key::W, true); };
    auto pad = [](UiFixture&, InputSystem& in) { in.SetControllerButton(ControllerButton::A, true); };
    // The touch lands far from the pedal, which is centred at (1140, 610) on the 1280 by 720
    // screen, so it is the touch itself that counts and not a press on a control.
    auto finger = [](UiFixture& f, InputSystem&) { f.ui.PointerDown(3, {640, 100}); };
    auto mouse = [](UiFixture&, InputSystem& in) { in.SetMouseButton(0, true); };
    const Row rows[] = {
        {{}, true, "nothing used yet: shown, as on a phone"},
        {{key}, false, "a key hides them"},
        {{pad}, false, "so does the controller"},
        {{key, finger}, true, "the first touch, anywhere, brings them back"},
        {{key, mouse}, false, "the mouse leaves them as they were"},
        {{finger, mouse}, true, "either way"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        UiFixture f;
        InputSystem& in = f.engine.GetSystem<InputSystem>();
        GameObject* holder = f.Rect("Touch Controls", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        holder->AddComponent<TouchOnly>();
        // Made as a child of the holder, since TouchOnly sits on the holder and the checks look at
        // the pedal.
        GameObject* pedal = f.MakeButton("Accelerator", {500, -250}, {190, 190}, holder);
        f.Frame();
        for (auto& input : row.inputs) {
            // Nothing is released between steps: in the row with a key and then a finger, W is
            // still down when the touch arrives, and the touch must win all the same.
            input(f, in);
            f.Frame();
            f.Frame(); // what was used is latched at the next frame's start
        }
        EXPECT_EQ(pedal->activeSelf(), row.shown);
        EXPECT_EQ(in.touchMode(), row.shown);
    }
}

TEST(TouchOnly, ControlsMadeWhileThePlayerUsesKeysStartHidden) {
    UiFixture f;
    InputSystem& in = f.engine.GetSystem<InputSystem>();
    // The key is pressed and a frame run before the holder exists, so TouchOnly has to take up the
    // current mode when it starts and cannot rely on seeing it change.
    in.SetKey(Key::W, true);
    f.Frame();
    GameObject* holder = f.Rect("Touch Controls", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    holder->AddComponent<TouchOnly>();
    GameObject* pedal = f.MakeButton("Accelerator", {500, -250}, {190, 190}, holder);
    f.Frame();
    EXPECT_FALSE(pedal->activeSelf()) << "a scene loaded on a desktop shows no pedals";
}

} // namespace
