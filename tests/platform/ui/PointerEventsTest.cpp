/*
 * Checks which widget a press, release, click or drag reaches, for a mouse and for several fingers
 * at once. Tests feed pointer events to the UI, run a frame, then read two records: the fixture's
 * recorder holds click names, and a global log holds presses, releases and drags in order. That
 * log outlives a test, so the tests that read it clear it first. Positions are screen pixels, and
 * the middle of the fixture's screen is (640, 360), where a button at offset zero sits.
 */
#include <gtest/gtest.h>

#include "UiTestUtil.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

using namespace fr;
using fr::test::UiFixture;

namespace {

// Pedals, drag listeners and handlers set inside tests append to this one list, so the order
// between a button's events and a scroll view's can be checked.
std::vector<std::string> gLog;

// A pedal: records presses and releases under its object's name.
GameObject* MakePedal(UiFixture& f, const std::string& name, Vec2 pos) {
    GameObject* b = f.MakeButton(name, pos, {200, 150});
    auto* t = b->AddComponent<EventTrigger>();
    // The name is captured by copy because the handler runs after this function has returned, when
    // the reference may no longer be valid.
    t->onPointerDown = [name](const PointerEventData& e) {
        gLog.push_back(name + " down " + std::to_string(e.pointerId));
    };
    t->onPointerUp = [name](const PointerEventData& e) {
        gLog.push_back(name + " up " + std::to_string(e.pointerId));
    };
    return b;
}

// Listens to the drags of the scroll view it sits on.
class DragListener : public Component, public IDragHandler {
  public:
    void OnBeginDrag(const PointerEventData&) override { gLog.push_back("begin"); }
    void OnDrag(const PointerEventData&) override { gLog.push_back("drag"); }
    void OnEndDrag(const PointerEventData&) override { gLog.push_back("end"); }
};

} // namespace

TEST(PointerEvents, ClicksReachTheTopmostActiveButtonOnly) {
    struct Row {
        bool panelActive;
        bool coverTakesPointers;
        const char* clickName;
        std::vector<std::string> expected;
        const char* why;
    } rows[] = {
        {false, true, "Play", {"Play"}, "nothing on top"},
        {false, true, "Close", {"Play"}, "the inactive panel's button sits over Play: Play gets it"},
        {true, true, "Close", {"Close"}, "the panel is shown: its button is on top"},
        {true, true, "Play", {"Close"}, "Play is covered by the shown panel's button"},
        {false, false, "Missing", {}, "no such widget"},
    };
    for (const Row& r : rows) {
        UiFixture f;
        f.MakeButton("Play", {0, 0}, {300, 100});
        GameObject* panel = f.MakePanel("Panel", r.panelActive);
        // Both buttons share a centre, and Close at 200 x 80 fits inside Play's 300 x 100, so a
        // click in the middle of either lies over both.
        f.MakeButton("Close", {0, 0}, {200, 80}, panel);
        // The click goes to whatever is topmost at the named widget's place, so the result only
        // tells that the widget was found. It is true for Close on the hidden panel, although Play
        // receives that click.
        bool found = f.ui.ClickOn(r.clickName);
        EXPECT_EQ(found, std::string(r.clickName) != "Missing") << r.why;
        f.Frame();
        EXPECT_EQ(f.recorder->clicks, r.expected) << r.why;
    }
}

TEST(PointerEvents, APanelImageBlocksWhatLiesUnderIt) {
    UiFixture f;
    f.MakeButton("Play", {0, 0}, {300, 100});
    f.MakePanel("Cover", true);
    f.ui.ClickOn("Play");
    f.Frame();
    EXPECT_TRUE(f.recorder->clicks.empty());
    // The cover was made after Play and lies on top of it. The single click expected below also
    // shows that the blocked one was not delivered late.
    f.engine.Find("Canvas/Cover")->GetComponent<Image>()->raycastTarget = false;
    f.ui.ClickOn("Play");
    f.Frame();
    EXPECT_EQ(f.recorder->clicks, std::vector<std::string>{"Play"})
        << "a cover that ignores pointers lets them through";
}

TEST(PointerEvents, ALabelOnAButtonPassesTheClickToIt) {
    UiFixture f;
    GameObject* b = f.MakeButton("Next", {0, 0}, {300, 100});
    // Anchors from 0 to 1 with no extra size make the label cover the whole button. The label has
    // no Button of its own, so the recorded name must be that of its parent.
    GameObject* label = f.Rect("Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, b);
    label->AddComponent<Text>()->text = "Next";
    f.ui.ClickOn("Label");
    f.Frame();
    EXPECT_EQ(f.recorder->clicks, std::vector<std::string>{"Next"});
}

TEST(PointerEvents, TwoFingersHoldTwoPedals) {
    gLog.clear();
    UiFixture f;
    GameObject* accel = MakePedal(f, "Accel", {400, -200});
    GameObject* brake = MakePedal(f, "Brake", {-400, -200});
    f.ui.PointerDownOn("Accel", 1);
    f.ui.PointerDownOn("Brake", 2);
    f.Frame();
    EXPECT_TRUE(accel->GetComponent<Button>()->isPressed());
    EXPECT_TRUE(brake->GetComponent<Button>()->isPressed());
    EXPECT_EQ(f.ui.pointersDown(), 2);
    // Only pointer 1 is lifted while both are down. The ids keep the presses apart; a press state
    // shared between pointers would free the brake too.
    f.ui.PointerUpOn("Accel", 1);
    f.Frame();
    EXPECT_FALSE(accel->GetComponent<Button>()->isPressed());
    EXPECT_TRUE(brake->GetComponent<Button>()->isPressed()) << "the other finger still holds the brake";
    f.ui.PointerUpOn("Brake", 2);
    f.Frame();
    EXPECT_EQ(gLog, (std::vector<std::string>{"Accel down 1", "Brake down 2", "Accel up 1", "Brake up 2"}));
    EXPECT_EQ(f.recorder->clicks, (std::vector<std::string>{"Accel", "Brake"}))
        << "a release on the pedal clicks it";
}

TEST(PointerEvents, AFingerReleasedOffTheButtonReleasesItWithoutAClick) {
    gLog.clear();
    UiFixture f;
    MakePedal(f, "Accel", {0, 0});
    f.ui.PointerDownOn("Accel", 5);
    // The pedal spans 540 to 740 across and 285 to 435 down, so (5, 5) is off it. The release must
    // still reach the pedal, or it would stay held, but it makes no click.
    f.ui.PointerMove(5, {5, 5});
    f.ui.PointerUp(5, {5, 5});
    f.Frame();
    EXPECT_EQ(gLog, (std::vector<std::string>{"Accel down 5", "Accel up 5"}));
    EXPECT_TRUE(f.recorder->clicks.empty());
}

TEST(PointerEvents, TouchMadeMouseEventsAreIgnored) {
    gLog.clear();
    UiFixture f;
    MakePedal(f, "Accel", {0, 0});
    // The point lies right over the pedal, so an empty log means that the source was ignored and
    // not that the press missed.
    f.ui.OnPointerEvent(PointerPhase::Down, PointerSource::TouchMouse, 0, {640, 360});
    f.Frame();
    EXPECT_TRUE(gLog.empty());
    f.ui.OnPointerEvent(PointerPhase::Down, PointerSource::Touch, 3, {640, 360});
    // The id 99 passed in does not reach the handler: the mouse is reported as -1. Both presses
    // land on the same pedal and each is logged.
    f.ui.OnPointerEvent(PointerPhase::Down, PointerSource::Mouse, 99, {640, 360});
    f.Frame();
    EXPECT_EQ(gLog, (std::vector<std::string>{"Accel down 3", "Accel down -1"}))
        << "a real mouse is pointer -1";
}

TEST(PointerEvents, ASecondDownWithoutUpReleasesTheFirstPress) {
    gLog.clear();
    UiFixture f;
    MakePedal(f, "Accel", {0, 0});
    f.ui.PointerDownOn("Accel", 1);
    // The id is the same and no up came between, so the first press is closed before the second
    // begins. That is why the log has an up in the middle and pressCount ends at 1, not 2.
    f.ui.PointerDownOn("Accel", 1);
    f.Frame();
    EXPECT_EQ(gLog, (std::vector<std::string>{"Accel down 1", "Accel up 1", "Accel down 1"}));
    EXPECT_EQ(f.engine.Find("Canvas/Accel")->GetComponent<Button>()->pressCount(), 1);
}

// A view over the whole screen with content 3000 units wide, so on 1280 there is room to scroll.
// Level1 hangs on the view and not on the content, so it stays put while the content moves.
// DragListener sits on the same object as the ScrollRect and logs the drags that scroll it.
struct ScrollFixture : UiFixture {
    GameObject* view;
    RectTransform* content;
    ScrollFixture() {
        view = Rect("View", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        view->AddComponent<Image>()->color = {0, 0, 0, 0.2f};
        auto* scroll = view->AddComponent<ScrollRect>();
        view->AddComponent<DragListener>();
        GameObject* c = Rect("Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {3000, 0}, view);
        content = c->GetComponent<RectTransform>();
        scroll->content = content;
        MakeButton("Level1", {0, 0}, {300, 200}, view);
    }
};

TEST(PointerEvents, DraggingAScrollViewFromAButtonTakesThePressOver) {
    gLog.clear();
    ScrollFixture f;
    auto* trigger = f.engine.Find("Canvas/View/Level1")->AddComponent<EventTrigger>();
    trigger->onPointerDown = [](const PointerEventData&) { gLog.push_back("button down"); };
    trigger->onPointerUp = [](const PointerEventData&) { gLog.push_back("button up"); };
    f.ui.PointerDown(1, {640, 360});
    f.ui.PointerMove(1, {645, 360}); // under the threshold: still a press
    // At 40 pixels from the press this move passes the threshold: the button is released, the drag
    // begins, and the same move already counts as the first drag. The next move gives the second.
    f.ui.PointerMove(1, {600, 360});
    f.ui.PointerMove(1, {540, 365});
    f.ui.PointerUp(1, {540, 365});
    f.Frame();
    EXPECT_EQ(gLog, (std::vector<std::string>{"button down", "button up", "begin", "drag", "drag", "end"}));
    EXPECT_TRUE(f.recorder->clicks.empty()) << "a drag is not a click";
    // From where the drag began (600) to the release (540); the threshold's few pixels do not jump.
    EXPECT_FLOAT_EQ(f.content->anchoredPosition.x, -60) << "content follows the pointer horizontally only";
    // The pointer ends 5 pixels lower than it started, and that must not move the content.
    EXPECT_FLOAT_EQ(f.content->anchoredPosition.y, 0);
}

TEST(PointerEvents, AShortWiggleIsStillAClick) {
    gLog.clear();
    ScrollFixture f;
    f.ui.PointerDown(1, {640, 360});
    // Six across and two down is about 6.3 pixels, still under the threshold. Level1 has no
    // trigger in this test, so the log could only hold drag events.
    f.ui.PointerMove(1, {646, 362});
    f.ui.PointerUp(1, {646, 362});
    f.Frame();
    EXPECT_TRUE(gLog.empty()) << "no drag under the threshold";
    EXPECT_EQ(f.recorder->clicks, std::vector<std::string>{"Level1"});
}

TEST(PointerEvents, AButtonHandlerCanBeNamedOrSetInCode) {
    UiFixture f;
    GameObject* other = f.engine.CreateObject("Controller");
    auto* rec = other->AddComponent<fr::test::ClickRecorder>();
    GameObject* b = f.MakeButton("Home", {0, 0}, {100, 100});
    // Without a handler, clicks go to the canvas's recorder, as in the tests above. One set on the
    // button takes its place, so the canvas's recorder stays empty.
    b->GetComponent<Button>()->handler = other;
    f.ui.ClickOn("Home");
    f.Frame();
    EXPECT_EQ(rec->clicks, std::vector<std::string>{"Home"}) << "the named handler, not the canvas";
    EXPECT_TRUE(f.recorder->clicks.empty());
    std::string got;
    b->GetComponent<Button>()->onClick = [&](const std::string& n) { got = n; };
    f.ui.ClickOn("Home");
    f.Frame();
    EXPECT_EQ(got, "Home");
    b->GetComponent<Button>()->interactable = false;
    // Emptied so that the name left by the earlier click can't pass for a new one; onClick is
    // still set, and only interactable has changed.
    got.clear();
    f.ui.ClickOn("Home");
    f.Frame();
    EXPECT_EQ(got, "") << "a button that is not interactable does nothing";
}
