// The track builder's geometry and the pieces it leaves in the scene: road, verges and barriers with
// their surfaces, the waypoint loop, and objects placed on the road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/GroundSurfaceInstance.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/PhysicsWorld.h"
#include "track/TrackBuilder.h"
#include "track/TrackPlacer.h"
#include "track/TrackRamp.h"
#include "vehicle/VehicleWaypoint.h"

namespace fr::test {
namespace {

std::vector<Vec3> Circle(float r, int n) {
    std::vector<Vec3> p;
    for (int i = 0; i < n; ++i) {
        float a = 2 * kPi * float(i) / float(n);
        p.push_back({r * std::sin(a), 0, r * std::cos(a)});
    }
    return p;
}

TEST(TrackBuilder, SampleLoopIsEvenAndClosed) {
    std::vector<Vec3> pts = TrackBuilder::SampleLoop(Circle(50, 12), 3);
    ASSERT_GT(pts.size(), 90u);
    float lo = 1e9f, hi = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        float d = Distance(pts[i], pts[(i + 1) % pts.size()]);
        lo = std::min(lo, d), hi = std::max(hi, d);
        EXPECT_NEAR(pts[i].magnitude(), 50, 0.6f) << "stays on the circle through the points";
    }
    EXPECT_NEAR(lo, 3, 0.15f);
    EXPECT_NEAR(hi, 3, 0.15f) << "the last point closes the loop at the same spacing";
    EXPECT_TRUE(TrackBuilder::SampleLoop({{0, 0, 0}, {1, 0, 0}}, 3).empty()) << "two points are no loop";
    EXPECT_TRUE(TrackBuilder::SampleLoop(Circle(10, 6), 0).empty()) << "no spacing, no points";
}

struct RadiusCase {
    Vec3 a, b, c;
    float radius;
    const char* why;
};

const RadiusCase kRadiusCases[] = {
    {{-40, 0, 0}, {0, 0, 40}, {40, 0, 0}, 40, "three points of a 40 m circle"},
    {{0, 5, 0}, {10, -3, 10}, {20, 9, 0}, 10, "heights do not count: a bend is measured on the ground"},
    {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, 1e6f, "points in line are a straight"},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1e6f, "one point three times is a straight, not a division by zero"},
};

TEST(TrackBuilder, BendRadius) {
    for (const RadiusCase& c : kRadiusCases)
        EXPECT_NEAR(TrackBuilder::BendRadius(c.a, c.b, c.c), c.radius, c.radius * 1e-3f) << c.why;
}

struct SectionCase {
    float start, end, at;
    bool inside;
    const char* why;
};

const SectionCase kSectionCases[] = {
    {0.2f, 0.4f, 0.3f, true, "inside a plain stretch"},
    {0.2f, 0.4f, 0.4f, false, "the end is not part of it"},
    {0.2f, 0.4f, 0.2f, true, "the start is"},
    {0.9f, 0.1f, 0.95f, true, "a stretch over the start line, before it"},
    {0.9f, 0.1f, 0.05f, true, "a stretch over the start line, after it"},
    {0.9f, 0.1f, 0.5f, false, "a stretch over the start line, opposite it"},
};

TEST(TrackBuilder, SectionsWrapOverTheStartLine) {
    for (const SectionCase& c : kSectionCases) {
        RoadSection s;
        s.start = c.start, s.end = c.end;
        EXPECT_EQ(TrackBuilder::InSection(s, c.at), c.inside) << c.why;
    }
}

/// A round track of radius 60 with a dirt quarter, built in a bare engine.
struct Ring {
    Engine e;
    TrackBuilder* tb = nullptr;

    Ring() {
        // Set up while inactive: the track builds itself when it wakes.
        GameObject* o = e.CreateObject("Ring");
        o->SetActive(false);
        tb = o->AddComponent<TrackBuilder>();
        tb->points = Circle(60, 8);
        RoadSection dirt;
        dirt.start = 0.25f, dirt.end = 0.5f, dirt.surfaceType = 2;
        tb->sections = {dirt};
        o->SetActive(true);
        e.GetSystem<PhysicsWorld>().SyncStructure();
    }

    /// What a wheel would find straight below a point: the surface type, or -1 for nothing.
    int SurfaceBelow(Vec3 p) {
        RaycastHit hit;
        if (!Physics::Raycast(p + Vec3{0, 5, 0}, Vec3::down(), 10, &hit)) return -1;
        auto* s = hit.collider->GetComponent<GroundSurfaceInstance>();
        return s ? s->surfaceType : -100;
    }
};

TEST(TrackBuilder, RoadVergesAndBarriersCarryTheirSurfaces) {
    Ring ring;
    TrackBuilder& tb = *ring.tb;
    ASSERT_TRUE(tb.built);
    EXPECT_NEAR(tb.length, 2 * kPi * 60, 4);
    // Clockwise round the ring seen from above, starting at (0, 0, 60): the right side is inwards.
    const int quarter = tb.SectionAhead(0, tb.length * 0.125f), dirt = tb.SectionAhead(0, tb.length * 0.375f);
    auto at = [&](int i, float side) {
        Vec3 right = Cross(Vec3::up(), tb.tangents[size_t(i)]).normalized();
        return tb.centre[size_t(i)] + right * side;
    };
    struct Probe {
        int section;
        float side;
        int surface;
        const char* why;
    } probes[] = {
        {quarter, 0, tb.roadSurface, "the road's centre"},
        {quarter, 5.5f, tb.roadSurface, "inside the road's edge"},
        {quarter, -8, tb.vergeSurface, "the outer verge"},
        {quarter, 8, tb.vergeSurface, "the inner verge"},
        {quarter, 10.5f, -100, "the barrier's top: solid, but no surface type"},
        {quarter, 25, -1, "beyond the barrier nothing was built"},
        {dirt, 0, 2, "the dirt section"},
    };
    for (const Probe& p : probes) EXPECT_EQ(ring.SurfaceBelow(at(p.section, p.side)), p.surface) << p.why;
    EXPECT_GT(tb.SidewaysOffset(at(quarter, 3), quarter), 2.9f);
    EXPECT_LT(tb.SidewaysOffset(at(quarter, -3), quarter), -2.9f);
}

TEST(TrackBuilder, WaypointsMakeOneClosedLoopSlowerInTightBends) {
    Ring ring;
    TrackBuilder& tb = *ring.tb;
    ASSERT_GE(tb.waypoints.size(), 20u);
    // Following nextPoint from the first visits every waypoint once and comes back.
    VehicleWaypoint* first = tb.waypoints.front().get();
    VehicleWaypoint* w = first;
    size_t visited = 0;
    do {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->radius, tb.waypointRadius);
        EXPECT_GE(w->speed, tb.minWaypointSpeed);
        EXPECT_LE(w->speed, 1);
        w = w->nextPoint.get();
        ++visited;
    } while (w != first && visited <= tb.waypoints.size());
    EXPECT_EQ(visited, tb.waypoints.size());
    // A 60 m bend at 7 m/s^2 allows about 20 m/s of the 40 a speed factor of 1 stands for.
    EXPECT_LT(first->speed, 0.7f);
    // The first waypoint ahead of a point behind the start is the first one.
    EXPECT_EQ(tb.WaypointAhead(tb.centre.back()), first);
}

TEST(TrackBuilder, WaypointsSlowForABendAheadWithRoomToBrake) {
    // A stadium: 400 m straights joined by 30 m half circles, driven up x = 0 and down x = 60.
    Engine e;
    GameObject* o = e.CreateObject("Stadium");
    o->SetActive(false);
    auto* tb = o->AddComponent<TrackBuilder>();
    constexpr float kPi = 3.14159265f;
    for (float z = -200; z < 200; z += 50) tb->points.push_back({0, 0, z});
    for (int k = 0; k < 6; ++k) {
        const float a = kPi - kPi * float(k) / 6;
        tb->points.push_back({30 + 30 * std::cos(a), 0, 200 + 30 * std::sin(a)});
    }
    for (float z = 200; z > -200; z -= 50) tb->points.push_back({60, 0, z});
    for (int k = 0; k < 6; ++k) {
        const float a = -kPi * float(k) / 6;
        tb->points.push_back({30 + 30 * std::cos(a), 0, -200 + 30 * std::sin(a)});
    }
    tb->cornerGrip = 7, tb->waypointTopSpeed = 30, tb->minWaypointSpeed = 0.3f, tb->waypointBrake = 2.5f;
    tb->waypointRadius = 10.5f;
    o->SetActive(true);
    ASSERT_GE(tb->waypoints.size(), 30u);
    // Lap metres to the bend at the top of x = 0, for each waypoint behind it on that straight.
    const float bend = tb->distances[size_t(tb->NearestSection({0, 0, 200}))];
    auto before = [&](const VehicleWaypoint* w) {
        return bend - tb->distances[size_t(tb->NearestSection(w->transform().position()))];
    };
    float slowest = 1;
    for (auto& h : tb->waypoints) slowest = std::min(slowest, h->speed);
    // 30 m at 7 m/s^2 allows about 14.5 m/s of the 30 a factor of 1 stands for (the spline tightens a
    // little where the straights meet the half circles).
    EXPECT_LE(slowest, std::sqrt(7.0f * 30) / 30) << "the half circles";
    EXPECT_GT(slowest, tb->minWaypointSpeed);
    struct Row {
        float from, to; // m before the bend
        float lo, hi;   // speed factor
        const char* why;
    } rows[] = {
        {200, 330, 1, 1, "far from any bend: flat out"},
        {60, 110, 0.55f, 0.99f, "within braking room of the bend: already slower"},
        {-5, 12, slowest - 0.01f, slowest + 0.08f, "a leg that reaches into the bend plans for it"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        int seen = 0;
        for (auto& h : tb->waypoints) {
            const float m = before(h.get());
            if (m < r.from || m > r.to) continue;
            ++seen;
            EXPECT_GE(h->speed, r.lo) << m << " m before";
            EXPECT_LE(h->speed, r.hi) << m << " m before";
        }
        EXPECT_GE(seen, 1);
    }
    // Towards the bend the factors only fall: every leg of the approach asks for braking or holds.
    for (size_t k = 0; k + 1 < tb->waypoints.size(); ++k) {
        const float m = before(tb->waypoints[k].get()), n = before(tb->waypoints[k + 1].get());
        if (m > 200 || n < 0 || n > m) continue;
        EXPECT_GE(tb->waypoints[k]->speed, tb->waypoints[k + 1]->speed) << n << " m before";
    }
}

TEST(TrackBuilder, TooFewPointsBuildNothing) {
    Engine e;
    GameObject* o = e.CreateObject("Stub");
    o->SetActive(false);
    auto* tb = o->AddComponent<TrackBuilder>();
    tb->points = {{0, 0, 0}, {10, 0, 0}};
    o->SetActive(true);
    EXPECT_TRUE(tb->built);
    EXPECT_TRUE(tb->centre.empty());
    EXPECT_TRUE(tb->waypoints.empty());
    EXPECT_EQ(tb->WaypointAhead({0, 0, 0}), nullptr);
}

TEST(TrackPlacer, PutsItsObjectOnTheRoadAlongTheTravel) {
    Ring ring;
    TrackBuilder& tb = *ring.tb;
    GameObject* o = ring.e.CreateObject("Ramp");
    auto* p = o->AddComponent<TrackPlacer>();
    p->track = &tb;
    p->lapFraction = 1.25f; // a quarter, once round
    p->sideways = 2;
    p->Place();
    const int i = tb.SectionAhead(0, tb.length * 0.25f);
    Vec3 right = Cross(Vec3::up(), tb.tangents[size_t(i)]).normalized();
    Vec3 want = tb.centre[size_t(i)] + right * 2 + Vec3{0, tb.roadHeight, 0};
    EXPECT_LT(Distance(o->transform().position(), want), 1e-3f);
    EXPECT_GT(Dot(o->transform().forward(), tb.tangents[size_t(i)]), 0.999f);
}

TEST(TrackRamp, RisesFromTheRoadToItsLip) {
    Engine e;
    GameObject* o = e.CreateObject("Ramp");
    auto* r = o->AddComponent<TrackRamp>();
    r->length = 10, r->height = 0.8f, r->width = 6;
    e.Frame(0.02); // built when it starts
    e.GetSystem<PhysicsWorld>().SyncStructure();
    struct Probe {
        float z, height;
        const char* why;
    } probes[] = {
        {0.01f, 0, "flat at the foot"},
        {5, 0.2f, "a quarter of the height half way: the slope grows towards the lip"},
        {9.99f, 0.8f, "the lip"},
    };
    for (const Probe& p : probes) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0, 5, p.z}, Vec3::down(), 10, &hit)) << p.why;
        EXPECT_NEAR(hit.point.y, p.height, 0.03f) << p.why;
    }
    EXPECT_FALSE(Physics::Raycast({0, 5, 10.5f}, Vec3::down(), 10)) << "past the lip: the drop";
    ASSERT_NE(o->GetComponent<GroundSurfaceInstance>(), nullptr);
}

TEST(TrackBuilder, SectionAheadCountsBackwardsRoundTheLoop) {
    Ring ring;
    TrackBuilder& tb = *ring.tb;
    ASSERT_TRUE(tb.built);
    const int mid = tb.SectionAhead(0, tb.length * 0.5f);
    struct Row {
        const char* why;
        float metres, expectedAlong;
    } rows[] = {
        {"forwards", 30, 30},
        {"backwards: 30 m behind, not the same section", -30, -30},
        {"backwards past the start line", -0.6f * tb.length, 0.4f * tb.length},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const int j = tb.SectionAhead(mid, r.metres);
        float along = tb.distances[size_t(j)] - tb.distances[size_t(mid)];
        if (along > tb.length * 0.5f) along -= tb.length;
        if (along < -tb.length * 0.5f) along += tb.length;
        EXPECT_NEAR(along, r.expectedAlong, 6);
    }
}

} // namespace
} // namespace fr::test
