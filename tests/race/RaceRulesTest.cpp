/*
 * Tests the rules of a running race in-process. The tests build a RaceRig, put health, laps, fuel
 * or saved keys right at the edge of a rule, step frames and then read the panels, the texts, the
 * time scale and the store. The rig steps 0.02 s a frame, so a time limit can be tested just
 * before and just after it. Table tests build a new rig for every row, because a finished race
 * leaves its panels and counters changed.
 */
#include <gtest/gtest.h>

#include "RaceRig.h"
#include "progress/PrefKeys.h"
#include "stunts/StuntDetect.h"

using namespace fr;
using fr::test::RaceRig;

namespace {

constexpr int kPause = 0, kGameOver = 1, kComplete = 2, kRevive = 4;

TEST(RaceRules, CrashIsTestedBeforeTheLastLap) {
    struct Row {
        float health;
        int laps; ///< lapsCount this step, the race having 2
        int panel;
        int lapsAfter;
        const char* why;
    } rows[] = {
        {0, 3, kGameOver, 3, "crash and last lap in one step: game over, the lap not counted"},
        {0, 2, kGameOver, 2, "a crash mid-race"},
        {0.5f, 3, kComplete, 2, "the last lap: level complete, the counter set back to the laps"},
        {0.5f, 2, -1, 2, "neither"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RaceRig rig;
        VehicleMenu& m = *rig.menu;
        ASSERT_EQ(m.totalLaps, 2);
        m.healthSlider->SetValue(r.health);
        // A race of 2 laps ends when the counter goes past them: 3 completes it, 2 is still the
        // last lap being driven.
        m.lapsCount = r.laps;
        rig.Frame();
        // A row's panel of -1 matches no index, so all five must be shut; otherwise exactly one is
        // open.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(rig.Panel(k), k == r.panel) << "panel " << k;
        EXPECT_EQ(m.lapsCount, r.lapsAfter);
        EXPECT_EQ(rig.Stored(kRaceCompleted), r.panel == kComplete ? 1 : 0);
        if (r.panel == kGameOver) {
            EXPECT_EQ(m.gameOverText->text, "Crashed!");
            EXPECT_EQ(Prefs().GetString(kLevelFailedReason, ""), "Crashed");
        }
    }
}

TEST(RaceRules, FuelRunsOutAtExactlyZero) {
    struct Row {
        float left; ///< s of fuel before a frame of 0.02 s
        bool out;
        const char* why;
    } rows[] = {
        {0.02f, true, "reaching exactly 0 is empty"},
        {0.01f, true, "below 0"},
        {0.03f, false, "a hundredth left"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RaceRig rig;
        VehicleMenu& m = *rig.menu;
        // One frame takes 0.02 s: 0.02 leaves exactly 0 and ends the race, 0.01 goes below, 0.03
        // leaves 0.01 and races on.
        m.timeLeft = r.left;
        rig.Frame();
        EXPECT_EQ(m.z, r.out ? 1 : 0);
        EXPECT_EQ(rig.Panel(kGameOver), r.out);
        EXPECT_EQ(m.gameOverText->text, r.out ? "Fuel Ended!" : "");
        EXPECT_EQ(Prefs().GetString(kLevelFailedReason, ""), r.out ? "Fuel Ended" : "No Reason");
    }
}

TEST(RaceRules, FuelOutFreezesTheRaceOneSecondLaterAndSoundsOnce) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    m.timeLeft = 0.01f;
    rig.Frame();
    EXPECT_EQ(rig.e.time.timeScale, 1.0f);
    EXPECT_EQ(m.s, 1);
    // Brackets the one-second delay: 49 frames after the fuel ran out time still runs, and the 2
    // frames that follow carry it past 1 s to the freeze.
    rig.Run(0.98);
    EXPECT_EQ(rig.e.time.timeScale, 1.0f) << "the race runs on behind the panel for a second";
    rig.Run(0.04);
    EXPECT_EQ(rig.e.time.timeScale, 0.0f);
    EXPECT_EQ(rig.Stored(kIsPaused), 1);
    const std::string shown = m.timeText->text;
    rig.Run(1);
    EXPECT_EQ(m.timeText->text, shown) << "the gauge keeps its last value";
}

TEST(RaceRules, PauseStopsFuelAndChaseCoolDown) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    rig.Run(1);
    m.ButtonEvents("Pause");
    // The pause freezes time a second after the button, like the end panels; fuel is read only
    // after that, or it would still be falling.
    rig.Run(1.1);
    ASSERT_EQ(rig.e.time.timeScale, 0.0f);
    const float left = m.timeLeft;
    // Two seconds of running time would use up 0.5 s several times over, so an unchanged value
    // shows that the cool-down stands still.
    m.chaseCarSpawnTime = 0.5f;
    rig.Run(2);
    EXPECT_EQ(m.timeLeft, left);
    EXPECT_EQ(m.chaseCarSpawnTime, 0.5f);
    EXPECT_EQ(rig.Stored(kIsPaused), 1);
    m.ButtonEvents("Resume");
    rig.Frame();
    EXPECT_EQ(rig.e.time.timeScale, 1.0f);
    EXPECT_EQ(rig.Stored(kIsPaused), 0);
    EXPECT_LT(m.timeLeft, left);
}

TEST(RaceRules, DriftsEarnExperienceWhileShown) {
    struct Row {
        float drift; ///< m of the drift shown this frame
        int gained;
        const char* why;
    } rows[] = {
        {250, 2, "250 m: 2.5 points, the whole part counts"},
        {100, 1, "exactly 100 m: one point"},
        {99, 0, "under 100 m: nothing"},
        {0, 0, "a jump alone earns nothing"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RaceRig rig([](PrefStore& s) { s.SetInt(kTotalExp, 10); });
        VehicleMenu& m = *rig.menu;
        StuntDetect& st = *m.stunter;
        // Hold the detector's values still for one frame: it recomputes them every physics step.
        st.SetEnabled(false);
        st.stuntString = "Drift";
        st.driftDist = r.drift;
        // The row without drift gets a jump instead, so a stunt is still shown and only the
        // missing drift distance explains the zero gain.
        st.jumpDist = r.drift > 0 ? 0 : 3;
        rig.Frame();
        EXPECT_EQ(rig.Stored(kTotalExp), 10 + r.gained);
        EXPECT_EQ(m.stuntText->text, "Drift");
        EXPECT_EQ(m.experience, 0.0f);
        rig.Frame();
        // The fraction is dropped each frame, not carried: 250 m gives 2 and 2, so 10 becomes 14,
        // where twice 2.5 would make 15.
        EXPECT_EQ(rig.Stored(kTotalExp), 10 + 2 * r.gained) << "every frame it is shown";
    }
}

TEST(RaceRules, StuntTextStaysTwoSecondsThenClears) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    EXPECT_EQ(m.stuntText->text, "") << "the first frame clears it";
    StuntDetect& st = *m.stunter;
    st.SetEnabled(false);
    st.stuntString = "Jump";
    st.jumpDist = 4;
    rig.Frame();
    EXPECT_EQ(m.stuntText->text, "Jump");
    st.stuntString.clear();
    st.jumpDist = 0;
    // 95 frames keep the text and 10 more clear it, which puts the limit between 1.9 and 2.1 s.
    rig.Run(1.9);
    EXPECT_EQ(m.stuntText->text, "Jump");
    rig.Run(0.2);
    EXPECT_EQ(m.stuntText->text, "");
    // Another Part's message is cleared by the next frame while nothing is held.
    m.stuntText->text = "1 XP Experience";
    rig.Frame();
    EXPECT_EQ(m.stuntText->text, "");
}

TEST(RaceRules, StuntTextComesBackAfterSixSeconds) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    EXPECT_FALSE(m.stuntText->enabled());
    // With the frame the rig has already run, this stops at 5.92 s, and the next check falls at
    // 6.12 s.
    rig.Run(5.9);
    EXPECT_FALSE(m.stuntText->enabled());
    rig.Run(0.2);
    EXPECT_TRUE(m.stuntText->enabled());
}

TEST(RaceRules, StoredExperienceIsKeptWithinZeroToHundred) {
    struct Row {
        int stored, shown;
    } rows[] = {{140, 100}, {-5, 0}, {50, 50}, {100, 100}};
    for (const Row& r : rows) {
        // The value is seeded before the scene loads; the race must correct both the saved key and
        // the label: 140 becomes 100, -5 becomes 0.
        RaceRig rig([&](PrefStore& s) { s.SetInt(kTotalExp, r.stored); });
        rig.Frame();
        EXPECT_EQ(rig.Stored(kTotalExp), r.shown) << r.stored;
        EXPECT_EQ(rig.menu->expText->text, std::to_string(r.shown)) << r.stored;
    }
}

// The threshold is 20 points a level. Reaching it raises the unlock and leaves the level's counter
// at 0; falling short adds 1 to that counter and leaves the unlock alone.
TEST(RaceEnd, LevelCompleteAppliesTheUnlockRule) {
    struct Row {
        int level, exp, unlockBefore;
        int unlock, counter0, counter1, counter2;
        const char* why;
    } rows[] = {
        {1, 19, 0, 0, 1, 0, 0, "level 1 one point short: a longer race next time"},
        {1, 20, 0, 1, 0, 0, 0, "level 1 at the threshold: level 2 opens"},
        {0, 20, 0, 1, 0, 0, 0, "level never chosen counts as level 1"},
        {2, 39, 1, 1, 0, 1, 0, "level 2 short"},
        {2, 40, 1, 2, 0, 0, 0, "level 2 at the threshold"},
        {3, 60, 0, 2, 0, 0, 0, "level 3 at 60 opens everything whatever it was"},
        {3, 60, 7, 2, 0, 0, 0, "and sets 2 even from above"},
        {3, 59, 2, 2, 0, 0, 1, "level 3 short"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        RaceRig rig([&](PrefStore& s) {
            s.SetInt(kLevel, r.level);
            s.SetInt(kTotalExp, r.exp);
            s.SetInt(kUnlockLevel, r.unlockBefore);
            s.SetInt(kTotalCash, 100);
        });
        VehicleMenu& m = *rig.menu;
        m.lapsCount = m.totalLaps + 1;
        rig.Frame();
        EXPECT_TRUE(rig.Panel(kComplete));
        EXPECT_EQ(rig.Stored(kUnlockLevel), r.unlock);
        EXPECT_EQ(rig.Stored(kLevelCounter0), r.counter0);
        EXPECT_EQ(rig.Stored(kLevelCounter1), r.counter1);
        EXPECT_EQ(rig.Stored(kLevelCounter2), r.counter2);
        EXPECT_EQ(rig.Stored(kTotalCash), 100 + m.totalCash);
        // A second completion in the same race banks the bonus again and changes no progress.
        m.lapsCount = m.totalLaps + 1;
        // The first completion set the counter back to the lap total, so it had to be raised again
        // for this frame to complete the race once more.
        rig.Frame();
        EXPECT_EQ(rig.Stored(kUnlockLevel), r.unlock);
        EXPECT_EQ(rig.Stored(kTotalCash), 100 + 2 * m.totalCash);
        EXPECT_EQ(m.l, 1);
    }
}

TEST(RaceEnd, ReviveCountsDownFiveToZeroThenGameOver) {
    RaceRig rig([](PrefStore& s) { s.SetInt(kGemPickUp, 2); });
    VehicleMenu& m = *rig.menu;
    rig.PastCountdown();
    m.healthSlider->SetValue(0);
    rig.Frame();
    ASSERT_TRUE(rig.Panel(kRevive));
    std::vector<std::string> seen{m.counterText->text};
    for (int sec = 1; sec <= 5; ++sec) {
        rig.Run(1);
        seen.push_back(m.counterText->text);
        // Game over is ruled out for the first four seconds only; at the fifth the text reads 0,
        // and one further frame must open the panel.
        if (sec < 5) {
            EXPECT_FALSE(rig.Panel(kGameOver)) << sec;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    rig.Frame();
    EXPECT_TRUE(rig.Panel(kGameOver));
    EXPECT_FALSE(rig.Panel(kRevive));
    EXPECT_EQ(rig.Stored(kGemPickUp), 2) << "no revive was used";
}

TEST(RaceEnd, FuelOutWithGemsEndsWhenTheOfferRunsOut) {
    RaceRig rig([](PrefStore& s) { s.SetInt(kGemPickUp, 1); });
    VehicleMenu& m = *rig.menu;
    m.timeLeft = 0.01f;
    rig.Frame();
    EXPECT_TRUE(rig.Panel(kRevive));
    EXPECT_FALSE(rig.Panel(kGameOver));
    // The offer lasts 5 s; when it lapses, the reason shown is still the fuel, and the one-second
    // delay to the freeze starts from there.
    rig.Run(5.1);
    EXPECT_TRUE(rig.Panel(kGameOver));
    EXPECT_FALSE(rig.Panel(kRevive));
    EXPECT_EQ(m.gameOverText->text, "Fuel Ended!");
    rig.Run(1.1);
    EXPECT_EQ(rig.e.time.timeScale, 0.0f);
}

TEST(RaceEnd, GemAfterFuelOutFillsTheTankAndArmsTheFuelTestAgain) {
    RaceRig rig([](PrefStore& s) { s.SetInt(kGemPickUp, 1); });
    VehicleMenu& m = *rig.menu;
    m.timeLeft = 0.01f;
    rig.Frame();
    ASSERT_TRUE(rig.Panel(kRevive));
    m.ButtonEvents("Gem");
    // Read before any frame is stepped: the button itself fills the tank, and a frame would
    // already have burnt 0.02 s.
    EXPECT_EQ(m.timeLeft, m.totalTime);
    EXPECT_EQ(m.z, 0);
    EXPECT_EQ(rig.Stored(kGemPickUp), 0);
    EXPECT_FALSE(rig.Panel(kRevive));
    rig.Run(2);
    EXPECT_FALSE(rig.Panel(kGameOver));
    // Running dry again, with no gem left, ends the race.
    m.timeLeft = 0.01f;
    rig.Frame();
    EXPECT_TRUE(rig.Panel(kGameOver));
}

TEST(RaceEnd, CrashWithoutGemsOpensGameOverOnceWithOneSound) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    rig.PastCountdown();
    m.healthSlider->SetValue(0);
    rig.Run(0.5);
    EXPECT_TRUE(rig.Panel(kGameOver));
    EXPECT_EQ(m.s, 1);
    // 0.5 s and 0.6 s together pass the one-second delay, so the freeze has come, and it has come
    // without the pause panel.
    rig.Run(0.6);
    EXPECT_EQ(rig.e.time.timeScale, 0.0f);
    EXPECT_FALSE(rig.Panel(kPause));
}

} // namespace
