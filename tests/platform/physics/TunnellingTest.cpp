// A car-sized body fired far faster than any car drives, at thin barriers and at a road of bare
// triangles, at the normal step and at a 1/15 s one: it never ends up on the far side.
#include "PhysicsTestUtil.h"

#include <cmath>

namespace fr::test {
namespace {

constexpr float kShotSpeed = 90;           // m/s: 1.5 x a boosted top speed of about 60 m/s
constexpr float kCarMass = 1200;           // kg
constexpr Vec3 kCarSize{1.8f, 1.4f, 4.2f}; // m, full extents
constexpr float kWallX = 20;               // m, near face of the barrier
constexpr float kWallThickness = 0.3f;     // m, a guard rail
constexpr float kRoadY = 0;                // m, height of the triangle road

/// How time is cut: the physics step and the frame that runs as many steps as fit.
struct Timing {
    float step;  ///< s
    float frame; ///< s
    const char* what;
};
constexpr Timing kTimings[] = {
    {1 / 50.0f, 1 / 50.0f, "step and frame 1/50 s"},
    {1 / 50.0f, 1 / 15.0f, "step 1/50 s, frames of a slow phone (1/15 s)"},
    {1 / 15.0f, 1 / 15.0f, "step and frame 1/15 s: the car moves 6 m a step, more than its length"},
};

struct Shot {
    const char* reason;
    bool atWall;   ///< at the barrier (else down into the road)
    float degrees; ///< wall: angle off its normal, in the road's plane; road: dive below the horizon
    Vec3 spin;     ///< rad/s, a tumbling car
};

const Shot kShots[] = {
    {"straight into the barrier", true, 0, {}},
    {"into the barrier at 30 degrees", true, 30, {}},
    {"into the barrier at 60 degrees", true, 60, {}},
    {"grazing the barrier at 80 degrees", true, 80, {}},
    {"into the barrier, tumbling", true, 20, {3, 5, 2}},
    {"diving into the road at 5 degrees", false, 5, {}},
    {"diving into the road at 30 degrees", false, 30, {}},
    {"diving into the road at 60 degrees", false, 60, {}},
    {"dropped straight onto the road", false, 90, {}},
    {"into the road, tumbling", false, 45, {4, 1, 6}},
};

class Tunnelling : public PhysicsTest {
  protected:
    /// A 400 m square of bare triangles (no thickness) and a long, thin barrier standing on it.
    void BuildTrack() {
        GameObject* road = engine.CreateObject("Road");
        std::vector<Vec3> v;
        std::vector<int> t;
        FlatGrid(40, 10, -200, -200, kRoadY, v, t);
        road->AddComponent<MeshCollider>()->SetMesh(std::move(v), std::move(t));
        Box("Barrier", {kWallX + kWallThickness / 2, kRoadY + 1, 0}, {kWallThickness, 2, 200}, 0);
    }

    /// Fires the car and checks after every step that it is still on the near side; what went
    /// wrong first, or empty.
    std::string Fire(const Shot& s, const Timing& timing) {
        engine.time.fixedDeltaTime = timing.step;
        const float a = s.degrees * kDeg2Rad;
        Vec3 start, dir;
        if (s.atWall) {
            dir = {std::cos(a), 0, std::sin(a)};
            start = Vec3{kWallX, kRoadY + 1.0f, 0} - dir * 12.0f; // reaches the wall within a few steps
        } else {
            dir = {std::cos(a), -std::sin(a), 0};
            start = Vec3{0, kRoadY + 1.5f, 0} - dir * 12.0f;
        }
        GameObject* car = Box("Car", start, kCarSize, kCarMass);
        car->transform().SetRotation(LookRotation(Flat(dir), {0, 1, 0}));
        RigidBody& body = Body(car);
        body.maxAngularVelocity = 50;
        body.SetVelocity(dir * kShotSpeed);
        body.SetAngularVelocity(s.spin);
        const int frames = int(std::ceil(3.0f / timing.frame)); // three seconds: hit, bounce, settle
        std::string fault;
        for (int i = 0; i < frames && fault.empty(); ++i) {
            engine.Frame(timing.frame);
            const Vec3 p = body.position();
            const std::string at = " at frame " + std::to_string(i) + ", centre (" + std::to_string(p.x) +
                                   ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
            if (!p.isFinite() || !body.velocity().isFinite()) fault = "not finite" + at;
            // The centre stays short of the barrier's middle and above the road: past them it is through.
            else if (s.atWall && p.x >= kWallX + kWallThickness / 2)
                fault = "through the barrier" + at;
            else if (p.y <= kRoadY)
                fault = "through the road" + at;
        }
        engine.DestroyImmediate(car);
        return fault;
    }
};

TEST_F(Tunnelling, FastCarNeverEndsUpThroughBarriersOrRoad) {
    BuildTrack();
    for (const Timing& t : kTimings) {
        for (const Shot& s : kShots) {
            SCOPED_TRACE(std::string(s.reason) + ", " + t.what);
            EXPECT_EQ(Fire(s, t), "");
        }
    }
}

} // namespace
} // namespace fr::test
