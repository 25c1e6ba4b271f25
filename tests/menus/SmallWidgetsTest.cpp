/*
 * Runs three small menu components frame by frame on an engine that each test makes for itself.
 * Fields are set directly, frames are run, and the result is read back from the component or from
 * the text it writes. Only the restart test loads a real scene; the others build the few objects
 * they need.
 */
#include <gtest/gtest.h>

#include "menus/LimitPanel.h"
#include "menus/PerformanceStats.h"
#include "menus/mouseSpin.h"
#include "platform/core/Engine.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

using namespace fr;

namespace {

TEST(LimitPanel, HoldsThePanelBetweenMinus500And10) {
    struct Row {
        Vec2 in, out;
        const char* why;
    } rows[] = {
        {{-600, 33}, {-500, 33}, "dragged too far left"},
        {{15, -7}, {10, -7}, "dragged too far right"},
        {{-500, 1}, {-500, 1}, "on the left bound"},
        {{10, 2}, {10, 2}, "on the right bound"},
        {{-200, 40}, {-200, 40}, "inside"},
    };
    Engine e;
    GameObject* o = e.CreateObject("Panel");
    auto* rect = o->AddComponent<RectTransform>();
    o->AddComponent<LimitPanel>();
    // One panel serves every row; its position is overwritten each time, so no row depends on the
    // one before.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        rect->anchoredPosition = r.in;
        e.Frame(1.0 / 60);
        EXPECT_EQ(rect->anchoredPosition.x, r.out.x);
        EXPECT_EQ(rect->anchoredPosition.y, r.out.y) << "y is never touched";
    }
}

TEST(mouseSpin, LeavesTheObjectAloneWithoutThePointerButton) {
    Engine e;
    GameObject* target = e.CreateObject("Car");
    target->transform().SetPosition({5, 0, 5});
    GameObject* o = e.CreateObject("Camera");
    o->transform().SetEulerAngles({10, 20, 0});
    const Quat before = o->transform().rotation();
    o->AddComponent<mouseSpin>()->player = target;
    for (int i = 0; i < 10; ++i) e.Frame(1.0 / 60);
    const Quat after = o->transform().rotation();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(after.w, before.w);
}

TEST(PerformanceStats, CountsAWindowOfGameTimeAndStandsStillWhilePaused) {
    // Sixteen steps add up to exactly 1.0, so the frame that closes a window is predictable; a
    // step of 1/60 would bring rounding into it.
    constexpr double kDt = 0.0625; // sixteen frames a second, exact in binary
    Engine e;
    GameObject* o = e.CreateObject("FPS");
    auto* text = o->AddComponent<Text>();
    auto* stats = o->AddComponent<PerformanceStats>();
    stats->fpsText = text;
    e.Frame(kDt);
    EXPECT_EQ(text->text, "FPS: 0") << "the first frame closes an empty window";
    for (int i = 0; i < 16; ++i) e.Frame(kDt);
    EXPECT_EQ(text->text, "FPS: 15") << "a one-second window, the closing frame not counted";

    e.time.timeScale = 0;
    for (int i = 0; i < 30; ++i) e.Frame(kDt);
    EXPECT_EQ(text->text, "FPS: 15") << "no game time passes: the window never closes";
    EXPECT_EQ(stats->frames, 30) << "paused frames are still counted";

    e.time.timeScale = 1;
    // The 30 paused frames plus 15 running ones make 45; the sixteenth closes the window and is
    // left out, as before the pause.
    for (int i = 0; i < 16; ++i) e.Frame(kDt);
    EXPECT_EQ(text->text, "FPS: 45") << "the next figure includes the paused frames";
}

TEST(PerformanceStats, RestartReloadsAPausedSceneAtNormalSpeed) {
    Engine e;
    ASSERT_TRUE(e.LoadSceneNow("MainMenu"));
    e.Frame(1.0 / 60);
    e.time.timeScale = 0;
    auto* stats = e.FindObjectOfType<PerformanceStats>();
    ASSERT_NE(stats, nullptr);
    // Kept only to compare addresses: the reload replaces the scene's objects, so it must not be
    // dereferenced after the restart.
    GameObject* before = e.Find("Canvas");
    stats->Restart();
    // The time scale is back within the call itself, while the reload is given a few frames to
    // happen.
    EXPECT_EQ(e.time.timeScale, 1);
    for (int i = 0; i < 5; ++i) e.Frame(1.0 / 60);
    EXPECT_EQ(e.activeSceneName(), "MainMenu");
    EXPECT_NE(e.Find("Canvas"), before) << "a new copy of the scene";
}

TEST(PerformanceStats, ASettingHidesTheCorner) {
    Engine e;
    GameObject* o = e.CreateObject("FPS");
    auto* text = o->AddComponent<Text>();
    // The component sits on a different object from the text, so the check below shows that the
    // text's object is the one switched off.
    auto* stats = e.CreateObject("Stats")->AddComponent<PerformanceStats>();
    stats->fpsText = text;
    stats->showFps = false;
    e.Frame(1.0 / 60);
    EXPECT_FALSE(o->activeSelf());
}

} // namespace
