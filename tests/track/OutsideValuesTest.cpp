// Stored values that cannot be used fall back to a safe choice with a log line, and the real
// vehicles, fired far faster than they can drive, stay on the near side of barriers and the road.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/store/PrefStore.h"
#include "track/VehicleSpawner.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

using namespace fr;

namespace {

const char* const kVehicles[] = {"Hatchback", "Coupe", "Pickup", "Offroader", "Hover"};

bool HaveVehicleTemplates() {
    for (const char* v : kVehicles)
        if (!std::filesystem::exists(AssetPath(std::string("templates/") + v + ".json"))) return false;
    return true;
}

/// Builds a spawner with the five garage vehicles; it spawns when it wakes.
VehicleSpawner* Spawn(Engine& e) {
    Json doc = Json::parse(R"({"format": 1, "objects": [{"name": "Spawner", "components": [
        {"type": "VehicleSpawner", "templates": ["Hatchback", "Coupe", "Pickup", "Offroader", "Hover"]}]}]})");
    std::vector<GameObject*> staged;
    std::string error;
    if (!BuildObjects(e, doc, "spawner.json", nullptr, staged, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    e.Commit(staged);
    return staged.front()->GetComponent<VehicleSpawner>();
}

TEST(StoredVehicleIndex, OutOfRangeFallsBackToTheFirstVehicleWithALogLine) {
    ASSERT_TRUE(HaveVehicleTemplates()) << "the five vehicle templates are checked in";
    struct Row {
        int stored;
        int used;
        bool logged;
        const char* reason;
    };
    const Row rows[] = {
        {0, 0, false, "the first vehicle"},
        {4, 4, false, "the last vehicle"},
        {9, 0, true, "past the end of the garage"},
        {5, 0, true, "one past the end"},
        {-1, 0, true, "negative"},
        {INT32_MIN, 0, true, "the most negative 32-bit value"},
        {INT32_MAX, 0, true, "the largest 32-bit value"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        ScopedPrefs prefs;
        prefs.Store().SetInt("VehicleIndex", r.stored);
        log::Clear();
        Engine e;
        VehicleSpawner* s = Spawn(e);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->vehicleIndex, r.used);
        ASSERT_TRUE(s->player) << "a vehicle is always spawned";
        EXPECT_EQ(s->player->name, kVehicles[r.used]);
        int lines = 0;
        for (const LogLine& l : log::Lines()) lines += l.tag.find("VehicleIndex") != std::string::npos;
        EXPECT_EQ(lines, r.logged ? 1 : 0);
        EXPECT_EQ(prefs.Store().GetInt("VehicleIndex", 0), r.stored)
            << "the fallback does not rewrite the key";
    }
}

struct Shot {
    float degrees; ///< off the barrier's normal
    float step;    ///< s, physics step
    float frame;   ///< s, real time of a frame
    const char* reason;
};

/// Fires `vehicle` at 90 m/s (1.5 x a boosted top speed of about 60 m/s) at a thin barrier standing on
/// a road of bare triangles and checks every frame for 3 s; what went wrong first, or empty.
std::string FireVehicle(const char* vehicle, const Shot& s) {
    constexpr float kShotSpeed = 90, kWallX = 30, kWallThickness = 0.3f, kWallTop = 1.5f;
    PhysicsSettings::Get().Reset();
    Engine e;
    e.time.fixedDeltaTime = s.step;
    // The world settings a race scene carries: the wheels cast on the road, the step factor is
    // published. Without them the shared values would be whatever an earlier scene left.
    GameObject* world = e.CreateObject("World");
    auto* global = world->AddComponent<GlobalControl>();
    for (const char* layer : {"Default", "Road", "Terrain", "Obstacle"})
        if (int i = Physics::NameToLayer(layer); i >= 0) global->wheelCastMask.value |= 1u << i;
    global->groundMask = global->wheelCastMask;
    world->AddComponent<TimeMaster>();
    GameObject* road = e.CreateObject("Road");
    std::vector<Vec3> v;
    std::vector<int> t;
    // 600 m square: a car glancing off the barrier slides along it for a long way.
    constexpr int kCells = 60;
    for (int i = 0; i <= kCells; ++i)
        for (int k = 0; k <= kCells; ++k) v.push_back({-300 + 10.0f * float(i), 0, -300 + 10.0f * float(k)});
    for (int i = 0; i < kCells; ++i)
        for (int k = 0; k < kCells; ++k) {
            const int a = i * (kCells + 1) + k, b = a + kCells + 1;
            t.insert(t.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    road->AddComponent<MeshCollider>()->SetMesh(std::move(v), std::move(t));
    GameObject* wall = e.CreateObject("Barrier");
    // Its foot sunk 0.3 m into the road, as the track builder makes them.
    wall->transform().SetPosition({kWallX + kWallThickness / 2, 0.6f, 0});
    wall->AddComponent<BoxCollider>()->size = {kWallThickness, 1.8f, 600};

    std::string error;
    auto tmpl = LoadTemplate(vehicle, &error);
    if (!tmpl) return error;
    const float a = s.degrees * kDeg2Rad;
    const Vec3 dir{std::cos(a), 0, std::sin(a)};
    GameObject* car = e.Instantiate(*tmpl, Vec3{kWallX, 1, 0} - dir * 20.0f, LookRotation(dir));
    RigidBody* body = car ? car->GetComponent<RigidBody>() : nullptr;
    if (!body) return "no vehicle body";
    e.Frame(s.frame); // wake and start the vehicle's parts
    body->SetVelocity(dir * kShotSpeed);
    Vec3 last = body->worldCenterOfMass();
    for (int i = 0; i < int(3 / s.frame); ++i) {
        e.Frame(s.frame);
        const Vec3 p = body->worldCenterOfMass(); // the origin of some vehicles sits at the floor
        const std::string at = " at frame " + std::to_string(i) + ": (" + std::to_string(p.x) + ", " +
                               std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
        if (!p.isFinite() || !body->velocity().isFinite()) return "not finite" + at;
        // Through means crossing the far face below the top (1.5 m): a hover car floating along the
        // barrier's top and dropping off its far side went over it, not through it.
        const float far = kWallX + kWallThickness;
        if (p.x >= far && last.x < far) {
            const float f = (far - last.x) / (p.x - last.x);
            if (last.y + (p.y - last.y) * f < kWallTop) return "through the barrier" + at;
        }
        last = p;
        // Centres of mass sit as low as the road (for stability), never half a metre into it.
        if (p.y < -0.5f) return "through the road" + at;
    }
    return "";
}

TEST(RealVehicles, FiredAtOneAndAHalfTimesTopSpeedNeverEndUpThroughBarrierOrRoad) {
    ASSERT_TRUE(HaveVehicleTemplates()) << "the five vehicle templates are checked in";
    const Shot shots[] = {
        {0, 1 / 50.0f, 1 / 50.0f, "head on"},
        {45, 1 / 50.0f, 1 / 50.0f, "at 45 degrees"},
        {0, 1 / 50.0f, 1 / 15.0f, "head on, frames of 1/15 s"},
        {45, 1 / 50.0f, 1 / 15.0f, "at 45 degrees, frames of 1/15 s"},
    };
    for (const char* vehicle : kVehicles)
        for (const Shot& s : shots) EXPECT_EQ(FireVehicle(vehicle, s), "") << vehicle << ", " << s.reason;
}

// A physics step of 1/15 s (a time scale of 3.3): every vehicle, the hover car sliding along the
// barrier at 60 m/s too, stays on the bare triangles of the road.
TEST(RealVehicles, LongPhysicsStepKeepsThemOnTheRoad) {
    ASSERT_TRUE(HaveVehicleTemplates()) << "the five vehicle templates are checked in";
    const Shot shots[] = {
        {0, 1 / 15.0f, 1 / 15.0f, "head on, 1/15 s step"},
        {45, 1 / 15.0f, 1 / 15.0f, "at 45 degrees, 1/15 s step"},
    };
    for (const char* vehicle : kVehicles)
        for (const Shot& s : shots) EXPECT_EQ(FireVehicle(vehicle, s), "") << vehicle << ", " << s.reason;
}

} // namespace
