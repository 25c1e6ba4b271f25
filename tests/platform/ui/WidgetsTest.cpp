/*
 * Builds sliders, toggles, scrollbars and scroll views in code on a 1280 by 720 canvas and checks
 * their values, rects and draw list. Values are set directly or through pointer calls on UiSystem.
 * Pointer input is followed by a Frame before its effect is checked, while rect checks need only
 * Layout. One canvas unit is one pixel here, so the expected positions can be worked out from the
 * anchors and sizes passed to the builders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UiTestUtil.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

using namespace fr;
using fr::test::UiFixture;

namespace {

// A 400-unit slider at the screen centre: Slider > Fill Area (stretched) > Fill.
struct SliderFixture : UiFixture {
    Slider* slider;
    RectTransform* fill;
    RectTransform* area;
    SliderFixture() {
        GameObject* s = Rect("Health", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 40});
        s->AddComponent<Image>()->color = {0.2f, 0.2f, 0.2f, 1};
        slider = s->AddComponent<Slider>();
        // Anchors from 0 to 1 with a zero size make the area exactly as large as the slider, 400
        // by 40.
        GameObject* a = Rect("Fill Area", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, s);
        // Both x anchors are 0 and the size is zero, so the fill has no width of its own; whatever
        // width the tests measure was given to it by the slider.
        GameObject* f = Rect("Fill", {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, a);
        f->AddComponent<Image>()->color = {0, 1, 0, 1};
        area = a->GetComponent<RectTransform>();
        fill = f->GetComponent<RectTransform>();
        slider->fillRect = fill;
    }
};

} // namespace

TEST(Slider, ValueIsClampedAndTheFillIsProportional) {
    // Comparisons with NaN are false, so a plain min and max clamp can let it through; the row
    // using it expects the value to end at 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float min, max;
        bool whole;
        float set;
        float value, fraction;
        const char* why;
    } rows[] = {
        {0, 1, false, 0.25f, 0.25f, 0.25f, "inside the range"},
        {0, 1, false, -0.0025f, 0, 0, "health below zero shows as zero"},
        {0, 1, false, 5, 1, 1, "above the maximum"},
        {0, 100, false, 50, 50, 0.5f, "a fuel gauge in seconds"},
        {0, 1, false, nan, 0, 0, "NaN does not stick"},
        {0, 10, true, 2.6f, 3, 0.3f, "whole numbers round"},
        {5, 5, false, 7, 5, 0, "an empty range"},
    };
    for (const Row& r : rows) {
        SliderFixture f;
        f.slider->minValue = r.min;
        f.slider->maxValue = r.max;
        f.slider->wholeNumbers = r.whole;
        // The range and the rounding flag are set first, because SetValue is checked against them.
        f.slider->SetValue(r.set);
        EXPECT_FLOAT_EQ(f.slider->value(), r.value) << r.why;
        // The fraction is the value's place in the range: 2.6 rounds to 3, which is 0.3 of 0..10
        // and a fill 120 wide. With min equal to max there is no span to divide by, and 0 is
        // expected.
        EXPECT_FLOAT_EQ(f.slider->normalizedValue(), r.fraction) << r.why;
        f.ui.Layout();
        EXPECT_NEAR(f.fill->screenRect().w, 400 * r.fraction, 1e-3f) << r.why;
        EXPECT_FLOAT_EQ(f.fill->screenRect().x, f.area->screenRect().x)
            << r.why << ": the fill grows from the left";
    }
}

TEST(Slider, ChangingTheRangeReclampsTheValueRead) {
    SliderFixture f;
    f.slider->maxValue = 100;
    f.slider->SetValue(80);
    // maxValue is written after SetValue and nothing sets the value again, so the stored 80 has to
    // be brought into 0..1 by the time it is read.
    f.slider->maxValue = 1;
    EXPECT_FLOAT_EQ(f.slider->value(), 1);
}

TEST(Slider, PressingAndDraggingSetTheValueFromThePointer) {
    SliderFixture f;
    int changes = 0;
    f.slider->onValueChanged = [&](float) { ++changes; };
    // The press is at x 740, and (740 - 440) / 400 gives 0.75; the move to 540 then gives 0.25.
    f.ui.PointerDown(1, {440 + 300, 360}); // track spans x 440..840
    f.Frame();
    EXPECT_NEAR(f.slider->value(), 0.75f, 1e-4f);
    f.ui.PointerMove(1, {440 + 100, 360});
    f.Frame();
    EXPECT_NEAR(f.slider->value(), 0.25f, 1e-4f) << "sliders follow from the first pixel";
    // No move to 2000 was sent, so the release must apply its own position before the drag ends.
    f.ui.PointerUp(1, {2000, 360});
    f.Frame();
    EXPECT_FLOAT_EQ(f.slider->value(), 1) << "dragged past the end";
    // One call each for the press, the move and the release.
    EXPECT_EQ(changes, 3);
    f.slider->interactable = false;
    // This press at x 640 would set 0.5 if the slider still took pointers.
    f.ui.PointerDown(2, {440 + 200, 360});
    f.Frame();
    EXPECT_FLOAT_EQ(f.slider->value(), 1) << "a gauge that is not interactable ignores pointers";
}

TEST(Toggle, AClickFlipsItAndItsCheckMarkFollows) {
    UiFixture f;
    GameObject* t = f.MakeButton("Sound", {0, 0}, {60, 60});
    // MakeButton also adds a Button; it is turned off so that the Toggle alone handles clicks on
    // this object.
    t->GetComponent<Button>()->SetEnabled(false);
    auto* toggle = t->AddComponent<Toggle>();
    // With stretched anchors the size is added to the parent's, so -10 leaves a mark of 50 by 50
    // inside the 60 by 60 toggle.
    GameObject* check = f.Rect("Check", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-10, -10}, t);
    auto* mark = check->AddComponent<Image>();
    toggle->graphic = mark;
    std::vector<bool> seen;
    toggle->onValueChanged = [&](bool on) { seen.push_back(on); };
    // A new Toggle is expected to start on, so the first click turns it off and the second turns
    // it on again.
    f.ui.ClickOn("Sound");
    f.Frame();
    EXPECT_FALSE(toggle->isOn);
    EXPECT_FALSE(mark->enabled());
    f.ui.ClickOn("Sound");
    f.Frame();
    EXPECT_TRUE(toggle->isOn);
    EXPECT_TRUE(mark->enabled());
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(Scrollbar, ValueIsClampedAndMovesTheHandle) {
    struct Row {
        float set, value;
        const char* why;
    } rows[] = {
        {0.5f, 0.5f, "middle"},
        {1.2f, 1, "nudged past the end"},
        {-3, 0, "below the start"},
    };
    for (const Row& r : rows) {
        UiFixture f;
        GameObject* bar = f.Rect("Bar", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {500, 20});
        bar->AddComponent<Image>();
        auto* sb = bar->AddComponent<Scrollbar>();
        // The anchors span the first fifth of the bar, which makes the handle 500 * 0.2 = 100
        // wide, in step with the size set below.
        GameObject* h = f.Rect("Handle", {0, 0}, {0.2f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, bar);
        h->AddComponent<Image>();
        sb->handleRect = h->GetComponent<RectTransform>();
        sb->size = 0.2f;
        sb->SetValue(r.set);
        EXPECT_FLOAT_EQ(sb->value(), r.value) << r.why;
        // Places the rects that are read next. The bar's left edge is at 640 - 250 = 390, so a
        // value of 0.5 puts the handle at 590 and a value of 1 at 790, where its right edge meets
        // the bar's end at 890.
        f.ui.Layout();
        // The handle (100 wide) slides over the free 400 units.
        EXPECT_NEAR(h->GetComponent<RectTransform>()->screenRect().x, 390 + 400 * r.value, 1e-3f) << r.why;
    }
}

TEST(ScrollRect, ItsScrollbarFollowsTheContentAndScrollsIt) {
    UiFixture f;
    GameObject* view = f.Rect("View", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 400});
    view->AddComponent<Image>();
    auto* scroll = view->AddComponent<ScrollRect>();
    // Pinned to the view's left edge by anchor and pivot, so position 0 shows the start of the
    // content; 3000 wide in a view of 1000, it can move 2000 to the left.
    GameObject* content = f.Rect("Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {3000, 0}, view);
    scroll->content = content->GetComponent<RectTransform>();
    GameObject* bar = f.Rect("Bar", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 20}, {1000, 20});
    bar->AddComponent<Image>();
    auto* sb = bar->AddComponent<Scrollbar>();
    scroll->horizontalScrollbar = sb;
    f.Frame(); // starts the scroll view, which listens to its scrollbar
    EXPECT_FLOAT_EQ(sb->value(), 0);
    EXPECT_FLOAT_EQ(sb->size, 1000.0f / 3000.0f);
    // From here on no frame is run: SetValue and Layout alone must carry the change between bar
    // and content, in both directions.
    sb->SetValue(sb->value() + 0.5f); // a screen nudging the bar
    f.ui.Layout();
    EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.x, -1000) << "half of the 2000 units that scroll";
    // The reverse direction: the content is moved by hand to the end of its range, and Layout has
    // to bring the bar to 2000 / 2000 = 1 without the bar then moving the content.
    scroll->content->anchoredPosition.x = -2000;
    f.ui.Layout();
    EXPECT_FLOAT_EQ(sb->value(), 1) << "code that moves the content moves the bar";
    EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.x, -2000) << "without feeding back";
}

TEST(ScrollRect, ContentOutsideTheViewIsClippedForPointers) {
    UiFixture f;
    GameObject* view = f.Rect("View", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    view->AddComponent<Image>()->color = {0, 0, 0, 0};
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* content = f.Rect("Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {2000, 0}, view);
    scroll->content = content->GetComponent<RectTransform>();
    // The content spans canvas x 440..2440 with its centre at 1440; the view shows 440..840.
    f.MakeButton("Far", {-300, 0}, {100, 100}, content);
    // Near is centred at 1440 - 900 = 540, within the view, while Far at 1440 - 300 = 1140 lies
    // beyond the view's right edge at 840.
    f.MakeButton("Near", {-900, 0}, {100, 100}, content);
    f.ui.Layout();
    EXPECT_EQ(f.ui.Raycast({1140, 360}), nullptr) << "outside the view";
    GameObject* near = f.ui.Raycast({540, 360});
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->name, "Near");
}

TEST(DrawList, FollowsSiblingOrderTintsPressedButtonsAndClipsScrollContent) {
    UiFixture f;
    GameObject* b = f.MakeButton("Play", {0, 0}, {200, 100});
    b->GetComponent<Image>()->color = {0, 0, 1, 1};
    GameObject* view = f.Rect("View", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 200}, {300, 100});
    view->AddComponent<Image>()->color = {1, 0, 0, 1};
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* c = f.Rect("Content", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, view);
    scroll->content = c->GetComponent<RectTransform>();
    f.MakeButton("Inside", {0, 0}, {50, 50}, c)->GetComponent<Image>()->color = {0, 1, 0, 1};

    const std::vector<Quad2D>& q = f.ui.BuildDrawList();
    // The three quads are Play, View and Inside; Content has no Image and so adds none.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].color, (Color{0, 0, 1, 1})) << "first sibling drawn first";
    EXPECT_FALSE(q[1].clipped) << "the view itself is not clipped";
    EXPECT_TRUE(q[2].clipped);
    EXPECT_EQ(q[2].clip, view->GetComponent<RectTransform>()->screenRect());

    f.ui.PointerDownOn("Play", 1);
    f.Frame();
    // Kept as a copy of the colour, taken while the button is still held.
    const Color pressed = f.ui.BuildDrawList()[0].color;
    EXPECT_LT(pressed.b, 1.0f) << "a held button is drawn darker";
    f.ui.PointerUpOn("Play", 1);
    f.Frame();
    // Compared exactly, so the tint must be worked out from the image's own colour and not written
    // into it.
    EXPECT_EQ(f.ui.BuildDrawList()[0].color, (Color{0, 0, 1, 1}));
}

TEST(Canvas, ANestedCanvasIsDrawnOnce) {
    UiFixture f;
    GameObject* inner = f.Rect("Inner", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    inner->AddComponent<Canvas>();
    inner->AddComponent<Image>();
    // The inner object has the only Image. Drawing it both as a child of the outer canvas and as a
    // canvas of its own would give two quads.
    EXPECT_EQ(f.ui.BuildDrawList().size(), 1u);
}
