/*
 * Tests how a race is set up and what its display reads. Saved keys are written through RaceRig's
 * setup before the scene loads, since the controller takes them up while starting; the tests then
 * look at its fields, its texts and the store. The label functions are static, so they are called
 * without a scene, with values on the edges of their rounding.
 */
#include <gtest/gtest.h>

#include "RaceRig.h"
#include "camera/CameraControl.h"
#include "platform/core/Log.h"
#include "progress/PrefKeys.h"
#include "stunts/StuntDetect.h"
#include "vehicle/ContinuousTransmission.h"
#include "vehicle/GearboxTransmission.h"

using namespace fr;
using fr::test::RaceRig;

namespace {

TEST(RaceStart, LevelSetsLapsFuelAndRoadFromItsCounter) {
    struct Row {
        int level;
        int counter; ///< that level's completion counter
        int laps;
        float seconds;
        int texture; ///< road texture entry, -1: the scene's road untouched
        const char* why;
    } rows[] = {
        {0, 0, 5, 77, -1, "never chosen: the scene's laps and fuel stand"},
        {1, 0, 2, 60, 0, "level 1 first time"},
        {1, 1, 3, 90, 0, "level 1 after one short completion"},
        {1, 3, 4, 120, 0, "level 1 counter 3 still gives the longest race"},
        {2, 2, 4, 120, 1, "level 2 counter 2"},
        {2, 3, 5, 77, 1, "level 2 counter 3 sets nothing but the road"},
        {3, 1, 3, 90, 2, "level 3 counter 1"},
        {3, 7, 4, 120, 2, "level 3 beyond the table"},
        {4, 0, 5, 77, -1, "no such level"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RaceRig rig([&](PrefStore& s) {
            s.SetInt(kLevel, r.level);
            // Counters are kept for levels 1 to 3 under indices 0 to 2; levels 0 and 4 have none
            // to seed.
            if (r.level >= 1 && r.level <= 3) s.SetInt(LevelCounterKey(r.level - 1), r.counter);
        });
        ASSERT_TRUE(rig.menu);
        VehicleMenu& m = *rig.menu;
        // The scene's own values, as a scene would give them, then the level applied again.
        const TexturePtr sceneRoad = Texture::Find("checker");
        m.roadMat->mainTexture = sceneRoad;
        // No level gives 5 laps or 77 s, so either number found afterwards was left untouched.
        // Where a counter does set them, 0 gives 2 laps and 60 s, 1 gives 3 and 90, 2 gives 4 and
        // 120.
        m.totalLaps = 5;
        m.timeLeft = m.totalTime = 77;
        m.SetLevelValues();
        EXPECT_EQ(m.totalLaps, r.laps);
        EXPECT_EQ(m.timeLeft, r.seconds);
        EXPECT_EQ(m.totalTime, r.seconds);
        // The gauge's range follows the fuel, so that it starts full whichever length is set.
        EXPECT_EQ(m.feulSlider->maxValue, r.seconds);
        EXPECT_EQ(m.feulSlider->value(), r.seconds);
        EXPECT_EQ(m.roadMat->mainTexture, r.texture < 0 ? sceneRoad : m.roadTextures.at(size_t(r.texture)));
    }
}

TEST(RaceStart, TheThreeRoadsLookDifferent) {
    RaceRig rig;
    // Checked first because the loops index three entries. They compare pixels, so two separate
    // textures holding the same picture would fail.
    ASSERT_EQ(rig.menu->roadTextures.size(), 3u);
    for (size_t a = 0; a < 3; ++a)
        for (size_t b = a + 1; b < 3; ++b)
            EXPECT_NE(rig.menu->roadTextures[a]->pixels(), rig.menu->roadTextures[b]->pixels()) << a << b;
}

TEST(RaceStart, SpawnsTheChosenVehicleWiredToTheRace) {
    struct Row {
        int index;
        const char* name;
        bool warned;
        const char* why;
    } rows[] = {
        {0, "Hatchback", false, "the first garage vehicle"},
        {2, "Pickup", false, "vehicle 2 is the third template"},
        {4, "Hover", false, "the last one"},
        {9, "Hatchback", true, "outside the list: vehicle 0, said once in the log"},
        {-1, "Hatchback", true, "a damaged negative index likewise"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The warning is logged while the scene loads, so emptying the log has to come before the
        // rig is built; it also keeps out the lines of earlier rows.
        log::Clear();
        RaceRig rig([&](PrefStore& s) { s.SetInt(kVehicleIndex, r.index); });
        VehicleMenu& m = *rig.menu;
        ASSERT_TRUE(m.newVehicle);
        EXPECT_EQ(m.newVehicle->name, r.name);
        EXPECT_NEAR(m.newVehicle->transform().position().z, 0.0f, 1e-3f);
        EXPECT_NEAR(m.newVehicle->transform().forward().z, 1.0f, 1e-5f);
        ASSERT_TRUE(m.vp);
        EXPECT_EQ(m.cam->target, m.newVehicle);
        EXPECT_EQ(m.vp->vehicleMenu.get(), &m);
        EXPECT_TRUE(m.engine);
        // A vehicle may come without a transmission; one that has it starts in manual with the
        // brake as reverse, through either of the two kinds.
        if (m.trans) {
            EXPECT_FALSE(m.trans->automatic);
            EXPECT_TRUE(m.vp->brakeIsReverse);
            EXPECT_TRUE(m.gearbox || m.varTrans);
        }
        int warnings = 0;
        for (const auto& line : log::Lines())
            warnings += line.level == LogLevel::Warning && line.tag == "vehicles";
        EXPECT_EQ(warnings, r.warned ? 1 : 0);
    }
}

TEST(RaceStart, StartsWithFullHealthAndFreshPropsKeys) {
    // Seeds the keys as an earlier race could have left them; starting must overwrite all three.
    RaceRig rig([](PrefStore& s) {
        s.SetInt(kIsPaused, 1);
        s.SetInt(kRaceCompleted, 1);
        s.SetString(kLevelFailedReason, kFuelEnded);
    });
    EXPECT_EQ(rig.Health(), 1.0f);
    EXPECT_EQ(rig.menu->healthSlider->maxValue, 1.0f);
    EXPECT_EQ(rig.Stored(kIsPaused), 0);
    EXPECT_EQ(rig.Stored(kRaceCompleted), 0);
    EXPECT_EQ(Prefs().GetString(kLevelFailedReason, ""), kNoReason);
    EXPECT_EQ(rig.menu->lapsCount, 1);
    EXPECT_TRUE(rig.menu->hud->activeSelf());
    EXPECT_FALSE(rig.menu->Menu->activeSelf());
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(rig.Panel(k)) << k;
}

TEST(RaceHud, FormatsAsThePlayerReadsThem) {
    struct Gear {
        int gear;
        const char* text;
    } gears[] = {{0, "Gear: R"}, {1, "Gear: N"}, {2, "Gear: 1"}, {5, "Gear: 4"}};
    // Index 0 is reverse and 1 neutral, so forward gears show one less than their index: 5 reads
    // as 4.
    for (const Gear& g : gears) EXPECT_EQ(VehicleMenu::GearLabel(g.gear), g.text) << g.gear;

    // 2.5 and 0.125 are exact in binary, so they are true ties; rounding half to even would give 2
    // and 0.12 instead.
    struct Num {
        float v;
        const char* whole;
        const char* two;
        const char* why;
    } nums[] = {
        {0, "0", "0.00", "zero"},
        {2.5f, "3", "2.50", "a half rounds away from zero"},
        {-2.5f, "-3", "-2.50", "and so below zero"},
        {0.125f, "0", "0.13", "two decimals round half away from zero too"},
        {1.994f, "2", "1.99", "just below"},
    };
    for (const Num& n : nums) {
        SCOPED_TRACE(n.why);
        EXPECT_EQ(VehicleMenu::FormatWhole(n.v), n.whole);
        EXPECT_EQ(VehicleMenu::FormatTwoDecimals(n.v), n.two);
    }
    EXPECT_EQ(VehicleMenu::SpeedLabel(10), "22 MPH");  // 22.37 mph
    EXPECT_EQ(VehicleMenu::SpeedLabel(0.2f), "0 MPH"); // 0.45 mph
    // 44.7 m/s is 99.99 mph, so the label must round and not cut off.
    EXPECT_EQ(VehicleMenu::SpeedLabel(44.7f), "100 MPH");
    EXPECT_EQ(VehicleMenu::SteeringLabel(0), "Normal Steering");
    EXPECT_EQ(VehicleMenu::SteeringLabel(1), "Skid Steering");
    EXPECT_EQ(VehicleMenu::SteeringLabel(2), "Crab Steering");
}

TEST(RaceHud, ShowsLapsScoreGearAndStockOnScreen) {
    RaceRig rig([](PrefStore& s) {
        s.SetInt(kLevel, 3);
        s.SetInt(kLevelCounter2, 1);
        s.SetInt(kTotalCash, 1234567);
        s.SetInt(kGemPickUp, 2);
    });
    VehicleMenu& m = *rig.menu;
    m.stunter->score = 12345.6f;
    m.gearbox->currentGear = 5;
    rig.Frame();
    EXPECT_EQ(m.lapsText->text, "1/3");
    // The score is rounded and its thousands grouped, while cash is shown as plain digits.
    EXPECT_EQ(m.scoreText->text, "Score: 12,346");
    EXPECT_EQ(m.gearText->text, "Gear: 4");
    EXPECT_EQ(m.cashText->text, "1234567");
    EXPECT_EQ(m.gemText->text, "2");
    // Level 3 with counter 1 gives 90 s; at most two frames of 0.02 s have burnt fuel, and 89.96
    // still rounds to 90.
    EXPECT_EQ(m.timeText->text, "90");
    EXPECT_EQ(m.speedText->text, "0 MPH");
}

TEST(RaceHud, ContinuousTransmissionShowsItsRatio) {
    // The hover car drives through a continuously variable transmission where there is one; make one.
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    auto* cvt = m.newVehicle->AddComponent<ContinuousTransmission>();
    m.trans = cvt;
    // Cleared so that the continuous transmission is the only kind left for the label to show:
    // 1.234 becomes 1.23.
    m.gearbox = nullptr;
    m.varTrans = cvt;
    cvt->currentRatio = 1.234f;
    rig.Frame();
    EXPECT_EQ(m.gearText->text, "Ratio: 1.23");
}

} // namespace
