// Per-step cost of a hover vehicle through the frame loop: four hover units (ground casts, float, drive),
// hover engine and steering, driving assist, air control and stunt detector, on a live hub over a
// static ground slab, with the simulation step. Heap allocations per step are counted and reported as
// "allocs/step".
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "physics/HoverSteer.h"
#include "physics/HoverWheel.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "stunts/FlipControl.h"
#include "stunts/StuntDetect.h"
#include "stunts/StuntManager.h"
#include "vehicle/HoverMotor.h"
#include "vehicle/VehicleAssist.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

using namespace fr;

namespace {

struct HoverCar {
    Engine e;
    VehicleParent* vp = nullptr;
    HoverMotor* motor = nullptr;
    HoverSteer* steer = nullptr;
    VehicleAssist* assist = nullptr;
    FlipControl* flip = nullptr;
    StuntDetect* stunts = nullptr;
    std::vector<HoverWheel*> units;

    HoverCar() {
        TimeMaster::inverseFixedTimeFactor = 2;
        GlobalControl::worldUpDir = Vec3::up();
        GlobalControl::wheelCastMaskStatic = kAllLayers;
        GlobalControl::groundMaskStatic = kAllLayers;
        Stunt spin;
        spin.name = "Spin";
        spin.rotationAxis = {0, 1, 0};
        spin.angleThreshold = 360;
        StuntManager::stuntsStatic = {spin};
        StuntManager::driftConnectDelayStatic = 50;

        GameObject* ground = e.CreateObject("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {2000, 1, 2000};

        GameObject* root = e.CreateObject("Hover Car");
        root->transform().SetPosition({0, 0.6f, 0});
        RigidBody* rb = root->AddComponent<RigidBody>();
        rb->mass = 800;
        BoxCollider* body = root->AddComponent<BoxCollider>();
        body->size = {1.8f, 0.5f, 4};
        vp = root->AddComponent<VehicleParent>();
        vp->hover = true;
        assist = root->AddComponent<VehicleAssist>();
        assist->driftSpinAssist = 1;
        assist->driftSpinSpeed = 2;
        assist->driftPush = 0.5f;
        assist->autoRollOver = true;
        assist->rollSpeedThreshold = 5;
        flip = root->AddComponent<FlipControl>();
        flip->flipPower = {10, 10, -10};
        flip->stopFlip = true;
        stunts = root->AddComponent<StuntDetect>();

        GameObject* eng = e.CreateObject("Engine", &root->transform());
        motor = eng->AddComponent<HoverMotor>();
        motor->ignition = true;
        motor->power = 8;
        stunts->engine = motor;
        steer = root->AddComponent<HoverSteer>();

        const Vec3 corners[] = {{-0.8f, 0, 1.6f}, {0.8f, 0, 1.6f}, {-0.8f, 0, -1.6f}, {0.8f, 0, -1.6f}};
        for (const Vec3& c : corners) {
            GameObject* u = e.CreateObject("Hover Unit", &root->transform());
            u->transform().SetLocalPosition(c);
            u->transform().SetLocalRotation(Euler(0, c.x < 0 ? -90.0f : 90.0f, 0));
            HoverWheel* w = u->AddComponent<HoverWheel>();
            w->hoverDistance = 1;
            w->bufferDistance = 0.3f;
            w->floatForce = 6; // four units: 24 m/s^2 at full closeness, so it rides at about 0.6 m
            w->floatDampening = 3;
            w->sideFriction = 2;
            w->steerFactor = 5;
            units.push_back(w);
            vp->hoverWheels.push_back(w);
            motor->wheels.push_back(w);
            steer->steeredWheels.push_back(w);
        }
        e.Frame(0.02); // start everything
    }

    /// Inputs for step i; every 1000 steps the car is put back upright at the start, so it stays on the slab.
    void Drive(int i) {
        if (i % 1000 == 0) {
            Transform& t = vp->transform();
            t.SetPositionAndRotation({0, 0.6f, 0}, Quat::identity());
            vp->rb->SetVelocity(Vec3::zero());
            vp->rb->SetAngularVelocity(Vec3::zero());
        }
        vp->SetAccel((i / 300) % 2 ? 0.3f : 1.0f);
        vp->SetSteer((i / 150) % 3 == 0 ? 0.8f : 0.0f);
        vp->SetBoost((i / 200) % 4 == 0);
    }
};

// One physics step of the hover vehicle through the frame loop, simulation step included.
void BM_HoverVehicleFrame(benchmark::State& state) {
    HoverCar car;
    RunCountingAllocations(state, car);
}
BENCHMARK(BM_HoverVehicleFrame);

} // namespace

BENCHMARK_MAIN();
