/*
 * Steps a race scene through its first seconds and checks three things: the countdown that holds
 * bodies still, the righting of a tipped vehicle, and the arrival of the chase car. RaceRig
 * supplies the engine and the VehicleMenu; tests advance it with Run or Frame and then read the
 * menu, the bodies or the scene's objects. The timings are in game time, so a pause holds the
 * countdown and the chase back. The tilt test and the upright rotation are also checked alone, on
 * plain quaternions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RaceRig.h"
#include "platform/physics/RigidBody.h"
#include "progress/PrefKeys.h"
#include "vehicle/FollowAI.h"

using namespace fr;
using fr::test::RaceRig;

namespace {

TEST(RaceCountdown, HoldsEveryBodyStillWhileItCounts) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    // A body the scene made kinematic is released with the rest.
    GameObject* crate = rig.e.CreateObject("Crate");
    auto* crateBody = crate->AddComponent<RigidBody>();
    crateBody->isKinematic = true;
    m.rigidBodies.emplace_back(crateBody);
    // At least one body besides the crate must be listed, or the loops would prove nothing about
    // the scene's own vehicle.
    ASSERT_GE(m.rigidBodies.size(), 2u);
    for (const auto& body : m.rigidBodies) EXPECT_TRUE(body->isKinematic);
    // The 3 is already up before any time passes, so it is recorded first and the three one-second
    // runs add 2, 1 and Start. Bodies are still held while Start shows.
    std::vector<std::string> seen{m.gameStartText->text};
    for (int sec = 1; sec <= 3; ++sec) {
        rig.Run(1);
        seen.push_back(m.gameStartText->text);
        for (const auto& body : m.rigidBodies) EXPECT_TRUE(body->isKinematic) << sec;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "2", "1", "Start"}));
    // Slightly over a second, so that the step ending the countdown has run whatever the frame
    // boundary.
    rig.Run(1.02);
    for (const auto& body : m.rigidBodies) EXPECT_FALSE(body->isKinematic);
    EXPECT_FALSE(m.gameStartText->gameObject().activeSelf());
    EXPECT_EQ(m.gs, 1);
}

TEST(RaceCountdown, PanelsOpenedInTheStartSecondCloseAtOnce) {
    RaceRig rig;
    rig.Run(3.1);
    ASSERT_EQ(rig.menu->gameStartText->text, "Start");
    rig.menu->ButtonEvents("Pause");
    rig.Frame();
    EXPECT_FALSE(rig.Panel(0));
}

TEST(RaceCountdown, APauseHoldsTheDigit) {
    RaceRig rig;
    rig.Run(1.1);
    rig.menu->ButtonEvents("Pause");
    rig.Run(1.1);
    ASSERT_EQ(rig.e.time.timeScale, 0.0f);
    // The pause takes about a second to freeze time and the digit may change meanwhile, so it is
    // read after the freeze.
    const std::string digit = rig.menu->gameStartText->text;
    rig.Run(3);
    EXPECT_EQ(rig.menu->gameStartText->text, digit);
}

TEST(Righting, TheUprightRotationKeepsTheHeading) {
    struct Row {
        Quat q;
        float yaw; ///< degrees the righted vehicle faces
        const char* why;
    } rows[] = {
        {Euler(0, 30, 90), 30, "on its side: heading kept"},
        {Euler(0, 70, 90), 70, "turned the other way"},
        {Euler(0, -70, -90), 70, "on the other side the rule as written mirrors the heading"},
        {Euler(40, 0, 0), 0, "pitched with no turn: the zero case stands it on its wheels as it faced"},
        {Euler(-40, 0, 0), 0, "pitched the other way"},
        {Euler(100, 0, 0), 180, "pitched past upright faces the way its nose now points"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ASSERT_TRUE(VehicleMenu::Tilted(r.q));
        const Quat up = VehicleMenu::Righted(r.q);
        // A quaternion that is not of unit length would also scale what it rotates, so the length
        // is checked before the direction.
        EXPECT_NEAR(Dot(up, up), 1.0f, 1e-5f) << "unit length";
        EXPECT_NEAR((up * Vec3::up()).y, 1.0f, 1e-4f) << "upright";
        EXPECT_FALSE(VehicleMenu::Tilted(up));
        // Adding 360 before the remainder brings a negative angle into 0 to 360: -290 becomes 70.
        EXPECT_NEAR(std::fmod(up.eulerAngles().y + 360.0f, 360.0f), r.yaw, 0.5f);
    }
    // Pitch and roll have separate limits, about 17 and 35 degrees, and each is probed from both
    // sides. Turning alone does not count as tilt, even at 120 degrees.
    struct Tilt {
        Quat q;
        bool tilted;
        const char* why;
    } tilts[] = {
        {Euler(0, 120, 0), false, "turned only"},
        {Euler(16, 0, 0), false, "a 16 degree slope"},
        {Euler(18, 0, 0), true, "past about 17 degrees of pitch"},
        {Euler(0, 0, 34), false, "34 degrees of roll"},
        {Euler(0, 0, 36), true, "past about 35 degrees of roll"},
    };
    for (const Tilt& t : tilts) EXPECT_EQ(VehicleMenu::Tilted(t.q), t.tilted) << t.why;
}

TEST(Righting, AVehicleOnItsSideIsSetUprightAfterFiveSeconds) {
    RaceRig rig;
    rig.PastCountdown();
    VehicleParent& hub = *rig.Hub();
    // Held on its side clear of the road, where a real car would rock back onto its wheels.
    hub.rb->isKinematic = true;
    hub.tr->SetPosition({0, 3, 20});
    hub.tr->SetRotation(Euler(0, 30, 90));
    // The wait is 5 s: at 4.5 s the vehicle must still lie there, and the next second takes it
    // past the limit.
    rig.Run(4.5);
    EXPECT_TRUE(VehicleMenu::Tilted(hub.tr->localRotation())) << "still lying there";
    rig.Run(1.0);
    EXPECT_FALSE(VehicleMenu::Tilted(hub.tr->localRotation()));
    EXPECT_NEAR(std::fmod(hub.tr->eulerAngles().y + 360.0f, 360.0f), 30, 5);
}

TEST(Righting, AJumpThatLandsUprightIsLeftAlone) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    rig.PastCountdown();
    VehicleParent& hub = *rig.Hub();
    // Tilted in the air for a moment, then level again before the 5 s are over; held still, so only
    // a righting could turn it.
    hub.rb->isKinematic = true;
    const Quat landed = Euler(0, 10, 0);
    hub.tr->SetRotation(Euler(25, 10, 0));
    m.StartRoutine(m.RespawnVehicle());
    // One frame with the tilt in place lets the routine begin its wait, so the level pose set next
    // is what it finds at the end.
    rig.Frame();
    hub.tr->SetRotation(landed);
    hub.tr->SetPosition({0, 3, 30});
    rig.Run(5.5);
    // The body is kinematic and nothing else turns it, so exact equality is fair: even a righting
    // to nearly the same pose would show.
    EXPECT_EQ(hub.tr->localRotation(), landed);
}

/// The chase cars: the AI drivers sent after the player (the track's AI set drives its own loop).
std::vector<GameObject*> Chasers(Engine& e) {
    std::vector<GameObject*> out;
    for (FollowAI* ai : e.FindObjectsOfType<FollowAI>())
        if (ai->gameObject().name.find("Chase") != std::string::npos) out.push_back(&ai->gameObject());
    return out;
}
// Null means that no chase car has come yet, which the tests below use to time its arrival.
GameObject* Chaser(Engine& e) {
    std::vector<GameObject*> all = Chasers(e);
    return all.empty() ? nullptr : all.front();
}

TEST(RaceChase, OneChaserSixSecondsAfterTheFirstStep) {
    struct Row {
        int vehicle;
        const char* name;
    } rows[] = {{0, "Hatchback Real Chase"}, {2, "Pickup Real Chase"}};
    // The chase car depends on the player's vehicle, so the stored index is set before the scene
    // is built.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RaceRig rig([&](PrefStore& s) { s.SetInt(kVehicleIndex, r.vehicle); });
        VehicleMenu& m = *rig.menu;
        rig.Run(5.9);
        EXPECT_EQ(Chaser(rig.e), nullptr);
        EXPECT_EQ(m.chaseCarNum, 0);
        // The first step ran in the first frame: its call is due 6 s of game time later.
        while (!Chaser(rig.e) && rig.e.time.time < 6.2) rig.Frame();
        // Stepping frame by frame catches the car as it appears, before it has driven far from its
        // spawn point. The 6.2 s bound ends the loop if none comes, and the assert then fails.
        GameObject* chaser = Chaser(rig.e);
        ASSERT_TRUE(chaser);
        EXPECT_NEAR(rig.e.time.time, 6.02, 0.03);
        EXPECT_EQ(chaser->name, r.name);
        const Vec3 at = chaser->transform().position();
        EXPECT_NEAR(at.x, m.spawnPoint.x, 0.3f);
        EXPECT_NEAR(at.z, m.spawnPoint.z - 15, 0.5f) << "15 m behind on world z";
        EXPECT_EQ(chaser->GetComponent<FollowAI>()->target, m.newVehicle);
        // A further 5 s shows that the first arrival is not followed by a second.
        rig.Run(5);
        EXPECT_EQ(Chasers(rig.e).size(), 1u);
        EXPECT_EQ(m.chaseCarNum, 1);
    }
}

TEST(RaceChase, APauseMakesItLate) {
    RaceRig rig;
    rig.Run(1);
    rig.menu->ButtonEvents("Pause");
    rig.Run(1.02); // frozen at 2 s of game time
    ASSERT_EQ(rig.e.time.timeScale, 0.0f);
    rig.Run(5);
    EXPECT_EQ(Chaser(rig.e), nullptr) << "nothing comes while frozen";
    rig.menu->ButtonEvents("Resume");
    // Time froze at about 2 s, so 4 of the 6 s remain. The 5 s run while frozen count for nothing:
    // 3.9 s is just short and 0.2 s more is enough.
    rig.Run(3.9);
    EXPECT_EQ(Chaser(rig.e), nullptr);
    rig.Run(0.2);
    EXPECT_NE(Chaser(rig.e), nullptr) << "after the remaining game time";
}

TEST(RaceChase, TheDamageChaserHoldsTheOrdinaryOneBack) {
    RaceRig rig;
    VehicleMenu& m = *rig.menu;
    rig.Run(5.5);
    // Called at 5.5 s, this sets a cool-down of 1 s that covers the ordinary attempt due at about
    // 6 s. At 6.2 s there is still no car counted; by 6.7 s the cool-down is over and a later
    // attempt succeeds.
    m.SpawnChaseVehicleDamage();
    EXPECT_EQ(m.chaseCarSpawnTime, 1.0f);
    EXPECT_EQ(m.chaseCarNum, 0);
    rig.Run(0.7);
    EXPECT_EQ(m.chaseCarNum, 0) << "the cool-down turns the first attempt away";
    rig.Run(0.5);
    EXPECT_EQ(m.chaseCarNum, 1);
}

} // namespace
