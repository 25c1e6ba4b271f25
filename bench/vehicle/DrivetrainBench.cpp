// Per-step cost of the drivetrain of one vehicle: hub motion state over four wheels, gas engine with
// boost, gearbox with automatic shifting, and the drive shared out to four wheel records. The wheels
// themselves are records here (their own step is the wheels' bench); heap allocations per step are
// counted and reported as "allocs/step".
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/core/Engine.h"
#include "platform/physics/RigidBody.h"
#include "vehicle/DriveForce.h"
#include "vehicle/GasMotor.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

using namespace fr;

namespace {

struct Car {
    Engine e;
    VehicleParent* vp = nullptr;
    GasMotor* motor = nullptr;
    GearboxTransmission* box = nullptr;
    std::vector<Wheel*> wheels;
    std::vector<DriveForce*> wheelDrives;

    explicit Car(int wheelGroups) {
        TimeMaster::inverseFixedTimeFactor = 2;
        GlobalControl::worldUpDir = Vec3::up();
        GameObject* root = e.CreateObject("Car");
        root->AddComponent<RigidBody>()->useGravity = false;
        vp = root->AddComponent<VehicleParent>();
        vp->brakeIsReverse = true;

        GameObject* eng = e.CreateObject("Engine", &root->transform());
        DriveForce* engineDrive = eng->AddComponent<DriveForce>();
        motor = eng->AddComponent<GasMotor>();
        motor->ignition = true;
        motor->inertia = 0.2f;

        GameObject* gb = e.CreateObject("Gearbox", &root->transform());
        DriveForce* boxIn = gb->AddComponent<DriveForce>();
        box = gb->AddComponent<GearboxTransmission>();
        box->gears = {{-3, 0, 0},   {0, 0, 0},    {3.2f, 0, 0}, {2.1f, 0, 0},
                      {1.5f, 0, 0}, {1.1f, 0, 0}, {0.9f, 0, 0}};
        box->automatic = true;
        box->shiftDelay = 20;
        box->shiftThreshold = 0.5f;
        box->startGear = 2;
        motor->outputDrives.push_back(boxIn);
        motor->transmission = box;
        (void)engineDrive;

        for (int i = 0; i < 4; ++i) {
            GameObject* s = e.CreateObject("Suspension", &root->transform());
            s->AddComponent<Suspension>()->SetEnabled(false);
            DriveForce* d = s->AddComponent<DriveForce>();
            Wheel* w = e.CreateObject("Wheel", &s->transform())->AddComponent<Wheel>();
            w->SetEnabled(false);
            w->grounded = true;
            w->contactPoint.normal = Vec3::up();
            vp->wheels.push_back(w);
            wheels.push_back(w);
            wheelDrives.push_back(d);
            box->outputDrives.push_back(d);
        }
        for (int g = 0; g < wheelGroups; ++g) {
            WheelCheckGroup grp;
            for (int i = g; i < 4; i += wheelGroups) grp.wheels.push_back(wheels[size_t(i)]);
            vp->wheelGroups.push_back(grp);
        }
        vp->SetAccel(1);
        e.Frame(0.02); // start everything
    }

    /// One physics step of the drivetrain; the wheels report a speed that follows the drive.
    void Step(int i) {
        vp->SetAccel((i / 500) % 2 ? 0.3f : 1.0f);
        vp->SetBoost((i / 200) % 2 == 0);
        for (DriveForce* d : wheelDrives) d->feedbackRPM += (d->rpm - d->feedbackRPM) * 0.05f;
        vp->FixedUpdate();
        motor->FixedUpdate();
        box->FixedUpdate();
    }
};

void BM_DrivetrainStep(benchmark::State& state) {
    Car car(int(state.range(0)));
    int i = 0;
    for (int k = 0; k < 1000; ++k) car.Step(i++); // warm: every path and buffer met once
    const long before = gAllocs.load();
    long steps = 0;
    for (auto _ : state) {
        car.Step(i++);
        ++steps;
    }
    state.counters["allocs/step"] = double(gAllocs.load() - before) / double(steps);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_DrivetrainStep)->Arg(0)->ArgName("wheelGroups");

// The same through the frame loop, so the wheel-check routine's resumes are included.
void BM_DrivetrainFrame(benchmark::State& state) {
    Car car(int(state.range(0)));
    for (int k = 0; k < 500; ++k) car.e.Frame(0.02);
    const long before = gAllocs.load();
    long steps = 0;
    for (auto _ : state) {
        car.e.Frame(0.02);
        ++steps;
    }
    state.counters["allocs/step"] = double(gAllocs.load() - before) / double(steps);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_DrivetrainFrame)->Arg(0)->Arg(2)->ArgName("wheelGroups");

} // namespace

BENCHMARK_MAIN();
