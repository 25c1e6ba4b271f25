/*
 * Drives the race screen through its named buttons, pedals, boost control, back button and window
 * focus. A test builds a RaceRig, often seeding preferences first, passes the countdown, sends
 * input to VehicleMenu or MobileInput and runs frames. It then reads the panels, stored counts,
 * time scale or motor. Opening the pause or shop panel freezes time about a second later, so tests
 * that need a frozen race run 1.1 s after the press.
 */
#include <gtest/gtest.h>

#include "RaceRig.h"
#include "platform/core/Log.h"
#include "platform/render/Application.h"
#include "progress/PrefKeys.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/Motor.h"

using namespace fr;
using fr::test::RaceRig;

namespace {

// Indices into the rig's five panels. A table uses -1 for no panel, which matches none of them.
constexpr int kPause = 0, kShop = 3;

// Tags are compared whole, trailing space included, over the entire log. Clear the log before the
// action under test, or older lines will match too.
bool Logged(std::string_view tag) {
    for (const auto& line : log::Lines())
        if (line.tag == tag) return true;
    return false;
}

TEST(RaceButtons, EveryNameDoesItsOwnThing) {
    struct Row {
        const char* name;
        int kits, gems, cash; ///< stored before the press
        int panel;            ///< panel shown after the press, -1 none
        bool loading;         ///< the loading overlay is up
        int kitsAfter, gemsAfter, cashAfter;
        const char* why;
    } rows[] = {
        {"Home", 0, 0, 0, -1, true, 0, 0, 0, "leaves for the main menu"},
        {"Next", 0, 0, 0, -1, true, 0, 0, 0, "leaves for the level selector"},
        {"Restart", 0, 0, 0, -1, true, 0, 0, 0, "loads the race again"},
        {"Pause", 0, 0, 0, kPause, false, 0, 0, 0, "pause panel"},
        {"Resume", 0, 0, 0, -1, false, 0, 0, 0, "closes whatever is open"},
        {"Buy", 0, 0, 0, kShop, false, 0, 0, 0, "the shop"},
        {"Repair", 0, 0, 0, kShop, false, 0, 0, 0, "no kits: the shop instead"},
        {"Repair", 3, 0, 0, -1, false, 2, 0, 0, "a kit used, no panel change"},
        {"Cancel", 0, 0, 0, -1, false, 0, 0, 0, "closes the shop"},
        {"Gem", 0, 2, 0, -1, false, 0, 1, 0, "a gem spent on a revive"},
        {"Gem", 0, 0, 0, -1, false, 0, 0, 0, "no gem: still repairs, the count stays 0"},
        {"Repair5", 0, 0, 5000, -1, false, 5, 0, 0, "a pack bought at its price"},
        {"home", 0, 0, 0, -1, false, 0, 0, 0, "letter case matters: nothing"},
        {"Shop", 0, 0, 0, -1, false, 0, 0, 0, "not a name of the table: nothing"},
        {"", 0, 0, 0, -1, false, 0, 0, 0, "an empty name: nothing"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.why) + " (" + r.name + ")");
        // The rig is new per row and its preferences are seeded before the race is built, so stock
        // and cash do not leak between rows.
        RaceRig rig([&](PrefStore& s) {
            s.SetInt(kRepairPickUp, r.kits);
            s.SetInt(kGemPickUp, r.gems);
            s.SetInt(kTotalCash, r.cash);
            s.SetInt(kBoostRemaining, 5); // a held boost control finds charges, not the shop
        });
        VehicleMenu& m = *rig.menu;
        // Sets the price to match the row that buys Repair5 with exactly 5000 and ends with 0.
        m.r5RequiredCash = 5000;
        rig.PastCountdown();
        // Health starts below full so that a repair, which sets it to 1, can be told from a button
        // that leaves it alone.
        m.healthSlider->SetValue(0.4f);
        // These two close a panel, so one has to be open first. Without this step their rows would
        // pass even if the buttons did nothing.
        if (std::string_view(r.name) == "Resume" || std::string_view(r.name) == "Cancel") {
            m.ButtonEvents(std::string_view(r.name) == "Resume" ? "Pause" : "Buy");
            rig.Frame();
        }
        // Set by hand so that a button which releases the boost shows as a change to false.
        m.mInput->boostUsed = true;
        // Loading the race may have logged the same tag, so only lines from the press itself may
        // count.
        log::Clear();
        m.ButtonEvents(r.name);
        rig.Frame();
        // All five panels are checked, so a second panel left open fails the row as surely as a
        // missing one.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(rig.Panel(k), k == r.panel) << "panel " << k;
        EXPECT_EQ(m.pLoading->activeSelf(), r.loading);
        EXPECT_EQ(Logged("async "), r.loading);
        EXPECT_EQ(rig.Stored(kRepairPickUp), r.kitsAfter);
        EXPECT_EQ(rig.Stored(kGemPickUp), r.gemsAfter);
        EXPECT_EQ(rig.Stored(kTotalCash), r.cashAfter);
        const std::string_view n = r.name;
        // Repair needs a kit, while Gem repairs even with a count of 0.
        const bool repaired = (n == "Repair" && r.kits > 0) || n == "Gem";
        EXPECT_EQ(m.healthSlider->value(), repaired ? 1.0f : 0.4f);
        const bool releases = n == "Cancel" || n == "Repair5";
        EXPECT_EQ(m.mInput->boostUsed, !releases);
    }
}

TEST(RaceButtons, PanelsFreezeTheRaceASecondLater) {
    for (const char* name : {"Pause", "Buy"}) {
        SCOPED_TRACE(name);
        RaceRig rig;
        rig.PastCountdown();
        rig.menu->ButtonEvents(name);
        // The freeze comes a second after the press: time still runs at 0.9 s and stands still at
        // 1.1 s.
        rig.Run(0.9);
        EXPECT_EQ(rig.e.time.timeScale, 1.0f);
        rig.Run(0.2);
        EXPECT_EQ(rig.e.time.timeScale, 0.0f);
    }
}

TEST(RaceButtons, RestartRacesTheSameLevelAndVehicleAgain) {
    RaceRig rig([](PrefStore& s) {
        s.SetInt(kLevel, 2);
        s.SetInt(kVehicleIndex, 1);
    });
    rig.PastCountdown();
    rig.menu->ButtonEvents("Restart");
    // The new scene takes a few frames to replace the old one. The loop waits until the old menu
    // is gone or a menu with gs other than 1 is found, and gives up after ten frames.
    for (int k = 0; k < 10 && rig.Refind() && rig.menu->gs == 1; ++k) rig.Frame();
    ASSERT_TRUE(rig.Refind());
    rig.Frame();
    EXPECT_EQ(rig.e.activeSceneName(), "Scene1");
    EXPECT_LT(rig.e.time.time - 4.1, 1.0) << "a fresh race, not the old one";
    // The vehicle and lap count come from the stored index 1 and level 2, which shows that the
    // restart kept both choices.
    EXPECT_EQ(rig.menu->newVehicle->name, "Coupe");
    EXPECT_EQ(rig.menu->totalLaps, 2);
    EXPECT_FALSE(rig.menu->pLoading->activeSelf());
}

TEST(RaceShop, PacksAreBoughtAtTheirPriceAndNotACentLess) {
    struct Row {
        const char* name;
        int price;
        int kits, boosts; ///< added by the pack
        bool releasesBoost;
    } packs[] = {
        {"Repair5", 5000, 5, 0, true},   {"Repair10", 9000, 10, 0, false},  {"Boost5", 5000, 0, 5, true},
        {"Boost10", 9000, 0, 10, false}, {"15b_15r", 24000, 15, 15, false},
    };
    for (const Row& p : packs) {
        // One below, exactly at and a little above the price. For Repair5, 4999 is refused, 5000
        // leaves 0 and 5007 leaves 7.
        for (int cash : {p.price - 1, p.price, p.price + 7}) {
            SCOPED_TRACE(std::string(p.name) + " with " + std::to_string(cash));
            RaceRig rig([&](PrefStore& s) {
                s.SetInt(kTotalCash, cash);
                s.SetInt(kRepairPickUp, 1);
                s.SetInt(kBoostRemaining, 2);
            });
            VehicleMenu& m = *rig.menu;
            // The table repeats the scene's prices, so a changed scene stops here and not in a
            // string of puzzling failures.
            ASSERT_EQ(m.r5RequiredCash, 5000) << "the scene's prices";
            rig.PastCountdown();
            m.ButtonEvents("Buy");
            // Waits for the shop to freeze the race, so that the purchase can be seen to start
            // time again.
            rig.Run(1.1);
            ASSERT_EQ(rig.e.time.timeScale, 0.0f);
            m.mInput->boostUsed = true;
            m.ButtonEvents(p.name);
            rig.Frame();
            const bool bought = cash >= p.price;
            EXPECT_EQ(rig.Stored(kTotalCash), bought ? cash - p.price : cash);
            // One kit and two boosts were stored at the start, so the combined pack ends at 16 and
            // 17.
            EXPECT_EQ(rig.Stored(kRepairPickUp), 1 + (bought ? p.kits : 0));
            EXPECT_EQ(rig.Stored(kBoostRemaining), 2 + (bought ? p.boosts : 0));
            EXPECT_EQ(rig.Panel(kShop), !bought) << "unaffordable: the shop stays open";
            EXPECT_EQ(rig.e.time.timeScale, bought ? 1.0f : 0.0f);
            // The two five-packs release the held boost, and only when they are bought. The larger
            // packs leave it as it was.
            EXPECT_EQ(m.mInput->boostUsed, !(bought && p.releasesBoost));
        }
    }
}

TEST(RaceBoost, OneChargeLeftIsTakenButNeverDelivered) {
    RaceRig rig([](PrefStore& s) { s.SetInt(kBoostRemaining, 1); });
    VehicleMenu& m = *rig.menu;
    rig.PastCountdown();
    Motor& engine = *m.engine;
    MobileInput& in = *m.mInput;
    // Boost held until the reserve is nearly gone.
    in.SetBoost(true);
    // Lowering the reserve by hand saves running the boost down; at this level with the control
    // held, the next frame takes a charge.
    engine.boost = 0.05f;
    rig.Frame();
    EXPECT_EQ(rig.Stored(kBoostRemaining), 0) << "the last charge is taken";
    EXPECT_EQ(m.b, 1);
    EXPECT_LT(engine.boost, 0.1f) << "and nothing delivered";
    // Holding on with an empty store must not count as a new request, so ten more frames leave the
    // shop closed. It takes a release and a second press to open it.
    rig.Frames(10);
    EXPECT_FALSE(rig.Panel(kShop)) << "the same press opens no shop";
    EXPECT_EQ(m.b0, 1);
    in.SetBoost(false);
    EXPECT_EQ(m.b0, 0) << "released with the store empty";
    in.SetBoost(true);
    rig.Frame();
    EXPECT_TRUE(rig.Panel(kShop)) << "the next press opens the shop";
    EXPECT_EQ(m.d, 1) << "the no-boost sound played";
    rig.Run(1.1);
    EXPECT_EQ(rig.e.time.timeScale, 0.0f);
}

TEST(RaceBoost, AChargeIsDeliveredOnTheFirstHeldFrameAfterARelease) {
    RaceRig rig([](PrefStore& s) { s.SetInt(kBoostRemaining, 3); });
    VehicleMenu& m = *rig.menu;
    rig.PastCountdown();
    Motor& engine = *m.engine;
    MobileInput& in = *m.mInput;
    EXPECT_EQ(m.bCheck, 1);
    in.SetBoost(true);
    engine.boost = 0.05f;
    rig.Frame();
    // The charge leaves the store when it is taken, before it reaches the motor: 3 becomes 2 while
    // the delivery is still pending.
    EXPECT_EQ(rig.Stored(kBoostRemaining), 2);
    EXPECT_EQ(m.b, 1) << "taken, but the very first delivery waits for a release";
    in.SetBoost(false);
    EXPECT_EQ(m.bCheck, 0);
    // Put back to nearly empty, so that the value above 0.9 below can only come from the delivery.
    engine.boost = 0.05f;
    in.SetBoost(true);
    rig.Frame();
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.bCheck, 1);
    EXPECT_GT(engine.boost, 0.9f);
    // Still 2: this press delivers the charge taken earlier and does not pay for another.
    EXPECT_EQ(rig.Stored(kBoostRemaining), 2);
}

TEST(RaceGears, PedalsShiftTheGearboxThroughTheRace) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    GearboxTransmission& g = *m.gearbox;
    MobileInput& in = *m.mInput;
    in.SetBrake();
    EXPECT_EQ(g.currentGear, 0) << "brake selects reverse at once";
    in.SetBrakeUp();
    EXPECT_EQ(g.currentGear, 0) << "a release shifts nothing";
    in.SetAccel();
    // Gear 0 is reverse and 1 is neutral. A gearbox that skips neutral goes from 0 straight to 2.
    const int expected = g.skipNeutral ? 2 : 1;
    EXPECT_EQ(g.currentGear, expected) << "one press up from reverse";
    in.SetAccelUp();
    EXPECT_EQ(g.currentGear, expected);
    // The shift happens on the press, so a second press after the release moves up one more gear.
    in.SetAccel();
    EXPECT_EQ(g.currentGear, expected + 1);
    // Without a gearbox the pedals only set their values.
    m.trans = nullptr;
    in.SetBrake();
    // The gearbox object still exists but the menu no longer leads to it, so the gear stays while
    // the brake value is set.
    EXPECT_EQ(g.currentGear, expected + 1);
    EXPECT_EQ(in.brake, 1.0f);
}

} // namespace

namespace {

TEST(RaceBack, BackPausesAndResumesAndLosingFocusPauses) {
    RaceRig rig;
    rig.PastCountdown();
    struct Step {
        const char* what;
        bool back, focused;
        int panel;
        const char* why;
    } steps[] = {
        {"back", true, true, kPause, "Escape or the back button pauses"},
        {"back", true, true, -1, "and resumes"},
        {"focus lost", false, false, kPause, "leaving the window pauses"},
        {"focus back", false, true, kPause, "coming back keeps the pause up"},
        {"back", true, true, -1, "until the player resumes"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        if (s.back) Application::PressBack();
        // Focus is set in every step, mostly to the value it already has. The row that regains
        // focus shows that the change alone does not resume the race.
        Application::SetFocused(s.focused);
        rig.Frame();
        for (int k = 0; k < 5; ++k) EXPECT_EQ(rig.Panel(k), k == s.panel) << s.what << " panel " << k;
    }
    // The last step left no panel open, so the shop is the only one up, and back must close it and
    // not act as a pause.
    rig.menu->ButtonEvents("Buy");
    rig.Frame();
    Application::PressBack();
    rig.Frame();
    EXPECT_FALSE(rig.Panel(kShop)) << "back closes the shop";
}

} // namespace
