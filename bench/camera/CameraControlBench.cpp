// Per-step cost of the chase camera: ground ray, smoothing, look frame and the obstruction line
// cast, following a car that drives and yaws over a ground box. Heap allocations per step are
// counted and reported as "allocs/step".
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "camera/CameraControl.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

using namespace fr;

namespace {

// The car is placed by hand and the camera's FixedUpdate is called directly, so the timed loop
// holds the camera's step and these few setters but no physics simulation step.
void BM_CameraFollowStep(benchmark::State& state) {
    Engine e;
    // These statics are shared by the whole process and are set by hand, as the scene holds no
    // TimeMaster or GlobalControl object.
    TimeMaster::inverseFixedTimeFactor = 2;
    GlobalControl::worldUpDir = Vec3::up();
    GameObject* ground = e.CreateObject("Ground");
    ground->transform().SetPosition({0, -1, 0});
    ground->AddComponent<BoxCollider>()->size = {1000, 1, 1000};
    GameObject* wall = e.CreateObject("Wall");
    wall->layer = 8;
    wall->transform().SetPosition({0, 0, -40});
    wall->AddComponent<BoxCollider>()->size = {30, 10, 1};

    GameObject* car = e.CreateObject("Car");
    auto* body = car->AddComponent<RigidBody>();
    body->useGravity = false;
    car->AddComponent<BoxCollider>();
    auto* hub = car->AddComponent<VehicleParent>();
    // With the hub disabled, the grounded wheel count and the orientation object given below stand
    // as the hub's state for the whole run.
    hub->SetEnabled(false);
    hub->groundedWheels = 4;
    GameObject* norm = e.CreateObject("Car's Normal Orientation");
    hub->norm = norm;

    GameObject* camObj = e.CreateObject("Main Camera");
    camObj->AddComponent<Camera>();
    auto* cc = camObj->AddComponent<CameraControl>();
    cc->target = car;
    // The mask holds layer 8 alone, the wall's layer.
    cc->castMask.value = 1u << 8;
    // This frame lets the new components start before the allocation count is read, so their setup
    // is not charged to the steps.
    e.Frame(e.time.fixedDeltaTime); // start

    float t = 0;
    long steps = 0;
    const long allocsBefore = gAllocs.load();
    for (auto _ : state) {
        t += 0.02f;
        float yaw = std::sin(t) * 60;
        Quat r = Euler(0, yaw, 0);
        // The car advances 20 * 0.02 = 0.4 along z a step, from -100 towards 100, then wraps after
        // about 500 steps; near t = 3 it passes z = -40, where the wall stands.
        car->transform().SetPositionAndRotation({0, 0, std::fmod(t * 20, 200.0f) - 100}, r);
        // The orientation object's forward axis points to the world's up, and its up axis along
        // the car's heading.
        norm->transform().SetRotation(LookRotation(Vec3::up(), r * Vec3::forward()));
        body->SetVelocity(r * Vec3(0, 0, 20));
        // This follows the yaw's rate of change: 60 degrees is about 1.05 radians, so the
        // derivative of sin(t) * 60 is close to cos(t) radians a second.
        body->SetAngularVelocity({0, std::cos(t), 0});
        cc->FixedUpdate();
        ++steps;
    }
    state.counters["allocs/step"] = double(gAllocs.load() - allocsBefore) / double(steps ? steps : 1);
}
BENCHMARK(BM_CameraFollowStep);

} // namespace

BENCHMARK_MAIN();
