// The level manager: path points from the path object's hierarchy, the five pickup spawners with
// their gates, index ranges and draw order, the AI sets by vehicle index, the allowance refresh in
// the last sector and the every-frame sound setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/TemplateData.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Slider.h"
#include "progress/PrefKeys.h"
#include "race/VehicleMenu.h"
#include "track/LevelManager.h"
#include "vehicle/FollowAI.h"
#include "vehicle/VehicleParent.h"

namespace fr::test {
namespace {

// Joins a prefix and a number, so Named("C", 19) gives "C19".
std::string Named(const char* prefix, int i) {
    std::ostringstream os;
    os << prefix << i;
    return os.str();
}

/// A template of one object with a tag (and a FollowAI when asked), built in memory.
TemplateRef Tagged(const std::string& name, const std::string& tag, bool ai = false) {
    // The tag is what the tests search by once the template has been spawned, so each pickup kind
    // needs its own.
    auto t = std::make_shared<TemplateData>();
    t->name = name;
    Json obj = {{"id", "root"}, {"name", name}, {"tag", tag}};
    // The nested braces build an array holding one component object, not a bare object.
    if (ai) obj["components"] = Json::array({{{"type", "FollowAI"}}});
    t->doc = {{"format", 1}, {"objects", Json::array({obj})}};
    return {name, t};
}

/// A level manager over a path of `points` point objects (plus the four left out at the end; none
/// at all for 0),
/// laid along +z 10 m apart; not started until the first frame.
struct LevelRig {
    // Declared before the engine, so it is set up first and destroyed last: components still alive
    // while the engine shuts down keep seeing the test's own preferences.
    ScopedPrefs prefs;
    Engine e;
    GameObject* path = nullptr;
    GameObject* gm = nullptr;
    LevelManager* lm = nullptr;

    // The default of 25 points makes 29 children. With the path object itself that is 30
    // transforms, of which the path object and the last four are left out.
    explicit LevelRig(int points = 25) {
        path = e.CreateObject("Path");
        for (int i = 0; points > 0 && i < points + 4; ++i) {
            GameObject* p = e.CreateObject(Named("Point ", i), &path->transform());
            // The quarter turn gives the points a heading that differs from identity, so a test
            // can tell whether a spawned object took its rotation from the point.
            p->transform().SetPositionAndRotation({0, 0.5f, 10.0f * float(i)}, Euler(0, 90, 0));
        }
        gm = e.CreateObject("GamePlayMobile");
        lm = gm->AddComponent<LevelManager>();
        lm->path = path;
        lm->cashPickup = Tagged("Cash", "CashPickUp");
        lm->feulPickup = Tagged("Fuel", "FuelPickUp");
        lm->gems = Tagged("Gem", "RevivePickUp");
        lm->boost = Tagged("Boost", "BoostPickUp");
        lm->repairKit = Tagged("Repair", "HealthPickUp");
    }
    int Count(const char* tag) const { return int(e.FindGameObjectsWithTag(tag).size()); }
    // The hub is disabled so that its own updates do not run and only the values a test writes
    // count. A test either hands it to the manager directly or lets a frame find it by the tag.
    VehicleParent* Player() {
        GameObject* car = e.CreateObject("Player Car");
        car->tag = "Player";
        auto* hub = car->AddComponent<VehicleParent>();
        hub->SetEnabled(false);
        return hub;
    }
};

TEST(LevelManager, PathPointsLeaveOutThePathObjectAndTheLastFour) {
    struct Row {
        int children;      // point objects under the path object
        int inactive;      // of them, switched off (taken from the front)
        int nested;        // children given one grandchild each (from the back)
        size_t points;     // path points made
        const char* first; // name of path point 0
        const char* why;
    } rows[] = {
        {29, 0, 0, 25, "C0", "30 transforms give 25 path points: positions 1 to 25"},
        {31, 2, 0, 25, "C2", "inactive objects are not counted"},
        {24, 0, 5, 25, "C0", "grandchildren count in hierarchy order, depth first: C19's follows it"},
        {5, 0, 0, 1, "C0", "6 transforms give one point"},
        {4, 0, 0, 0, nullptr, "5 transforms give none"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Zero points leaves the path object empty, so the row's own children are the only ones.
        LevelRig rig(0);
        for (int i = 0; i < r.children; ++i) {
            GameObject* c = rig.e.CreateObject(Named("C", i), &rig.path->transform());
            if (i < r.inactive) c->SetActive(false);
            // With 24 children and 5 nested, C19 to C23 get a grandchild each: 1 + 24 + 5 = 30
            // transforms, hence 25 points again. The cut falls by hierarchy order, so the last
            // point kept is C21's grandchild.
            if (i >= r.children - r.nested) rig.e.CreateObject("Grandchild", &c->transform());
        }
        rig.lm->GetChildPoints();
        ASSERT_EQ(rig.lm->pathPoints.size(), r.points);
        // The null name marks the row with no points, where reading entry 0 would run off an empty
        // list.
        if (r.first) {
            EXPECT_EQ(rig.lm->pathPoints[0]->name, r.first);
        }
        if (r.nested) {
            EXPECT_EQ(rig.lm->pathPoints[19]->name, "C19");
            EXPECT_EQ(rig.lm->pathPoints[20]->name, "Grandchild");
        }
        for (auto& p : rig.lm->pathPoints) EXPECT_NE(p.get(), rig.path) << "the path object is no point";
    }
}

TEST(LevelManager, DrawsComeFromEachKindsRange) {
    struct Row {
        const char* kind;
        int lo, hi; // drawn indices seen, both included
        const char* why;
    } rows[] = {
        {"cash", 2, 23, "cash from 2 to n - 1 (upper bound excluded): 2..23 of 25"},
        {"fuel", 5, 18, "the others from 5 to n - 6: 5..18 of 25"},
        {"boost", 5, 18, "boost too"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        LevelRig rig;
        rig.lm->GetChildPoints();
        VehicleParent* hub = rig.Player();
        // One gate passed is the only sector in which the boost spawner works. Cash and fuel do
        // not need it.
        hub->finishCounter = 1;
        rig.lm->vehicleParent = hub;
        int lo = 1000, hi = -1;
        // Each kind has at most 22 possible indices, so 3000 draws miss one of the ends with a
        // vanishing chance. That lets the test demand the exact lowest and highest index.
        for (int i = 0; i < 3000; ++i) {
            std::string k = r.kind;
            int got;
            if (k == "cash") {
                // Reset before each call, because a spawner that has used up its allowance stops
                // drawing and the index would no longer change.
                rig.lm->cashPickupCounter = 0;
                rig.lm->SpawnCashPickups();
                got = rig.lm->indexCashPickup;
            } else if (k == "fuel") {
                rig.lm->feulPickupCounter = 0;
                rig.lm->SpawnFuelPickups();
                got = rig.lm->indexFeulPickup;
            } else {
                rig.lm->boostPickupCounter = 0;
                rig.lm->SpawnBoostPickups();
                got = rig.lm->indexBoostPickup;
            }
            lo = std::min(lo, got), hi = std::max(hi, got);
        }
        EXPECT_EQ(lo, r.lo);
        EXPECT_EQ(hi, r.hi);
    }
}

TEST(LevelManager, PickupsSpawnAroundTheirPointUprightInDrawOrder) {
    struct Row {
        const char* kind;
        const char* tag;
        float spread, lift;
        const char* why;
    } rows[] = {
        {"cash", "CashPickUp", 1, 1.5f, "cash: 1 m either way, 1.5 m up"},
        {"fuel", "FuelPickUp", 4, 1.0f, "fuel: 4 m either way, 1 m up"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        LevelRig rig;
        rig.lm->GetChildPoints();
        // Copying the generator copies its state, so drawing from the copy leaves the engine's own
        // sequence untouched. The order of the draws matters: taking z before x in the spawner
        // would swap the two offsets and fail the position check.
        Random copy = rig.e.random; // the same draws, made beforehand: k, then x, then z
        const bool cash = std::string(r.kind) == "cash";
        // The upper bounds are excluded: 24 and 19 give last indices of 23 and 18 on 25 points.
        int k = cash ? copy.RangeExclusive(2, 24) : copy.RangeExclusive(5, 19);
        Vec3 p = rig.lm->pathPoints[size_t(k)]->transform().position();
        float x = copy.Range(p.x - r.spread, p.x + r.spread);
        float z = copy.Range(p.z - r.spread, p.z + r.spread);
        cash ? rig.lm->SpawnCashPickups() : rig.lm->SpawnFuelPickups();
        GameObject* got = rig.e.FindWithTag(r.tag);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->transform().position(), (Vec3{x, p.y + r.lift, z}));
        EXPECT_EQ(got->transform().rotation(), Quat::identity())
            << "upright whatever the point's heading (no zero quaternion)";
        EXPECT_EQ(cash ? rig.lm->cashPickupCounter : rig.lm->feulPickupCounter, 1);
    }
}

TEST(LevelManager, ADrawOnAnotherKindsLastIndexSpawnsNothing) {
    LevelRig rig;
    rig.lm->GetChildPoints();
    Random copy = rig.e.random;
    int k = copy.RangeExclusive(5, 19);
    // Fuel's draw is compared with the index cash drew last, so setting that index to the
    // predicted draw forces the clash that would otherwise be a matter of luck.
    rig.lm->indexCashPickup = k; // cash last drew the point fuel is about to draw
    rig.lm->SpawnFuelPickups();
    EXPECT_EQ(rig.Count("FuelPickUp"), 0);
    EXPECT_EQ(rig.lm->feulPickupCounter, 0) << "the allowance is not used up";
    EXPECT_EQ(rig.lm->indexFeulPickup, k) << "but the draw is kept";
}

TEST(LevelManager, GatesOfTheSectorPickups) {
    struct Row {
        int finishCounter;
        bool boost, gem;
        const char* why;
    } rows[] = {
        {0, false, false, "before the first gate: neither"},
        {1, true, false, "between gates 1 and 2: the boost pickup"},
        {2, false, true, "between gates 2 and 3: the gem"},
        {3, false, false, "in the last sector: neither"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        LevelRig rig;
        rig.lm->GetChildPoints();
        VehicleParent* hub = rig.Player();
        hub->finishCounter = r.finishCounter;
        rig.lm->vehicleParent = hub;
        // Repeated calls show that the allowance stops at one, and that a closed gate stays closed
        // however often the spawner is asked.
        for (int i = 0; i < 20; ++i) rig.lm->SpawnBoostPickups(), rig.lm->SpawnGemPickups();
        EXPECT_EQ(rig.Count("BoostPickUp"), r.boost ? 1 : 0) << "at most one a race";
        EXPECT_EQ(rig.Count("RevivePickUp"), r.gem ? 1 : 0);
    }
    // A fresh rig without a player, so the manager's hub is still null when the spawners run. They
    // must cope with that and simply spawn nothing.
    LevelRig rig;
    rig.lm->GetChildPoints();
    rig.lm->SpawnBoostPickups(), rig.lm->SpawnGemPickups(), rig.lm->SpawnRepairPickups();
    EXPECT_EQ(rig.e.FindGameObjectsWithTag("BoostPickUp").size() +
                  rig.e.FindGameObjectsWithTag("RevivePickUp").size(),
              0u)
        << "until the player's hub is known nothing sector-bound spawns";
    EXPECT_EQ(rig.Count("HealthPickUp"), 0) << "without a race controller the health reads full";
}

// The comparison is strict, and 0.75 can be held exactly in a float, so the row at the limit tests
// the rule and not a rounding error.
TEST(LevelManager, RepairKitOnceHealthIsBelowThreeQuarters) {
    struct Row {
        float health;
        int kits; // repair kits out after many spawner calls
        const char* why;
    } rows[] = {
        {1, 0, "full health: none"},
        {0.75f, 0, "exactly three quarters: none yet"},
        {0.74f, 1, "just below: one, and only one a race"},
        {0, 1, "wrecked: still one"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        LevelRig rig;
        rig.lm->GetChildPoints();
        GameObject* canvas = rig.e.CreateObject("Canvas");
        canvas->tag = "Canvas";
        auto* menu = canvas->AddComponent<VehicleMenu>();
        auto* gauge = rig.e.CreateObject("Health Gauge")->AddComponent<Slider>();
        // The spawner reads health from the gauge of the menu, not from an engine, so setting the
        // slider is all it takes to stand in for damage.
        gauge->SetValue(r.health);
        menu->healthSlider = gauge;
        rig.lm->vehicleMenu = menu;
        for (int i = 0; i < 20; ++i) rig.lm->SpawnRepairPickups();
        EXPECT_EQ(rig.Count("HealthPickUp"), r.kits);
        EXPECT_EQ(rig.lm->repairPickupCounter, r.kits);
    }
}

TEST(LevelManager, TimersRunOnGameTime) {
    LevelRig rig;
    rig.e.Frame(0.02); // starts
    // Steps of 0.02 do not add up exactly, so the small slack keeps a sum just short of the target
    // from costing an extra frame.
    auto runTo = [&](double t) {
        while (rig.e.time.time < t - 1e-6) rig.e.Frame(0.02);
    };
    runTo(1.98);
    EXPECT_EQ(rig.lm->cashPickupCounter, 0) << "the first cash comes after 2 s";
    runTo(2.02);
    EXPECT_EQ(rig.lm->cashPickupCounter, 1);
    EXPECT_EQ(rig.lm->feulPickupCounter, 0) << "the first fuel after 3 s";
    // Six seconds' worth of frames pass here with the time scale at 0. Timers running on real time
    // would have spawned several pickups.
    rig.e.time.timeScale = 0;
    for (int i = 0; i < 300; ++i) rig.e.Frame(0.02);
    EXPECT_EQ(rig.lm->cashPickupCounter, 1) << "a paused race spawns nothing";
    rig.e.time.timeScale = 1;
    // The tenth cash is due at 2 + 9 = 11 s and the fifth fuel at 3 + 4 x 1.5 = 9 s, so by 12.5 s
    // both would have gone past their limits if nothing held them.
    runTo(12.5);
    EXPECT_EQ(rig.lm->cashPickupCounter, 10) << "then one a second up to 10";
    EXPECT_EQ(rig.lm->feulPickupCounter, 5) << "fuel every 1.5 s up to 5";
}

TEST(LevelManager, TheLastSectorRefreshesTheAllowances) {
    LevelRig rig;
    VehicleParent* hub = rig.Player();
    rig.e.Frame(0.02);
    rig.e.Frame(0.02); // the frame that finds the player changes nothing else
    ASSERT_EQ(rig.lm->vehicleParent.get(), hub);
    // Both allowances are set as used up. The clock is still far from the first spawn at 2 s, so
    // no timer can change the counters during this test.
    rig.lm->cashPickupCounter = 10, rig.lm->feulPickupCounter = 5;
    hub->finishCounter = 2;
    rig.e.Frame(0.02);
    EXPECT_EQ(rig.lm->cashPickupCounter, 10);
    // Passing the third gate puts the counters back to 0 and sets new, smaller totals, which
    // leaves room for seven more cash pickups and one more fuel in the last sector.
    hub->finishCounter = 3;
    rig.e.Frame(0.02);
    EXPECT_EQ(rig.lm->cashPickupCounter, 0);
    EXPECT_EQ(rig.lm->totalCashPickups, 7);
    EXPECT_EQ(rig.lm->feulPickupCounter, 0);
    EXPECT_EQ(rig.lm->totalFeulPickups, 1);
}

TEST(LevelManager, AiSetsByVehicleIndexTenPointsApart) {
    struct Row {
        int vehicleIndex;
        const char* set; // name prefix of the set spawned, or "" for none
        const char* why;
    } rows[] = {
        {0, "A", "vehicle 0 gets the first set"}, {1, "A", "vehicle 1 too"},
        {2, "B", "vehicle 2 the second"},         {3, "B", "vehicle 3 the second as well"},
        {4, "C", "vehicle 4 the third"},          {5, "", "any other index spawns no AI vehicles"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        LevelRig rig;
        // Stored before the first frame, as that is when the manager starts and chooses the set.
        Prefs().SetInt(kVehicleIndex, r.vehicleIndex);
        // All three sets are filled for every row, so a wrong choice shows up in the names. Each
        // set holds four templates, named "A0" to "A3" for the first.
        for (const char* s : {"A", "B", "C"}) {
            std::vector<TemplateRef> set;
            for (char j = '0'; j < '4'; ++j) set.push_back(Tagged({s[0], j}, "AI", true));
            (s[0] == 'A'   ? rig.lm->chaseCarsAI0
             : s[0] == 'B' ? rig.lm->chaseCarsAI2
                           : rig.lm->chaseCarsAI4) = set;
        }
        rig.e.Frame(0.02);
        auto ais = rig.e.FindGameObjectsWithTag("AI");
        if (!*r.set) {
            EXPECT_TRUE(ais.empty());
            continue;
        }
        ASSERT_EQ(ais.size(), 3u) << "on 25 points the fourth (point 31) is skipped";
        for (size_t j = 0; j < ais.size(); ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(ais[j]->name, (std::string{r.set[0], char('0' + j)}));
            // Vehicle j stands on point 10j + 1 and aims at the one after it: for j = 2 that is
            // point 21 with target 22. The fourth would need point 31, beyond the 25 there are.
            GameObject* at = rig.lm->pathPoints[10 * j + 1].get();
            EXPECT_EQ(ais[j]->transform().position(), at->transform().position()) << "points 1, 11, 21";
            EXPECT_NEAR(Dot(ais[j]->transform().forward(), at->transform().forward()), 1, 1e-5f)
                << "turned as the point";
            EXPECT_EQ(ais[j]->GetComponent<FollowAI>()->target.get(), rig.lm->pathPoints[10 * j + 2].get())
                << "aimed at 2, 12, 22";
        }
    }
}

TEST(LevelManager, SoundSettingReachesEverySourceWithinAFrame) {
    // These settings are shared by the whole process, so they are saved here and put back at the
    // end. The backend is turned off before the rig creates its engine.
    AudioSettings saved = AudioSystem::defaultSettings;
    AudioSystem::defaultSettings.backend = AudioBackend::Off;
    {
        // The inner block destroys the rig and its engine before the saved settings return.
        LevelRig rig;
        GameObject* a = rig.e.CreateObject("Engine Sound");
        auto* sa = a->AddComponent<AudioSource>();
        sa->volume = 0.4f;
        rig.e.Frame(0.02);
        EXPECT_TRUE(sa->mute) << "a fresh install stores no sound setting: muted";
        EXPECT_EQ(sa->volume, 0);
        Prefs().SetInt(kSound, 1);
        GameObject* b = rig.e.CreateObject("Late Source"); // made after the setting changed
        auto* sb = b->AddComponent<AudioSource>();
        // Starts muted and at an odd volume, so both fields have to be written by the manager for
        // the checks to pass.
        sb->mute = true;
        sb->volume = 0.3f;
        rig.e.Frame(0.02);
        for (AudioSource* s : {sa, sb}) {
            EXPECT_FALSE(s->mute);
            EXPECT_EQ(s->volume, 1) << "any other volume is overwritten";
        }
        // Switching off again covers the other direction, and for sources that were audible a
        // frame ago.
        Prefs().SetInt(kSound, 0);
        rig.e.Frame(0.02);
        for (AudioSource* s : {sa, sb}) {
            EXPECT_TRUE(s->mute);
            EXPECT_EQ(s->volume, 0);
        }
    }
    AudioSystem::defaultSettings = saved;
}

} // namespace
} // namespace fr::test
