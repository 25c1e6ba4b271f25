/*
 * Loads the UiSandbox scene without opening a window and drives it by widget name. Sandbox holds
 * the engine, loads the scene and runs one frame; the tests then click through UiSystem, run
 * another frame and read the result from the widgets, the ButtonLogger or the log. A test builds
 * its own Sandbox, so no click carries over into the next one.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/ui/ButtonLogger.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiSystem.h"

using namespace fr;

namespace {

struct Sandbox {
    Engine engine;
    UiSystem& ui = engine.GetSystem<UiSystem>();
    bool loaded = false;
    std::string error;
    // A fatal gtest assertion cannot be used in a constructor, so the outcome is kept in loaded
    // and error, and the tests assert on it before touching the scene.
    Sandbox() {
        loaded = engine.LoadSceneNow("UiSandbox", &error);
        engine.Frame(1.0 / 60.0);
    }
    ButtonLogger* logger() { return engine.FindObjectOfType<ButtonLogger>(); }
    void Frame() { engine.Frame(1.0 / 60.0); }
};

} // namespace

TEST(UiSandbox, LoadsWithEveryWidget) {
    Sandbox s;
    ASSERT_TRUE(s.loaded) << s.error;
    EXPECT_NE(s.engine.FindObjectOfType<Canvas>(), nullptr);
    EXPECT_NE(s.engine.FindObjectOfType<Text>(), nullptr);
    EXPECT_NE(s.engine.FindObjectOfType<Toggle>(), nullptr);
    EXPECT_NE(s.engine.FindObjectOfType<ScrollRect>(), nullptr);
    EXPECT_NE(s.engine.FindObjectOfType<Scrollbar>(), nullptr);
    Slider* health = s.engine.FindObjectOfType<Slider>();
    ASSERT_NE(health, nullptr);
    EXPECT_FLOAT_EQ(health->value(), 0.5f);
    EXPECT_FALSE(s.ui.BuildDrawList().empty());
}

TEST(UiSandbox, ScriptedClicksReachVisibleButtonsOnly) {
    struct Row {
        const char* name;
        const char* logged; // "" for none
        const char* why;
    } rows[] = {
        {"Play", "Play", "a visible button"},
        {"Level1", "Level1", "a button inside the scrolling view"},
        {"Accel", "Accel", "a pedal at the bottom-right corner"},
        {"Resume", "", "its panel is hidden and nothing lies under it"},
    };
    for (const Row& r : rows) {
        Sandbox s;
        ASSERT_TRUE(s.loaded) << s.error;
        // Cleared after the load, so that a matching line found below can only come from this
        // row's click.
        log::Clear();
        // ClickOn is expected to return true in all four rows, the hidden Resume included, so what
        // the logger received is what tells a delivered click from a lost one.
        EXPECT_TRUE(s.ui.ClickOn(r.name)) << r.why;
        s.Frame();
        EXPECT_EQ(s.logger()->lastButton, r.logged) << r.why;
        bool inLog = false;
        for (auto& l : log::Lines()) inLog |= l.tag == "button" && l.value == r.logged;
        EXPECT_EQ(inLog, *r.logged != 0) << r.why;
    }
}

TEST(UiSandbox, ShowingThePausePanelCoversTheRest) {
    Sandbox s;
    ASSERT_TRUE(s.loaded) << s.error;
    s.engine.Find("Canvas/PausePanel")->SetActive(true);
    s.ui.ClickOn("Play");
    s.ui.ClickOn("Resume");
    s.Frame();
    // Two clicks are sent and one is counted: the panel takes the place of Play on screen, so only
    // Resume gets through.
    EXPECT_EQ(s.logger()->clicks, 1);
    EXPECT_EQ(s.logger()->lastButton, "Resume");
}

TEST(UiSandbox, TheToggleFlipsOnClick) {
    Sandbox s;
    ASSERT_TRUE(s.loaded) << s.error;
    auto* sound = s.engine.FindObjectOfType<Toggle>();
    ASSERT_TRUE(sound->isOn);
    s.ui.ClickOn("Sound");
    s.Frame();
    EXPECT_FALSE(sound->isOn);
}
