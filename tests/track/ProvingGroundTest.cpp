// End to end on the proving ground, in-process: every garage vehicle on the autopilot, the ramp,
// a handbrake slide, the "Pop Tire" strip and the spawner's fallback for a bad stored index.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProvingGroundRig.h"
#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/core/Log.h"
#include "stunts/PropertyToggleSetter.h"
#include "stunts/StuntManager.h"
#include "track/TrackBuilder.h"
#include "track/VehicleSpawner.h"
#include "vehicle/BasicInput.h"
#include "vehicle/FollowAI.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/InputModeSwitch.h"
#include "vehicle/MobileInputGet.h"
#include "vehicle/VehicleParent.h"

namespace fr::test {
namespace {

constexpr float kRoadHalfWidth = 6; ///< m, the proving ground's road is 12 m wide
constexpr float kVergeWidth = 4;    ///< m of grass each side, up to the barriers

struct LapCase {
    int vehicle;
    const char* name;
    const char* why;
    Vec3 nudge{}; ///< m the start moves: the same laps from a slightly different history
};

// Shifts the start by about 0.025 m (the root of 0.013² + 0.021²), level with the ground. A
// vehicle that gets round from one exact start only would fail here.
constexpr Vec3 kNudge{0.013f, 0, 0.021f};

const LapCase kLapCases[] = {
    {0, "Hatchback", "gearbox, front-wheel drive"},
    {1, "Coupe", "gearbox, rear-wheel drive, more power and grip"},
    {2, "Pickup", "continuously variable transmission, four-wheel drive"},
    {3, "Offroader", "six wheels with steering presets"},
    {4, "Hover", "hover units instead of wheels"},
    {0, "Hatchback", "from a nudged start", kNudge},
    {1, "Coupe", "from a nudged start", kNudge},
    {2, "Pickup", "from a nudged start", kNudge},
    {3, "Offroader", "from a nudged start", kNudge},
    {4, "Hover", "from a nudged start", kNudge},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of LapCase.
// Without it a failing case is shown as raw bytes.
void PrintTo(const LapCase& c, std::ostream* os) { *os << c.name << (c.nudge == Vec3{} ? "" : " nudged"); }

class ThreeLaps : public testing::TestWithParam<LapCase> {};

TEST_P(ThreeLaps, OnTheRoadUprightAndFinite) {
    const LapCase& c = GetParam();
    ProvingGroundRig rig(c.vehicle, true, c.nudge);
    ASSERT_TRUE(rig.loaded);
    ASSERT_NE(rig.pilot, nullptr) << c.why;
    EXPECT_EQ(rig.player->name, c.name);
    bool finite = true;
    bool done = rig.RunUntil(200, [&] {
        // Joined with && so that one bad sample is remembered to the end, even if later values are
        // finite again.
        finite = finite && rig.player->transform().position().isFinite() && rig.hub->localVelocity.isFinite();
        return rig.pilot->laps >= 3;
    });
    EXPECT_TRUE(done) << c.name << " (" << c.why << ") completed " << rig.pilot->laps << " laps";
    EXPECT_TRUE(finite && rig.pilot->allFinite);
    // Its own driving keeps to the road; a knock from an AI car may put it on the verge, never past it.
    EXPECT_LT(rig.pilot->maxOwnOffset, kRoadHalfWidth) << "left the road";
    // The limit works out at 6 + 4 = 10 m from the centre line, which is where the barriers stand.
    EXPECT_LT(rig.pilot->maxOffset, kRoadHalfWidth + kVergeWidth) << "knocked off the track";
    // Between unit vectors a dot product of 0.5 is a lean of 60 degrees, so body roll in a bend
    // passes and a car on its side does not.
    EXPECT_GT(rig.pilot->minUpDot, 0.5f) << "rolled over";
    // The garage's speed range: quick enough for a race, slow enough for a new player.
    EXPECT_GT(rig.pilot->maxSpeed, 30);
    EXPECT_LT(rig.pilot->maxSpeed, 62);
    EXPECT_GT(rig.pilot->bestLapTime, 20);
}

INSTANTIATE_TEST_SUITE_P(Garage, ThreeLaps, testing::ValuesIn(kLapCases),
                         [](const testing::TestParamInfo<LapCase>& i) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. Each vehicle is listed twice, hence "Hatchback" and
                             // "HatchbackNudged", without the space that PrintTo puts in.
                             return std::string(i.param.name) + (i.param.nudge == Vec3{} ? "" : "Nudged");
                         });

TEST(ProvingGround, RampJumpScoresOnLanding) {
    ProvingGroundRig rig(0);
    ASSERT_TRUE(rig.loaded);
    GameObject* ramp = rig.e.Find("Jump Ramp");
    ASSERT_NE(ramp, nullptr);
    // Fly off the ramp: the jump text shows while in the air.
    ASSERT_TRUE(rig.RunUntil(40, [&] { return rig.stunts->jumpDist > 10; }));
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(rig.stunts->jumpString.rfind("Jump: ", 0), 0u) << rig.stunts->jumpString;
    EXPECT_LT(Distance(rig.player->transform().position(), ramp->transform().position()), 60);
    // Read while still in the air, before the landing adds its points, so that the difference
    // below holds this jump.
    const float before = rig.stunts->score;
    float dist = 0, time = 0;
    // The landing check comes before the sampling, so dist and time keep their last airborne
    // values and are not overwritten on the step that touches down.
    ASSERT_TRUE(rig.RunUntil(5, [&] {
        if (rig.hub->groundedWheels > 0) return true;
        dist = rig.stunts->jumpDist, time = rig.stunts->jumpTime;
        return false;
    }));
    // Gives the stunt manager a few steps after touchdown to add the score and clear the text,
    // both of which are read next.
    rig.Run(0.1);
    // The last sample may miss a sliver of the flight, and other stunts may add points, so this is
    // a lower bound with 1% slack: 20 m and 1.5 s need at least 21.5 * 0.99 times the rate.
    EXPECT_GE(rig.stunts->score - before, (dist + time) * StuntManager::jumpScoreRateStatic * 0.99f);
    EXPECT_TRUE(rig.stunts->jumpString.empty());
}

TEST(ProvingGround, HandbrakeSlideShowsDriftText) {
    ProvingGroundRig rig(0);
    ASSERT_TRUE(rig.loaded);
    // Into the first bend at speed, then the handbrake.
    ASSERT_TRUE(rig.RunUntil(30, [&] { return rig.player->transform().position().z > 95; }));
    // A slide needs speed to begin with; stopping here separates a slow approach from drift text
    // that fails to show.
    ASSERT_GT(rig.hub->velMag, 15);
    rig.pilot->SetHandbrake(true);
    bool drift =
        rig.RunUntil(3, [&] { return rig.stunts->stuntString.find("Drift: ") != std::string::npos; });
    rig.pilot->SetHandbrake(false);
    EXPECT_TRUE(drift) << "sideways " << rig.hub->localVelocity.x << " m/s";
    // RunUntil stopped on the step that showed the text and no time has passed since, so flag and
    // text belong to the same moment.
    EXPECT_TRUE(rig.stunts->drifting);
}

struct PopCase {
    bool canPop;
    bool popped;
    const char* why;
};

const PopCase kPopCases[] = {
    {true, true, "a tyre that can pop goes flat, then comes off"},
    {false, false, "a tyre that cannot pop rolls over the strip unharmed"},
};

TEST(ProvingGround, PopTireStripPopsTyresThatCanPop) {
    for (const PopCase& c : kPopCases) {
        // A new rig for each case, so tyres popped in the first do not carry over into the second.
        ProvingGroundRig rig(0);
        ASSERT_TRUE(rig.loaded);
        std::vector<Wheel*> wheels;
        rig.player->GetComponentsInChildren(wheels);
        ASSERT_EQ(wheels.size(), 4u);
        for (Wheel* w : wheels) w->canPop = c.canPop;
        // Drive the left lane, where the strip lies.
        rig.pilot->laneOffset = -4;
        // For tyres that cannot pop the condition should stay false, so that case drives for the
        // full 60 s; the limit must be long enough to reach the strip.
        bool any = rig.RunUntil(60, [&] {
            return std::any_of(wheels.begin(), wheels.end(), [](Wheel* w) { return w->popped; });
        });
        EXPECT_EQ(any, c.popped) << c.why;
        if (!c.popped) {
            // -1 marks a tyre that is not leaking, so this also catches a leak that has begun
            // without ending in a pop.
            for (Wheel* w : wheels) EXPECT_EQ(w->airLeakTime, -1) << c.why;
        }
    }
}

TEST(ProvingGround, PassesAStoppedCarOnTheSideAwayFromTheStrip) {
    ProvingGroundRig rig(0);
    ASSERT_TRUE(rig.loaded);
    const TrackBuilder* track = rig.e.FindObjectOfType<TrackBuilder>();
    GameObject* strip = rig.e.FindWithTag("Pop Tire");
    std::vector<GameObject*> ai = rig.e.FindGameObjectsWithTag("AI");
    ASSERT_TRUE(track && strip && !ai.empty());
    // Keeps only ai[0], the car to be parked. Moving traffic could push the player aside and
    // change which way it passes.
    for (size_t k = 1; k < ai.size(); ++k) rig.e.DestroyImmediate(ai[k]);
    std::vector<Wheel*> wheels;
    rig.player->GetComponentsInChildren(wheels);
    const int at = track->NearestSection(strip->transform().position());
    ASSERT_LT(track->SidewaysOffset(strip->transform().position(), at), -2)
        << "the strip lies left of the line";
    // A car stopped just right of the line a few metres before the strip: passing it on the left,
    // as the autopilot would round a car on that side, runs over the strip.
    auto place = [&](GameObject* car, float metresBefore, float sideways) {
        // A negative distance counts backwards along the loop, so metresBefore is given as a
        // positive number.
        const int i = track->SectionAhead(at, -metresBefore);
        // Up crossed with the direction of travel points right: (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
        // Positive sideways is therefore right of the line and negative left.
        const Vec3 right = Cross(Vec3::up(), track->tangents[size_t(i)]);
        car->transform().SetPositionAndRotation(track->centre[size_t(i)] + right * sideways +
                                                    Vec3{0, 0.6f, 0},
                                                LookRotation(track->tangents[size_t(i)], Vec3::up()));
    };
    GameObject* parked = ai[0];
    // Switched off first, so that the car's own driver does not overwrite the pedal and handbrake
    // values set further down.
    parked->GetComponent<FollowAI>()->SetEnabled(false);
    place(parked, 6, 0.5f);
    place(rig.player, 70, 0);
    // The player has just been moved by hand, so the pilot looks up its route from the new place
    // before Progress is read as the starting value.
    rig.pilot->FindRoute();
    rig.Run(0.2);
    parked->GetComponent<VehicleParent>()->SetAccel(0);
    parked->GetComponent<VehicleParent>()->SetEbrake(1);
    float widest = 0;
    const float start = rig.pilot->Progress();
    // The result is dropped because progress is checked below. The player starts 70 m before the
    // strip and 64 m before the parked car, so 100 m takes it about 30 m past the strip.
    rig.RunUntil(20, [&] {
        // Keeps the largest signed shift. Going round on the left gives negative values, which
        // leave widest at 0 and fail the check for more than 2.
        widest = std::max(widest, rig.pilot->laneShift);
        return rig.pilot->Progress() > start + 100;
    });
    EXPECT_GT(rig.pilot->Progress(), start + 100) << "got past";
    EXPECT_GT(widest, 2) << "went round on the right";
    for (Wheel* w : wheels) EXPECT_FALSE(w->popped) << w->gameObject().name;
}

struct IndexCase {
    int stored;
    const char* expected;
    bool logged;
    const char* why;
};

const IndexCase kIndexCases[] = {
    {0, "Hatchback", false, "the default vehicle"},
    {4, "Hover", false, "the last garage vehicle"},
    {5, "Hatchback", true, "one past the garage falls back to 0"},
    {-1, "Hatchback", true, "a negative index falls back to 0"},
};

TEST(ProvingGround, SpawnsTheStoredVehicleOrFallsBack) {
    for (const IndexCase& c : kIndexCases) {
        // Must come before the rig is built, as the spawner logs while the scene loads; otherwise
        // the line from one bad index would count for the next case.
        log::Clear();
        ProvingGroundRig rig(c.stored, false);
        ASSERT_NE(rig.player, nullptr) << c.why;
        EXPECT_EQ(rig.player->name, c.expected) << c.why;
        const auto& lines = log::Lines();
        bool logged = std::any_of(lines.begin(), lines.end(), [](const LogLine& l) {
            return l.tag == "VehicleIndex out of range, using";
        });
        EXPECT_EQ(logged, c.logged) << c.why;
        // Checks the rule by itself with a garage of 5: 0 to 4 are kept, while 5 and -1 become 0.
        EXPECT_EQ(VehicleSpawner::UsableIndex(c.stored, 5), c.logged ? 0 : c.stored) << c.why;
    }
}

TEST(ProvingGround, ThreeAIVehiclesLapOnTheWaypoints) {
    ProvingGroundRig rig(0, false);
    ASSERT_TRUE(rig.loaded);
    std::vector<GameObject*> ai = rig.e.FindGameObjectsWithTag("AI");
    ASSERT_EQ(ai.size(), 3u);
    std::vector<Vec3> start;
    for (GameObject* o : ai) start.push_back(o->transform().position());
    rig.Run(20);
    for (size_t i = 0; i < ai.size(); ++i) {
        auto* hub = ai[i]->GetComponent<VehicleParent>();
        // This is the straight line from the start, not metres driven. A car finishing a lap would
        // read near 0, so the run above has to stay shorter than a lap.
        EXPECT_GT(Distance(start[i], ai[i]->transform().position()), 100) << ai[i]->name << " stayed put";
        EXPECT_GT(hub->upDot, 0.5f) << ai[i]->name;
    }
}

TEST(ProvingGround, ManualGearboxShiftsUpOnAcceleratorTaps) {
    ProvingGroundRig rig(0);
    ASSERT_TRUE(rig.loaded);
    auto* gearbox = rig.player->GetComponentInChildren<GearboxTransmission>();
    ASSERT_NE(gearbox, nullptr);
    gearbox->automatic = false;
    int top = 0;
    // Returns false on purpose: the whole 15 s are driven and the lambda only notes the highest
    // gear.
    rig.RunUntil(15, [&] {
        top = std::max(top, gearbox->currentGear);
        return false;
    });
    EXPECT_GE(rig.pilot->tapCount, 3) << "one tap a gear";
    // currentGear is an index. With fourth gear at 5, first is at 2, and the three taps asked for
    // above lead from 2 to 5.
    EXPECT_GE(top, 5) << "at least fourth gear on the main straight";
    EXPECT_GT(rig.pilot->maxSpeed, 25);
}

TEST(ProvingGround, KeysAndTouchTakeTurnsDrivingThePlayer) {
    ProvingGroundRig rig(0, false);
    ASSERT_TRUE(rig.loaded);
    auto* modes = rig.player->GetComponent<InputModeSwitch>();
    auto* keys = rig.player->GetComponent<BasicInput>();
    auto* touch = rig.player->GetComponent<MobileInputGet>();
    ASSERT_TRUE(modes && keys && touch);
    // The steps build on each other in one rig: each starts from the input mode the one before it
    // left behind, so their order matters.
    struct Step {
        const char* what;
        bool touchAfter;
    } steps[] = {{"nothing yet: the phone's way", true},
                 {"W held: the keys drive", false},
                 {"a finger on the accelerator: touch drives", true}};
    InputSystem& in = rig.e.GetSystem<InputSystem>();
    UiSystem& ui = rig.e.GetSystem<UiSystem>();
    for (int k = 0; k < 3; ++k) {
        if (k == 1) in.SetKey(Key::W, true);
        if (k == 2) {
            in.SetKey(Key::W, false);
            // The keys hid the on-screen controls: the first touch brings them back, the next presses.
            ASSERT_TRUE(ui.PointerDownOn("Accelerator", 5));
            // Time has to pass between the two presses, so that the first is handled and the
            // controls are back before the finger comes down again.
            rig.Run(0.1);
            ui.PointerUpOn("Accelerator", 5);
            ui.PointerDownOn("Accelerator", 5);
        }
        rig.Run(0.5);
        EXPECT_EQ(modes->touchActive, steps[k].touchAfter) << steps[k].what;
        EXPECT_EQ(touch->enabled(), steps[k].touchAfter) << steps[k].what;
        EXPECT_EQ(keys->enabled(), !steps[k].touchAfter) << steps[k].what;
    }
    // Read while the finger is still down; lifting it first would let the pedal value fall.
    EXPECT_GT(rig.hub->accelInput, 0.5f) << "the on-screen pedal reaches the hub";
    ui.PointerUpOn("Accelerator", 5);
}

TEST(ProvingGround, OffroaderPresetsSwitchItsWheels) {
    ProvingGroundRig rig(3, false);
    ASSERT_TRUE(rig.loaded);
    auto* presets = rig.player->GetComponentInChildren<PropertyToggleSetter>();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->presets.size(), 3u);
    rig.Run(0.1);
    std::vector<Suspension*> sus;
    rig.player->GetComponentsInChildren(sus);
    ASSERT_EQ(sus.size(), 6u);
    struct Row {
        int preset;
        int steered;  ///< suspensions that follow the steering
        int inverted; ///< of those, steering the other way
        const char* why;
    } rows[] = {
        {1, 4, 2, "skid: front and rear axles steer, the rear the other way"},
        {2, 6, 0, "crab: every wheel steers the same way"},
        {0, 2, 0, "normal: the front axle steers"},
    };
    // Normal comes last on purpose. Presets 2 and 0 must clear what preset 1 inverted, which a
    // single change from a fresh vehicle would not show.
    for (const Row& r : rows) {
        EXPECT_TRUE(presets->PresetFits(r.preset)) << r.why;
        presets->ChangePreset(r.preset);
        int steered = 0, inverted = 0;
        for (Suspension* s : sus) {
            steered += s->steerEnabled;
            // Counts an inverted suspension only if it also steers, so a flag left on an axle that
            // is not steered does not matter. Skid gives 4 steered, 2 of them inverted.
            inverted += s->steerEnabled && s->steerInverted;
        }
        EXPECT_EQ(presets->currentPreset, r.preset) << r.why;
        EXPECT_EQ(steered, r.steered) << r.why;
        EXPECT_EQ(inverted, r.inverted) << r.why;
    }
}

} // namespace
} // namespace fr::test
