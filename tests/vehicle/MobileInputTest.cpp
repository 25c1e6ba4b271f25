/*
 * Checks the touch controls' state and the on-screen controls that drive it. The first tests call
 * the `MobileInput` setters directly or run a frame to let its start-up code act, then read its
 * fields, the log or the global `Screen` settings. The later ones use `TouchRig`, where pointer
 * events go through the UI system to a `MobileInputControl`, which in turn holds or releases a
 * pedal on the shared `MobileInput`. They run a frame between a pointer event and the check of its
 * result.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Application.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "progress/PrefKeys.h"
#include "vehicle/MobileInput.h"

using namespace fr;

namespace {

// Only a stock of exactly 0 frees both latches: `b0` is freed at 0 and below, `bCheck` at 0 and
// above. The function is called on the class, so no engine or stored stock is needed.
TEST(MobileInput, BoostReleaseFreesTheLatchesTheStockAllows) {
    struct Row {
        int stock;
        bool b0, bCheck;
        const char* why;
    } rows[] = {
        {3, false, true, "charges left: refill may run again, no shop notice"},
        {1, false, true, "one charge is still a charge"},
        {0, true, true, "empty: the next press may open the shop"},
        {-1, true, false, "a damaged negative stock never allows a refill"},
    };
    for (const Row& r : rows) {
        MobileInput::BoostReleaseClears c = MobileInput::BoostRelease(r.stock);
        EXPECT_EQ(c.b0, r.b0) << r.why;
        EXPECT_EQ(c.bCheck, r.bCheck) << r.why;
    }
}

TEST(MobileInput, BoostButtonHoldsBoostAndLogsEachChange) {
    // Declared before the engine and therefore destroyed after it, so the scoped store is still
    // there while the engine's objects go away.
    ScopedPrefs prefs;
    prefs.Store().SetInt(kBoostRemaining, 3);
    Engine e;
    auto* mi = e.CreateObject("Canvas")->AddComponent<MobileInput>();
    // The component's start-up runs in this frame. Clearing the log afterwards drops whatever was
    // written until then, so the count of two below belongs to the two `SetBoost` calls alone.
    e.Frame(0.02);
    log::Clear();
    mi->SetBoost(true);
    EXPECT_TRUE(mi->boost);
    EXPECT_TRUE(mi->boostUsed);
    mi->SetBoost(false);
    EXPECT_FALSE(mi->boost);
    EXPECT_FALSE(mi->boostUsed);
    ASSERT_EQ(log::Lines().size(), 2u);
    EXPECT_EQ(log::Lines()[0].tag, "boostClicked:");
    EXPECT_EQ(log::Lines()[0].value, "True");
    EXPECT_EQ(log::Lines()[1].value, "False");
}

// Steering is held to -1..1 and the handbrake to 0..1, so -3 becomes -1 while -0.5 becomes 0. No
// frame runs in this test: the setters must take effect at once.
TEST(MobileInput, PedalsAndControlsClampTheirValues) {
    struct Row {
        float steerIn, steer, ebrakeIn, ebrake;
    } rows[] = {{0.4f, 0.4f, 0.4f, 0.4f}, {-3, -1, -0.5f, 0}, {7, 1, 2, 1}};
    Engine e;
    auto* mi = e.CreateObject("Canvas")->AddComponent<MobileInput>();
    for (const Row& r : rows) {
        mi->SetSteer(r.steerIn);
        mi->SetEbrake(r.ebrakeIn);
        EXPECT_EQ(mi->steer, r.steer) << r.steerIn;
        EXPECT_EQ(mi->ebrake, r.ebrake) << r.ebrakeIn;
    }
    mi->SetAccel();
    mi->SetBrake();
    EXPECT_EQ(mi->accel, 1);
    EXPECT_EQ(mi->brake, 1);
    mi->SetAccelUp();
    mi->SetBrakeUp();
    EXPECT_EQ(mi->accel, 0);
    EXPECT_EQ(mi->brake, 0);
}

TEST(MobileInput, StartLocksTheScreenOrientation) {
    using O = ScreenOrientation;
    struct Row {
        O rot;
        bool portrait, upsideDown, landRight, landLeft;
        const char* why;
    } rows[] = {
        {O::LandscapeLeft, false, false, true, true, "the default"},
        {O::LandscapeRight, false, false, true, false, "landscape right only"},
        {O::Portrait, true, false, false, false, "portrait"},
        {O::PortraitUpsideDown, false, true, false, false, "upside down"},
        {O::AutoRotation, true, true, true, true, "everything"},
    };
    for (const Row& r : rows) {
        // A new engine for each row, because the orientation is applied at start-up and
        // `screenRot` has to be set before the first frame.
        Engine e;
        auto* mi = e.CreateObject("Canvas")->AddComponent<MobileInput>();
        mi->screenRot = r.rot;
        // Set beforehand to show that start-up clears it; a field that was false already would
        // prove nothing.
        mi->boostUsed = true;
        e.Frame(0.02);
        EXPECT_FALSE(mi->boostUsed) << r.why;
        EXPECT_EQ(Screen::orientation(), r.rot) << r.why;
        EXPECT_EQ(Screen::autorotateToPortrait, r.portrait) << r.why;
        EXPECT_EQ(Screen::autorotateToPortraitUpsideDown, r.upsideDown) << r.why;
        EXPECT_EQ(Screen::autorotateToLandscapeRight, r.landRight) << r.why;
        EXPECT_EQ(Screen::autorotateToLandscapeLeft, r.landLeft) << r.why;
    }
    // `Screen` is static and outlives each engine, so the default is put back for the tests that
    // run later in this process.
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
}

// A canvas with the touch controls and three on-screen controls held by pointers.
struct TouchRig {
    Engine e;
    UiSystem& ui = e.GetSystem<UiSystem>();
    MobileInput* mi = nullptr;

    // The canvas must exist before `Control` is called, since that looks it up by name for the
    // parent. The controls are 200 x 150 and do not overlap: the accelerator spans y -275 to -125
    // and boost, at the same x, -75 to 75. The closing frame gets the components started before a
    // test sends pointers.
    TouchRig() {
        ui.SetScreenSize({1280, 720});
        GameObject* canvas = e.CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        mi = canvas->AddComponent<MobileInput>();
        Control("Accelerator", MobileControl::Accelerator, {400, -200});
        Control("Brake", MobileControl::Brake, {-400, -200});
        Control("Boost", MobileControl::Boost, {400, 0});
        e.Frame(1.0 / 60);
    }
    void Control(const char* name, MobileControl c, Vec2 pos) {
        GameObject* o = e.CreateObject(name, &e.Find("Canvas")->transform());
        o->AddComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, {200, 150});
        o->AddComponent<Image>();
        o->AddComponent<MobileInputControl>()->control = c;
    }
    void Frame() { e.Frame(1.0 / 60); }
};

// The second argument is the pointer's id, which tells fingers apart. A pedal is let go only when
// its last pointer lifts: with 1 and 3 down, lifting 1 changes nothing and lifting 3 releases it.
TEST(MobileInputControl, PointersHoldAndReleaseThePedals) {
    TouchRig rig;
    ASSERT_TRUE(rig.ui.PointerDownOn("Accelerator", 1));
    ASSERT_TRUE(rig.ui.PointerDownOn("Boost", 2));
    rig.Frame();
    EXPECT_EQ(rig.mi->accel, 1);
    EXPECT_TRUE(rig.mi->boostUsed) << "two fingers hold two controls";

    rig.ui.PointerDownOn("Accelerator", 3); // a second finger on a held pedal
    rig.ui.PointerUpOn("Accelerator", 1);
    rig.Frame();
    EXPECT_EQ(rig.mi->accel, 1) << "still held by the other finger";
    rig.ui.PointerUpOn("Accelerator", 3);
    rig.ui.PointerUpOn("Boost", 2);
    rig.Frame();
    EXPECT_EQ(rig.mi->accel, 0);
    EXPECT_FALSE(rig.mi->boost);

    rig.ui.PointerDownOn("Brake", 4);
    rig.Frame();
    EXPECT_EQ(rig.mi->brake, 1);
}

TEST(MobileInputControl, HidingAHeldControlReleasesIt) {
    TouchRig rig;
    rig.ui.PointerDownOn("Brake", 1);
    rig.Frame();
    ASSERT_EQ(rig.mi->brake, 1);
    // No frame runs between hiding and the check, so the release has to happen within this call. A
    // hidden control gets no later chance to see its pointer lift.
    rig.e.Find("Canvas/Brake")->SetActive(false);
    EXPECT_EQ(rig.mi->brake, 0);
}

TEST(MobileInputControl, AHeldControlIsDrawnLitWhoeverHoldsIt) {
    struct Row {
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // rig built for its own row.
        void (*hold)(TouchRig&);
        bool lit;
        const char* why;
    };
    const Row rows[] = {
        {[](TouchRig&) {}, false, "nobody holds it"},
        {[](TouchRig& r) { r.ui.PointerDownOn("Accelerator", 1); }, true, "a finger"},
        {[](TouchRig& r) { r.ui.PointerDownOn("Accelerator"); }, true, "the mouse"},
        {[](TouchRig& r) { r.mi->SetAccel(); }, true, "the autopilot, through the touch controls"},
        {[](TouchRig& r) { r.mi->SetBrake(); }, false, "another control held"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TouchRig rig;
        // The scene's own colour, as a scene file gives it before the first frame.
        rig.e.DestroyImmediate(rig.e.Find("Canvas/Accelerator"));
        // The rig's constructor has already run a frame on its own accelerator, so a colour given
        // to that one would come too late to count as the scene's. This replacement gets its
        // colour before its first frame.
        rig.Control("Accelerator", MobileControl::Accelerator, {400, -200});
        auto* image = rig.e.Find("Canvas/Accelerator")->GetComponent<Image>();
        // `rest` is a copy, so it keeps the original values while the image's colour changes.
        const Color rest = image->color = {0.15f, 0.7f, 0.25f, 0.6f};
        rig.Frame();
        row.hold(rig);
        rig.Frame();
        auto* control = rig.e.Find("Canvas/Accelerator")->GetComponent<MobileInputControl>();
        EXPECT_EQ(control->held, row.lit);
        // Each comparison must equal `lit`: an unlit control keeps alpha at exactly 0.6, which is
        // not greater than `rest.a`, and a lit one must exceed it.
        EXPECT_EQ(image->color.a > rest.a, row.lit) << "lit: brighter and more opaque";
        EXPECT_EQ(image->color.r > rest.r, row.lit);
        // The pointer rows never lift their pointer, yet the colour must return. What lights the
        // control is therefore the value in the touch controls, not the pointer itself.
        rig.mi->SetAccelUp();
        rig.mi->SetBrakeUp();
        rig.Frame();
        EXPECT_FLOAT_EQ(image->color.a, rest.a) << "back to its own colour when let go";
    }
}

} // namespace
