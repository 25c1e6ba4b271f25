#include <gtest/gtest.h>

#include <cmath>

#include "UiTestUtil.h"

using namespace fr;
using fr::test::UiFixture;

TEST(CanvasScale, BlendsWidthAndHeightInLogSpace) {
    struct Row {
        Vec2 screen;
        float match;
        float scale;
        const char* why;
    } rows[] = {
        {{1280, 720}, 0.5f, 1.0f, "the reference screen"},
        {{2560, 1440}, 0.5f, 2.0f, "same aspect, twice the pixels"},
        {{2340, 1080}, 1.0f, 1.5f, "phone, scaled by height"},
        {{2340, 1080}, 0.0f, 2340.0f / 1280.0f, "phone, scaled by width"},
        {{2340, 1080}, 0.5f, std::sqrt(1.5f * 2340.0f / 1280.0f), "phone, halfway in log space"},
        {{0, 0}, 0.5f, 1.0f, "no screen yet"},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(Canvas::ScaleFor(r.screen, {1280, 720}, r.match), r.scale, 1e-4f) << r.why;
}

// Widgets anchored to an edge keep their distance to it, in canvas units, on any aspect ratio.
TEST(Layout, AnchorsKeepWidgetsAtTheirEdges) {
    struct Row {
        Vec2 aMin, aMax, pivot, pos, size;
        // expected distances in canvas units from the screen edges: left, bottom, right, top (<0: unchecked)
        float left, bottom, right, top;
        const char* why;
    } rows[] = {
        {{0, 0}, {0, 0}, {0, 0}, {20, 30}, {200, 100}, 20, 30, -1, -1, "bottom-left pedal"},
        {{1, 0}, {1, 0}, {1, 0}, {-20, 30}, {200, 100}, -1, 30, 20, -1, "bottom-right pedal"},
        {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {80, 80}, -1, -1, 10, 10, "pause button top-right"},
        {{0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {-40, 60}, 20, -1, 20, 5, "stretched top bar with margins"},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, 0, 0, 0, 0, "full-screen panel"},
    };
    for (Vec2 screen : {Vec2{1280, 720}, Vec2{2340, 1080}, Vec2{1080, 2340}}) {
        UiFixture f(screen);
        float s = f.canvas->GetComponent<Canvas>()->ScaleFor(screen);
        std::vector<GameObject*> objs;
        for (const Row& r : rows) objs.push_back(f.Rect(r.why, r.aMin, r.aMax, r.pivot, r.pos, r.size));
        f.ui.Layout();
        for (size_t i = 0; i < std::size(rows); ++i) {
            const Row& r = rows[i];
            Rect2D px = objs[i]->GetComponent<RectTransform>()->screenRect();
            std::string at = std::string(r.why) + " at " + std::to_string(int(screen.x)) + "x" +
                             std::to_string(int(screen.y));
            if (r.left >= 0) {
                EXPECT_NEAR(px.x / s, r.left, 1e-3f) << at;
            }
            if (r.right >= 0) {
                EXPECT_NEAR((screen.x - px.x - px.w) / s, r.right, 1e-3f) << at;
            }
            if (r.top >= 0) {
                EXPECT_NEAR(px.y / s, r.top, 1e-3f) << at;
            }
            if (r.bottom >= 0) {
                EXPECT_NEAR((screen.y - px.y - px.h) / s, r.bottom, 1e-3f) << at;
            }
        }
    }
}

TEST(Layout, ChildRectsFollowTheirParentAndSizeInCanvasUnits) {
    UiFixture f({2560, 1440}); // scale 2
    GameObject* panel = f.Rect("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {400, 200});
    GameObject* child = f.Rect("Child", {0, 0}, {0.5f, 1}, {0, 0}, {10, 0}, {0, -20}, panel);
    f.ui.Layout();
    // Panel: centre (640 + 100, 360), 400 x 200 -> canvas x 540..940, y 260..460.
    EXPECT_EQ(panel->GetComponent<RectTransform>()->rect(), (UiRect{540, 260, 400, 200}));
    EXPECT_EQ(child->GetComponent<RectTransform>()->rect(), (UiRect{550, 260, 200, 180}));
    // On screen: doubled, y measured from the top.
    EXPECT_EQ(child->GetComponent<RectTransform>()->screenRect(), (Rect2D{1100, 1440 - 440 * 2, 400, 360}));
}

TEST(Layout, ScreenRectOfAnInactiveWidgetIsStillKnown) {
    UiFixture f;
    GameObject* panel = f.MakePanel("Panel", false);
    GameObject* b = f.MakeButton("Deep", {0, 0}, {100, 50}, panel);
    Rect2D r;
    ASSERT_TRUE(f.ui.ScreenRectOf(*b, r));
    EXPECT_EQ(r, (Rect2D{590, 335, 100, 50}));
    GameObject* loose = f.engine.CreateObject("NotUi");
    EXPECT_FALSE(f.ui.ScreenRectOf(*loose, r)) << "no canvas above it";
}
