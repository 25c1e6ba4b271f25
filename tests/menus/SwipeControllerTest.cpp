/*
 * Checks the level selector's swipe panel at three depths: the choice of the nearest button as a
 * plain function, a release with the panel placed by hand, and a whole drag through pointer
 * events. Buttons stand 440 apart, so the panel comes to rest at 0, -440 or -880.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "menus/MenuRig.h"
#include "menus/SwipeController.h"

using namespace fr;
using fr::test::MenuRig;

namespace {

TEST(SwipeController, NearestButtonTakesTheHighestIndexOnATie) {
    struct Row {
        std::vector<float> d;
        float smallest;
        int previous, expected;
        const char* why;
    } rows[] = {
        {{10, 200, 400}, 10, 2, 0, "plainly nearest"},
        {{220, 220, 660}, 220, 0, 1, "exact tie between 0 and 1: the higher wins"},
        {{5, 5, 5}, 5, 0, 2, "all equal: the last"},
        {{30, 40, 50}, 0, 1, 1, "no distance equals the smallest (clamped in the race scene): unchanged"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Buttons are matched by equality with the smallest distance, and a later match replaces
        // an earlier one: for 220, 220, 660 index 0 matches, then index 1. With no match the
        // previous index stays.
        EXPECT_EQ(SwipeController::NearestButton(r.d, r.smallest, r.previous), r.expected);
    }
}

TEST(SwipeController, ReleasedPanelGlidesToTheNearestLevel) {
    struct Row {
        float releasedAt; ///< panel x when let go
        float settlesAt;
        const char* why;
    } rows[] = {
        {-150, 0, "nearer level 1"},
        {-300, -440, "past halfway: level 2"},
        {-220, -440, "exactly halfway: the higher index"},
        {-1200, -880, "dragged past the last: back to level 3"},
        {300, 0, "dragged before the first"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        MenuRig rig;
        rig.Load("LevelSelection");
        auto* swipe = rig.Find("Canvas/Level View")->GetComponent<SwipeController>();
        ASSERT_NE(swipe, nullptr);
        EXPECT_EQ(swipe->btnDistane, 440);
        RectTransform* panel = swipe->scrollPanel.get();
        swipe->StartDrag();
        // The drag must have begun first, or the glide would pull the panel away from the position
        // set here.
        panel->anchoredPosition.x = r.releasedAt;
        rig.Frames(2);
        EXPECT_EQ(panel->anchoredPosition.x, r.releasedAt) << "left alone while dragged";
        swipe->EndDrag();
        rig.Frames(120);
        EXPECT_NEAR(panel->anchoredPosition.x, r.settlesAt, 0.5f);
    }
}

TEST(SwipeController, DraggingThePanelByPointerHoldsTheGlide) {
    MenuRig rig;
    rig.Load("LevelSelection");
    auto* swipe = rig.Find("Canvas/Level View")->GetComponent<SwipeController>();
    UiSystem& ui = rig.e().GetSystem<UiSystem>();
    ui.PointerDown(kMousePointerId, {900, 360});
    rig.Frames(1);
    // Ten moves of 40 bring the pointer from 900 to 500, where it is also released. The 400
    // travelled is past the halfway mark of 220, so level 2 is the nearest.
    for (int i = 1; i <= 10; ++i) {
        ui.PointerMove(kMousePointerId, {900.0f - 40 * i, 360});
        rig.Frames(1);
    }
    EXPECT_TRUE(swipe->dragging);
    ui.PointerUp(kMousePointerId, {500, 360});
    rig.Frames(120);
    EXPECT_FALSE(swipe->dragging);
    EXPECT_NEAR(swipe->scrollPanel->anchoredPosition.x, -440, 0.5f) << "a 400-pixel swipe lands on level 2";
    EXPECT_EQ(swipe->minButtonDist, 1);
}

} // namespace
