/*
 * Checks how anchors, pivots, offsets and sizes become rects on a canvas, and that a layout
 * reusing gathered data agrees with one gathered anew. Canvas rects count y up from the bottom in
 * canvas units; screen rects count y down from the top in pixels, and the canvas scale links the
 * two. Expected values come mostly from tables of rows, laid out in a fixture. The last test
 * changes a scene after two layouts, takes a snapshot, makes the UI forget what it gathered, and
 * compares with a second snapshot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"

using namespace fr;
using fr::test::UiFixture;

// The blend is a geometric mean weighted by match. For 2340 x 1080 against 1280 x 720 the ratios
// are 1.828 by width and 1.5 by height; match 0.5 gives sqrt(1.5 * 1.828) = 1.656, a little below
// the plain average of 1.664. A screen of zero size has no usable ratio and must give 1.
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
    // In the stretched row the size is added to the anchored span: a width of -40 with the pivot
    // in the middle takes 20 units off each side. The offset of -5 with the pivot at the top
    // leaves 5 units above the bar.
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
    // The wide and the tall screen differ in aspect from 1280 x 720, so a widget tied to the wrong
    // edge or an offset left unscaled shows up there.
    for (Vec2 screen : {Vec2{1280, 720}, Vec2{2340, 1080}, Vec2{1080, 2340}}) {
        UiFixture f(screen);
        float s = f.canvas->GetComponent<Canvas>()->ScaleFor(screen);
        std::vector<GameObject*> objs;
        // The rows share one canvas per screen, and objs keeps their order, so index i below pairs
        // a widget with its expected distances.
        for (const Row& r : rows) objs.push_back(f.Rect(r.why, r.aMin, r.aMax, r.pivot, r.pos, r.size));
        f.ui.Layout();
        for (size_t i = 0; i < std::size(rows); ++i) {
            const Row& r = rows[i];
            Rect2D px = objs[i]->GetComponent<RectTransform>()->screenRect();
            std::string at = std::string(r.why) + " at " + std::to_string(int(screen.x)) + "x" +
                             std::to_string(int(screen.y));
            // Dividing by the scale turns pixels back into canvas units. Zero is a real
            // expectation, as for the full-screen panel, so only negative values skip the check.
            if (r.left >= 0) {
                EXPECT_NEAR(px.x / s, r.left, 1e-3f) << at;
            }
            if (r.right >= 0) {
                EXPECT_NEAR((screen.x - px.x - px.w) / s, r.right, 1e-3f) << at;
            }
            if (r.top >= 0) {
                EXPECT_NEAR(px.y / s, r.top, 1e-3f) << at;
            }
            // Screen y runs downwards, so the bottom distance is what remains below the rect:
            // screen height less its top and its height.
            if (r.bottom >= 0) {
                EXPECT_NEAR((screen.y - px.y - px.h) / s, r.bottom, 1e-3f) << at;
            }
        }
    }
}

TEST(Layout, ChildRectsFollowTheirParentAndSizeInCanvasUnits) {
    UiFixture f({2560, 1440}); // scale 2
    GameObject* panel = f.Rect("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {400, 200});
    // The child spans anchors 0 to 0.5 of the panel's 400 units, so it is 200 wide and starts 10
    // to the right of 540. Its height is the panel's 200 less 20, and the pivot at the bottom
    // leaves that gap at the top.
    GameObject* child = f.Rect("Child", {0, 0}, {0.5f, 1}, {0, 0}, {10, 0}, {0, -20}, panel);
    f.ui.Layout();
    // Panel: centre (640 + 100, 360), 400 x 200 -> canvas x 540..940, y 260..460.
    EXPECT_EQ(panel->GetComponent<RectTransform>()->rect(), (UiRect{540, 260, 400, 200}));
    // The child's top edge is at canvas y 260 + 180 = 440, which is the 440 used in the screen
    // check below.
    EXPECT_EQ(child->GetComponent<RectTransform>()->rect(), (UiRect{550, 260, 200, 180}));
    // On screen: doubled, y measured from the top.
    EXPECT_EQ(child->GetComponent<RectTransform>()->screenRect(), (Rect2D{1100, 1440 - 440 * 2, 400, 360}));
}

TEST(Layout, ScreenRectOfAnInactiveWidgetIsStillKnown) {
    UiFixture f;
    GameObject* panel = f.MakePanel("Panel", false);
    GameObject* b = f.MakeButton("Deep", {0, 0}, {100, 50}, panel);
    Rect2D r;
    // No Layout call comes first and the panel above the button is inactive, yet the rect must be
    // worked out. A 100 x 50 button centred on 1280 x 720 starts at 640 - 50 = 590 and 360 - 25 =
    // 335.
    ASSERT_TRUE(f.ui.ScreenRectOf(*b, r));
    EXPECT_EQ(r, (Rect2D{590, 335, 100, 50}));
    GameObject* loose = f.engine.CreateObject("NotUi");
    EXPECT_FALSE(f.ui.ScreenRectOf(*loose, r)) << "no canvas above it";
}

namespace {

/// What a layout shows: every quad drawn, every rect, and what a pointer would hit on a grid.
struct Shown {
    std::vector<Quad2D> quads;
    std::vector<Rect2D> rects;
    std::vector<GameObject*> hits;
};

Shown Show(UiFixture& f) {
    Shown s;
    s.quads = f.ui.BuildDrawList();
    for (GameObject* o : f.engine.objects())
        if (auto* rt = o->GetComponent<RectTransform>()) s.rects.push_back(rt->screenRect());
    // Probes 18 rows of 32 points, 10 to 690 down and 10 to 1250 across. The grid does not follow
    // a changed screen size: at 1000 x 700 the right-hand points lie off the screen.
    for (float y = 10; y < 720; y += 40)
        for (float x = 10; x < 1280; x += 40) s.hits.push_back(f.ui.Raycast({x, y}));
    return s;
}

void ExpectSame(const Shown& kept, const Shown& fresh) {
    // ASSERT leaves this function when the counts differ, so the loop can't index past the shorter
    // list; the rects and hits are then not compared. The caller carries on with its next row.
    ASSERT_EQ(kept.quads.size(), fresh.quads.size());
    for (size_t i = 0; i < kept.quads.size(); ++i) {
        SCOPED_TRACE("quad " + std::to_string(i));
        const Quad2D &a = kept.quads[i], &b = fresh.quads[i];
        EXPECT_EQ(a.rect, b.rect);
        EXPECT_EQ(a.clipped, b.clipped);
        EXPECT_EQ(a.clip, b.clip);
        EXPECT_EQ(a.texture, b.texture);
        EXPECT_TRUE(a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
                    a.color.a == b.color.a);
    }
    EXPECT_EQ(kept.rects, fresh.rects);
    // Hits are compared as pointers, which works because both snapshots come from the same fixture
    // and its objects.
    EXPECT_EQ(kept.hits, fresh.hits);
}

} // namespace

// The layout keeps what it gathered from one frame to the next: after any change the game makes,
// what it shows must be what a layout made from scratch shows.
TEST(Layout, AKeptLayoutFollowsEveryChangeAsAFreshOneWould) {
    struct Scene {
        GameObject *panel, *button, *hidden, *bar, *fill, *view, *content, *item;
        Slider* slider;
    };
    auto build = [](UiFixture& f) {
        Scene s{};
        // Fills the left half of the canvas with a margin of 10: on 1280 x 720 the half is 640
        // wide, less 20 is 620, starting at 10.
        s.panel = f.Rect("Panel", {0, 0}, {0.5f, 1}, {0, 0}, {10, 10}, {-20, -20});
        s.panel->AddComponent<Image>();
        s.button = f.MakeButton("Button", {0, 0}, {120, 60}, s.panel);
        s.hidden = f.MakePanel("Hidden", false);
        s.bar = f.Rect("Bar", {0.6f, 0.1f}, {0.9f, 0.15f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        s.fill = f.Rect("Fill", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, s.bar);
        s.fill->AddComponent<Image>();
        s.slider = s.bar->AddComponent<Slider>();
        s.slider->fillRect = s.fill->GetComponent<RectTransform>();
        s.slider->SetValue(0.5f);
        s.view = f.Rect("View", {0.6f, 0.5f}, {0.9f, 0.8f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        s.view->AddComponent<Image>();
        // The view is 0.3 of the canvas width, 384 units on 1280, while the content is 900 wide
        // and starts 50 left of the view's edge. This overhang gives the content room to scroll.
        s.content = f.Rect("Content", {0, 0}, {0, 1}, {0, 0}, {-50, 0}, {900, 0}, s.view);
        s.view->AddComponent<ScrollRect>()->content = s.content->GetComponent<RectTransform>();
        s.item = f.MakeButton("Item", {0, 0}, {100, 40}, s.content);
        return s;
    };
    struct Row {
        const char* why;
        std::function<void(UiFixture&, Scene&)> change;
    } rows[] = {
        {"a button moves",
         [](UiFixture&, Scene& s) { s.button->GetComponent<RectTransform>()->anchoredPosition.x = 40; }},
        {"a panel grows and its children follow",
         [](UiFixture&, Scene& s) {
             // On 1280 x 720 the width goes from 620 to 635 and the height from 700 to 640, so
             // both axes change.
             s.panel->GetComponent<RectTransform>()->sizeDelta = {-5, -80};
         }},
        {"a hidden panel is shown", [](UiFixture&, Scene& s) { s.hidden->SetActive(true); }},
        {"a button is switched off", [](UiFixture&, Scene& s) { s.button->SetActive(false); }},
        {"a panel's image is disabled",
         [](UiFixture&, Scene& s) { s.panel->GetComponent<Image>()->SetEnabled(false); }},
        {"an image stops taking pointers",
         [](UiFixture&, Scene& s) { s.button->GetComponent<Image>()->raycastTarget = false; }},
        {"an image is added", [](UiFixture&, Scene& s) { s.bar->AddComponent<Image>(); }},
        {"a widget is made under a panel",
         [](UiFixture& f, Scene& s) {
             f.MakeButton("New", {30, 30}, {50, 50}, s.panel);
         }},
        {"a button is destroyed", [](UiFixture& f, Scene& s) { f.engine.DestroyImmediate(s.button); }},
        {"a button is marked for destruction", [](UiFixture& f, Scene& s) { f.engine.Destroy(s.button); }},
        {"a slider's value changes and its fill follows",
         [](UiFixture&, Scene& s) { s.slider->SetValue(0.2f); }},
        {"the scroll view stops clipping",
         [](UiFixture&, Scene& s) { s.view->GetComponent<ScrollRect>()->clip = false; }},
        {"the content scrolls",
         [](UiFixture&, Scene& s) {
             s.view->GetComponent<ScrollRect>()->SetHorizontalNormalizedPosition(0.7f);
         }},
        {"a widget moves to another parent",
         [](UiFixture&, Scene& s) { s.item->transform().SetParent(&s.panel->transform(), false); }},
        {"the canvas scales by width",
         [](UiFixture& f, Scene&) { f.canvas->GetComponent<Canvas>()->matchWidthOrHeight = 0; }},
        {"the screen changes size",
         [](UiFixture& f, Scene&) {
             f.ui.SetScreenSize({1000, 700});
         }},
        {"the canvas is switched off",
         [](UiFixture& f, Scene&) { f.canvas->GetComponent<Canvas>()->SetEnabled(false); }},
        {"a button is disabled and tinted",
         [](UiFixture&, Scene& s) { s.button->GetComponent<Button>()->interactable = false; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Each row gets a new fixture, so one change can't cause or hide a difference in the next.
        UiFixture f;
        Scene s = build(f);
        f.ui.Layout();
        f.ui.Layout(); // laid out from what it gathered
        r.change(f, s);
        // No Layout call stands between the change and this snapshot, so the calls inside Show
        // have to pick the change up themselves. Adding one here would stop the test from checking
        // that.
        const Shown kept = Show(f);
        f.ui.SceneUnloading(); // forgets what it gathered
        ExpectSame(kept, Show(f));
    }
}
