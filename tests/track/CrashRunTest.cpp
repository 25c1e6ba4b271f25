// End to end on the proving ground: the hatchback driven into a wall at 20 m/s dents near the hit,
// loses its bumper and engine health (the health gauge follows), and a repair puts it all back; a
// handbrake slide lays tyre marks that fade and go, with the screech playing and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ProvingGroundRig.h"
#include "effects/TireMark.h"
#include "effects/TireMarkCreate.h"
#include "effects/TireScreech.h"
#include "physics/DetachablePart.h"
#include "physics/VehicleDamage.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Slider.h"
#include "race/VehicleMenu.h"
#include "vehicle/BasicInput.h"
#include "vehicle/MobileInputGet.h"
#include "vehicle/Motor.h"
#include "world/GlobalControl.h"

namespace fr {
namespace {

using test::ProvingGroundRig;

struct CrashRig : ProvingGroundRig {
    VehicleDamage* dmg = nullptr;
    Motor* motor = nullptr;
    Slider* health = nullptr;
    VehicleMenu* menu = nullptr;

    CrashRig() : ProvingGroundRig(0, false) {
        if (!player) return;
        dmg = player->GetComponent<VehicleDamage>();
        motor = player->GetComponentInChildren<Motor>();
        // The race controller's health gauge, as the race scene has it.
        GameObject* ui = e.CreateObject("Race Controller");
        menu = ui->AddComponent<VehicleMenu>();
        menu->SetEnabled(false);
        health = e.CreateObject("Health")->AddComponent<Slider>();
        health->minValue = 0, health->maxValue = 1;
        health->SetValue(1);
        menu->healthSlider = health;
        menu->newVehicle = player;
        e.Frame(kFrame);
        if (dmg) dmg->vehicleMenu = menu;
    }
    /// A concrete wall across the road 15 m ahead, and the car sent at it at `speed`.
    void DriveIntoWall(float speed) {
        Transform& t = player->transform();
        GameObject* wall = e.CreateObject("Wall");
        wall->transform().SetPositionAndRotation(t.position() + t.forward() * 15 + Vec3{0, 1, 0},
                                                 t.rotation());
        wall->AddComponent<BoxCollider>()->size = {12, 3, 1};
        player->GetComponent<RigidBody>()->SetVelocity(t.forward() * speed);
        hub->SetAccel(0.6f);
    }
};

TEST(CrashRun, HatchbackIntoAWallAtTwentyDentsLosesItsBumperAndRepairsExactly) {
    CrashRig rig;
    ASSERT_TRUE(rig.loaded && rig.dmg && rig.motor);
    MeshFilter* body = rig.dmg->deformMeshes[0].get();
    ASSERT_TRUE(body);
    const std::vector<Vec3> clean = body->sharedMesh->vertices();
    ASSERT_GT(clean.size(), 2000u) << "dense enough to dent smoothly";
    DetachablePart* bumper = rig.e.Find("Hatchback/Bumper")
                                 ? rig.e.Find("Hatchback/Bumper")->GetComponent<DetachablePart>()
                                 : nullptr;
    ASSERT_TRUE(bumper);

    rig.DriveIntoWall(20);
    rig.Run(1.5);

    EXPECT_LT(rig.motor->health, 1) << "the engine took the hit";
    EXPECT_NEAR(rig.health->value(), Clamp01(rig.motor->health), 1e-6f) << "the gauge shows the engine";
    EXPECT_TRUE(bumper->detached) << "the bumper hangs loose or has fallen off";
    int nearMoved = 0, farMoved = 0;
    const std::vector<Vec3>& now = body->sharedMesh->vertices();
    for (size_t i = 0; i < now.size(); ++i) {
        const float moved = Distance(now[i], clean[i]);
        if (moved < 1e-4f) continue;
        if (clean[i].z > 0.6f) ++nearMoved; // the front of the car
        if (clean[i].z < -1.2f) ++farMoved; // the tail
    }
    EXPECT_GT(nearMoved, 20);
    EXPECT_EQ(farMoved, 0);

    rig.prefs.Store().SetInt("RepairPickUp", 1);
    rig.menu->ButtonEvents("Repair");
    rig.e.Frame(ProvingGroundRig::kFrame);
    EXPECT_EQ(body->sharedMesh->vertices(), clean);
    EXPECT_FALSE(bumper->detached);
    EXPECT_EQ(bumper->transform().parent(), &rig.player->transform());
    EXPECT_EQ(rig.motor->health, 1);
    EXPECT_EQ(rig.health->value(), 1);
    for (auto& c : rig.dmg->colVertices) EXPECT_EQ(c.verts, c.initialVerts);
}

// Driven into the wall under its own power, as a player does, at the game's 60 frames a second: the
// crash must reach the damage at the speed it came in with. When more than one of the physics'
// traces of a fast body hit the wall in one step, a later one used to overwrite that speed by what
// the first had left, so the contact reported about 1 m/s and nothing dented.
TEST(CrashRun, DrivenIntoAWallUnderItsOwnPowerTheHatchbackDents) {
    CrashRig rig;
    ASSERT_TRUE(rig.loaded && rig.dmg && rig.motor);
    Transform& t = rig.player->transform();
    GameObject* wall = rig.e.CreateObject("Wall");
    wall->transform().SetPositionAndRotation(t.position() + t.forward() * 50 + Vec3{0, 1, 0}, t.rotation());
    wall->AddComponent<BoxCollider>()->size = {12, 3, 1};
    // Full throttle held, as the keys would hold it.
    if (auto* keys = rig.player->GetComponent<BasicInput>()) keys->SetEnabled(false);
    if (auto* touch = rig.player->GetComponent<MobileInputGet>()) touch->SetEnabled(false);
    float top = 0;
    for (int i = 0; i < 60 * 8 && rig.motor->health == 1; ++i) {
        rig.hub->SetAccel(1);
        rig.e.Frame(1.0 / 60);
        top = std::max(top, rig.hub->velMag);
    }
    EXPECT_GT(top, 15) << "it hit the wall at speed";
    EXPECT_LT(rig.motor->health, 0.9f) << "the engine took the hit";
}

TEST(CrashRun, HandbrakeSlideLaysMarksThatFadeWithTheScreech) {
    ProvingGroundRig rig(0);
    ASSERT_TRUE(rig.loaded);
    ASSERT_TRUE(rig.RunUntil(30, [&] { return rig.player->transform().position().z > 95; }));
    GlobalControl::tireFadeTimeStatic = 2; // the scene's 8 s, shortened
    for (GameObject* ai : rig.e.FindGameObjectsWithTag("AI")) rig.e.Destroy(ai);
    rig.Run(10); // earlier marks fade and go
    AudioSource* screech = rig.player->GetComponentInChildren<TireScreech>()->snd.get();
    ASSERT_TRUE(screech);
    auto marks = [&] {
        size_t n = 0; // strips on the ground (faded ones wait switched off in the pool)
        for (TireMark* m : rig.e.FindObjectsOfType<TireMark>())
            n += m->gameObject().activeInHierarchy() ? 1 : 0;
        return n;
    };
    std::vector<TireMarkCreate*> creators;
    rig.player->GetComponentsInChildren(creators);
    ASSERT_EQ(creators.size(), 4u);
    rig.pilot->SetHandbrake(true);
    bool played = false, laid = false;
    rig.RunUntil(2, [&] {
        played |= screech->isPlaying();
        for (TireMarkCreate* c : creators) laid |= c->creatingMark;
        return false;
    });
    rig.pilot->SetHandbrake(false);
    EXPECT_TRUE(played) << "the screech played in the slide";
    EXPECT_TRUE(laid) << "the sliding wheels laid marks";
    EXPECT_GT(marks(), 0u) << "marks on the road";
    rig.pilot->SetEnabled(false);
    rig.hub->SetAccel(0);
    rig.hub->SetBrake(1);
    rig.Run(8);
    EXPECT_FALSE(screech->isPlaying()) << "stopped once the car stands";
    EXPECT_EQ(marks(), 0u) << "faded and gone";
}

} // namespace
} // namespace fr
