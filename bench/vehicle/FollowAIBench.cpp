// Per-step cost of the AI driver: line of sight against a few walls, waypoint advance, stuck
// detection and the four hub setters, with the car carried round an eight-point loop. Heap
// allocations per step are counted and reported as "allocs/step".
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "vehicle/FollowAI.h"
#include "vehicle/VehicleParent.h"
#include "vehicle/VehicleWaypoint.h"
#include "world/GlobalControl.h"

using namespace fr;

namespace {

constexpr int kPoints = 8;
constexpr float kLoopRadius = 60; // m

void BM_FollowAIStep(benchmark::State& state) {
    Engine e;
    GlobalControl::worldUpDir = Vec3::up();
    std::vector<VehicleWaypoint*> route;
    for (int i = 0; i < kPoints; ++i) {
        float a = 2 * kPi * float(i) / kPoints;
        GameObject* o = e.CreateObject("Waypoint");
        o->transform().SetPosition({std::sin(a) * kLoopRadius, 0, std::cos(a) * kLoopRadius});
        auto* w = o->AddComponent<VehicleWaypoint>();
        w->radius = 8;
        w->speed = i % 2 ? 0.6f : 1;
        route.push_back(w);
    }
    for (int i = 0; i < kPoints; ++i) route[size_t(i)]->nextPoint = route[size_t((i + 1) % kPoints)];
    for (int i = 0; i < 4; ++i) { // walls off the route, on the view-blocking layer
        GameObject* wall = e.CreateObject("Wall");
        wall->layer = 8;
        wall->transform().SetPosition({float(i) * 200 + 500, 0, 0});
        wall->AddComponent<BoxCollider>()->size = {20, 5, 1};
    }
    GameObject* car = e.CreateObject("AI");
    auto* hub = car->AddComponent<VehicleParent>();
    hub->SetEnabled(false);
    auto* ai = car->AddComponent<FollowAI>();
    ai->viewBlockMask.value = 1u << 8;
    ai->target = &route[0]->gameObject();
    e.Frame(e.time.fixedDeltaTime); // start

    float angle = 0;
    long steps = 0;
    const long allocsBefore = gAllocs.load();
    for (auto _ : state) {
        angle += 0.004f; // about 15 m/s round the loop
        Vec3 p{std::sin(angle) * kLoopRadius, 0, std::cos(angle) * kLoopRadius};
        Quat r = LookRotation({std::cos(angle), 0, -std::sin(angle)});
        car->transform().SetPositionAndRotation(p, r);
        hub->forwardDir = r * Vec3::forward();
        hub->rightDir = r * Vec3::right();
        hub->localVelocity = {0, 0, 15};
        hub->velMag = 15;
        hub->groundedWheels = 4;
        ai->FixedUpdate();
        ++steps;
    }
    state.counters["allocs/step"] = double(gAllocs.load() - allocsBefore) / double(steps ? steps : 1);
}
BENCHMARK(BM_FollowAIStep);

} // namespace

BENCHMARK_MAIN();
