// The small track props: spinning and drifting signs, the cash pickup's spin, steady turning, and
// the three props that clear themselves away.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"
#include "track/DestroyOnFuelEndedCS.h"
#include "track/DestroyOnPlayerPassBy.h"
#include "track/DestryOnRaceComplete.h"
#include "track/RotateObj.h"
#include "track/Translate.h"
#include "track/translatee.h"

namespace fr::test {
namespace {

/// Yaw of an object turned only about y, in degrees, unwrapped to -180..180.
float Yaw(const GameObject& o) {
    // The angle comes back as a positive turn, so a small turn to the left reads just under 360:
    // 358.2 becomes -1.8. Exactly 180 stays 180.
    float y = o.transform().eulerAngles().y;
    return y > 180 ? y - 360 : y;
}

// RotationSpeedY is degrees per frame. Both rows cover one second of time, yet 60 frames give 60 x
// 2 = 120 degrees and 30 frames give 30 x 2 = 60. Both results stay below 180, where Yaw would
// change sign.
TEST(Translate, TurnsByTheFrameNotBySeconds) {
    struct Row {
        double fps;
        int frames;
        float yaw; // degrees after that many frames
        const char* why;
    } rows[] = {
        {60, 60, 120, "2 degrees a frame is 120 degrees in a second at 60 frames per second"},
        {30, 30, 60, "and 60 degrees in a second at 30"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScopedPrefs prefs;
        Engine e;
        GameObject* sign = e.CreateObject("Sign");
        sign->AddComponent<Translate>()->RotationSpeedY = 2;
        for (int i = 0; i < r.frames; ++i) e.Frame(1.0 / r.fps);
        EXPECT_NEAR(Yaw(*sign), r.yaw, 0.05f);
    }
}

TEST(Translate, DriftsAlongItsTurnedAxes) {
    ScopedPrefs prefs;
    Engine e;
    GameObject* o = e.CreateObject("Balloon");
    auto* t = o->AddComponent<Translate>();
    t->RotationSpeedY = 90;
    // The drift is per frame as well: a single frame of 1/60 s moves the object a whole unit.
    t->TranslationSpeedZ = 1;
    e.Frame(1.0 / 60);
    // Turned a quarter to the right first, so its forward is world +x.
    EXPECT_NEAR(o->transform().position().x, 1, 1e-4f);
    // With the drift applied before the turn, or along the world's axes, the object would stand at
    // x 0, z 1 and both checks would fail.
    EXPECT_NEAR(o->transform().position().z, 0, 1e-4f);
}

// The two components look alike but obey different stops: the sign needs a time scale of 1 in
// these rows, while the cash heeds only the stored pause.
TEST(Translate, SlowMotionAndPauseStopTheSignButNotTheCash) {
    struct Row {
        float timeScale;
        int paused; // stored "IS_PAUSED"
        bool signMoves, cashMoves;
        const char* why;
    } rows[] = {
        {1, 0, true, true, "running race: both spin"},
        {0.5f, 0, false, true, "slow motion stops a sign; the cash keeps spinning"},
        {0, 0, false, true, "a race paused by time scale alone: the cash still spins"},
        {1, 1, false, false, "the stored pause holds both"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScopedPrefs prefs;
        // Stored before the engine and its components exist, so a component that reads the pause
        // early sees the row's value too.
        Prefs().SetInt(kIsPaused, r.paused);
        Engine e;
        e.time.timeScale = r.timeScale;
        GameObject* sign = e.CreateObject("Sign");
        sign->AddComponent<Translate>()->RotationSpeedY = 2;
        GameObject* cash = e.CreateObject("Cash");
        cash->AddComponent<translatee>()->RotationSpeedY = 2;
        // Ten frames at 2 degrees turn a running sign by 20 degrees, far beyond the 1 degree that
        // counts as movement below.
        for (int i = 0; i < 10; ++i) e.Frame(1.0 / 60);
        EXPECT_EQ(std::fabs(Yaw(*sign)) > 1, r.signMoves);
        EXPECT_EQ(std::fabs(Yaw(*cash)) > 1, r.cashMoves);
    }
}

TEST(RotateObj, TurnsBackwardsByStepTimesSpeed) {
    ScopedPrefs prefs;
    Engine e;
    // The step is as long as the frames used below, so each frame runs one physics step and the
    // steps can be counted.
    e.time.fixedDeltaTime = 0.02f;
    GameObject* o = e.CreateObject("Sign");
    o->AddComponent<RotateObj>()->speed = 90;
    e.Frame(0.02);
    EXPECT_EQ(e.time.stepCount, 1);
    EXPECT_NEAR(Yaw(*o), -1.8f, 1e-3f) << "one 0.02 s step at 90 degrees per second";
    // 49 more frames make 50 steps in all: 50 x 0.02 s x 90 = 90 degrees, backwards.
    for (int i = 0; i < 49; ++i) e.Frame(0.02);
    EXPECT_NEAR(Yaw(*o), -90, 0.05f) << "a second of game time";
}

// The cone stays at the origin and the car is placed along z, so the row's distance is the real
// one. The last row puts the car right on the cone, which shows that the tag matters and not mere
// nearness.
TEST(DestroyOnPlayerPassBy, SchedulesRemovalWithin25Metres) {
    struct Row {
        bool player;
        float distance;   // m the player stands from the cone
        float thenMoveTo; // m after the first frames (the removal is not cancelled by driving away)
        bool removed;     // after the removal delay has passed
        const char* why;
    } rows[] = {
        {true, 25, 25, true, "exactly 25 m counts as passing"},
        {true, 25.01f, 25.01f, false, "25.01 m does not"},
        {true, 10, 200, true, "driving away again does not cancel a scheduled removal"},
        {false, 0, 0, false, "with nobody tagged Player it stays for good"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScopedPrefs prefs;
        Engine e;
        GameObject* cone = e.CreateObject("Cone");
        auto* d = cone->AddComponent<DestroyOnPlayerPassBy>();
        Handle<GameObject> coneH(cone);
        GameObject* car = e.CreateObject("Car");
        car->tag = r.player ? "Player" : "Untagged";
        car->transform().SetPosition({0, 0, r.distance});
        // These frames let the cone find the car and measure the distance before the car is moved;
        // moving it sooner would leave the third row without a scheduled removal.
        for (int i = 0; i < 3; ++i) e.Frame(0.02);
        if (r.player) {
            EXPECT_EQ(d->CarLAne.get(), car);
        }
        car->transform().SetPosition({0, 0, r.thenMoveTo});
        // The clock now stands at 0.06 + 1.2 = 1.26 s, still short of the 2 s delay, so the cone
        // must exist in every row.
        for (int i = 0; i < 60; ++i) e.Frame(0.02); // 1.2 s: not yet gone after DestroyTime 2
        EXPECT_TRUE(coneH.get()) << "removal waits DestroyTime";
        // Another 1.2 s brings the total to 2.46 s, past the delay even when it began a few frames
        // late.
        for (int i = 0; i < 60; ++i) e.Frame(0.02);
        EXPECT_EQ(coneH.get() == nullptr, r.removed);
    }
}

// Each banner follows its own key, so no row removes both. The near misses, an extra exclamation
// mark and a 2 instead of a 1, rule out a prefix match and a test for any value but zero.
TEST(SelfRemovingBanners, ReactOnlyToTheExactStoredValues) {
    struct Row {
        const char* reason; // stored "LEVEL_FAILED_REASON", or null for none
        int completed;      // stored "RACE_COMPLETED"
        bool fuelBannerGone, raceBannerGone;
        const char* why;
    } rows[] = {
        {nullptr, 0, false, false, "nothing stored: both stay"},
        {"Fuel Ended", 0, true, false, "an empty tank removes the fuel banner"},
        {"Fuel Ended!", 0, false, false, "with the exclamation mark it is another reason"},
        {"No Reason", 1, false, true, "a completed race removes the finish banner"},
        {nullptr, 2, false, false, "only 1 counts as completed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScopedPrefs prefs;
        // A null reason leaves the key unset, which is a different case from storing some other
        // text such as "No Reason".
        if (r.reason) Prefs().SetString(kLevelFailedReason, r.reason);
        Prefs().SetInt(kRaceCompleted, r.completed);
        Engine e;
        GameObject* fuel = e.CreateObject("Fuel Banner");
        fuel->AddComponent<DestroyOnFuelEndedCS>();
        GameObject* race = e.CreateObject("Finish Banner");
        race->AddComponent<DestryOnRaceComplete>();
        Handle<GameObject> fuelH(fuel), raceH(race);
        // A single frame has to be enough for a banner to read its key and be gone.
        e.Frame(0.02);
        EXPECT_EQ(fuelH.get() == nullptr, r.fuelBannerGone);
        EXPECT_EQ(raceH.get() == nullptr, r.raceBannerGone);
    }
}

} // namespace
} // namespace fr::test
