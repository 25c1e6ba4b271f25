/*
 * Calls VehicleParent's trigger callbacks directly, without running an engine frame, and checks
 * what they change in the race menu, the hub's finishCounter and the stored preferences. Pickups
 * act through OnTriggerEnter and finish gates through OnTriggerExit. The trigger's tag selects the
 * effect, while the car's own tag decides whether there is one. Table cases build a new TriggerRig
 * for each row, so counters and latches do not carry over.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Slider.h"
#include "progress/PrefKeys.h"
#include "race/VehicleMenu.h"
#include "vehicle/VehicleParent.h"

using namespace fr;

namespace {

// A hub and a race controller, and trigger objects the hub is told it entered or left.
struct TriggerRig {
    // Declared before the engine, so it is constructed first and destroyed last. The stock checks
    // count up from 0 and need each rig to begin without stored pickups.
    ScopedPrefs prefs;
    Engine e;
    VehicleMenu* menu = nullptr;
    VehicleParent* hub = nullptr;

    explicit TriggerRig(const char* hubTag = "Player") {
        menu = e.CreateObject("Canvas")->AddComponent<VehicleMenu>();
        GameObject* meter = e.CreateObject("Boost Meter");
        menu->boostMeter = meter->AddComponent<Slider>();
        menu->boostButton = e.CreateObject("Boost");
        // Hidden at first, so a test can see the pickup switch it on.
        menu->boostButton->SetActive(false);
        GameObject* car = e.CreateObject("Car");
        car->tag = hubTag;
        hub = car->AddComponent<VehicleParent>();
        hub->vehicleMenu = menu;
    }
    // Creates a new object on each call, so the same tag passed twice stands for two separate
    // colliders.
    Collider& Trigger(const char* tag) {
        GameObject* o = e.CreateObject(std::string("Trigger ") + tag);
        o->tag = tag;
        auto* box = o->AddComponent<BoxCollider>();
        box->isTrigger = true;
        return *box;
    }
};

TEST(FinishGates, CountALapOnlyInOrderAndOnLeaving) {
    struct Row {
        std::vector<const char*> left; ///< gates left, in this order
        int counter;                   ///< finishCounter after
        int laps;                      ///< lapsCount after (from 1)
        const char* why;
    } rows[] = {
        {{"Finish1", "Finish2", "Finish3", "Finish"}, 0, 2, "the whole chain is a lap"},
        {{"Finish1", "Finish2", "Finish3"}, 3, 1, "three gates: the lap line still to come"},
        {{"Finish2"}, 0, 1, "the second gate first changes nothing"},
        {{"Finish"}, 0, 1, "the lap line without the chain changes nothing"},
        {{"Finish1", "Finish3"}, 1, 1, "a gate skipped"},
        {{"Finish1", "Finish2", "Finish3", "Finish", "Finish"},
         0,
         2,
         "two colliders leaving the line count once"},
        {{"Finish1", "Finish1", "Finish2", "Finish3", "Finish", "Finish1"},
         1,
         2,
         "a repeat is harmless; the next lap begins"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TriggerRig rig;
        // For the skipped gate, Finish1 moves the counter from 0 to 1, then Finish3 finds the
        // second gate missing and leaves it at 1.
        for (const char* tag : r.left) rig.hub->OnTriggerExit(rig.Trigger(tag));
        EXPECT_EQ(rig.hub->finishCounter, r.counter);
        EXPECT_EQ(rig.menu->lapsCount, r.laps);
    }
    // Entering gates counts nothing.
    TriggerRig rig;
    rig.hub->OnTriggerEnter(rig.Trigger("Finish1"));
    EXPECT_EQ(rig.hub->finishCounter, 0);
}

TEST(Pickups, FuelFillsUpToAFullTank) {
    // A pickup adds 15, limited to the full tank: 40 gives 55, 50 would give 65 and stops at 60,
    // 45 lands exactly on 60, and -2 gives 13.
    struct Row {
        float left, full, after;
    } rows[] = {{40, 60, 55}, {50, 60, 60}, {45, 60, 60}, {-2, 60, 13}};
    for (const Row& r : rows) {
        TriggerRig rig;
        rig.menu->timeLeft = r.left;
        rig.menu->totalTime = r.full;
        rig.hub->OnTriggerEnter(rig.Trigger("FuelPickUp"));
        EXPECT_EQ(rig.menu->timeLeft, r.after) << r.left;
    }
}

TEST(Pickups, EachKindOnceAVehicleFuelEveryTime) {
    struct Row {
        const char* tag;
        std::string_view key; ///< stock raised, empty for fuel
        const char* why;
    } rows[] = {
        {"BoostPickUp", kBoostRemaining, "boost charge"},
        {"RevivePickUp", kGemPickUp, "gem"},
        {"HealthPickUp", kRepairPickUp, "repair kit"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TriggerRig rig;
        Collider& first = rig.Trigger(r.tag);
        rig.hub->OnTriggerEnter(first);
        EXPECT_EQ(Prefs().GetInt(r.key, 0), 1);
        // No frame has run since the callback, so the object can still be queried here while
        // marked for removal.
        EXPECT_TRUE(first.gameObject().destroying()) << "taken away";
        Collider& second = rig.Trigger(r.tag);
        rig.hub->OnTriggerEnter(second);
        EXPECT_EQ(Prefs().GetInt(r.key, 0), 1) << "a second one in the same race is not taken";
        EXPECT_FALSE(second.gameObject().destroying()) << "and stays where it is";
    }
    TriggerRig rig;
    // The tank must hold more than 30, or the limit would hide the second fill: 0 + 15 + 15 = 30.
    rig.menu->totalTime = 60;
    for (int k = 0; k < 2; ++k) rig.hub->OnTriggerEnter(rig.Trigger("FuelPickUp"));
    EXPECT_EQ(rig.menu->timeLeft, 30.0f) << "fuel has no latch";
}

TEST(Pickups, BoostShowsTheControlAndFillsTheMeter) {
    TriggerRig rig;
    // A partly filled meter makes the jump to 1 visible.
    rig.menu->boostMeter->SetValue(0.2f);
    rig.hub->OnTriggerEnter(rig.Trigger("BoostPickUp"));
    EXPECT_TRUE(rig.menu->boostButton->activeSelf());
    EXPECT_EQ(rig.menu->boostMeter->value(), 1.0f);
}

TEST(Pickups, OtherVehiclesTakeNothing) {
    TriggerRig rig("AI");
    // Leaves room for fuel, so an unchanged timeLeft cannot be the work of the full-tank limit.
    rig.menu->totalTime = 60;
    for (const char* tag : {"BoostPickUp", "RevivePickUp", "HealthPickUp", "FuelPickUp"})
        rig.hub->OnTriggerEnter(rig.Trigger(tag));
    // In this order the gates complete a lap for a car tagged Player.
    for (const char* tag : {"Finish1", "Finish2", "Finish3", "Finish"})
        rig.hub->OnTriggerExit(rig.Trigger(tag));
    EXPECT_EQ(rig.menu->timeLeft, 0.0f);
    EXPECT_EQ(rig.menu->lapsCount, 1);
    // Stronger than reading zero counts: no key may have been written at all.
    EXPECT_TRUE(Prefs().All().empty());
}

} // namespace
