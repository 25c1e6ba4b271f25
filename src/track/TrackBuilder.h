#pragma once
// Builds a closed circuit from a loop of path points: a road strip with verges on both sides and a
// barrier wall beyond each verge, as drawn meshes with static mesh colliders that carry their
// ground-surface type, plus a loop of AI waypoints along the centre line. The path is a closed
// Catmull-Rom spline through `points` (local to this object, in driving order); it is cut into
// cross-sections about `segmentLength` apart. Everything is built once, when the track wakes, so
// vehicles spawned after it find the road and the waypoints.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/Material.h"

namespace fr {

class VehicleWaypoint;

/// A stretch of the road with a surface of its own (a dirt section, say).
struct RoadSection {
    float start = 0;      ///< where it begins, fraction of the lap 0..1 from the first point
    float end = 0;        ///< where it ends; below start wraps over the first point
    int surfaceType = 0;  ///< index into the scene's surface list
    MaterialPtr material; ///< drawn with this; none = the road's
    PhysicsMaterial physicsMaterial;

    static void Fields(StructFields<RoadSection>& f);
};

class TrackBuilder : public Component {
  public:
    // ---- settings
    std::vector<Vec3> points;     ///< m, local: control points of the loop in driving order (at least 3)
    float segmentLength = 3;      ///< m between cross-sections along the centre line
    float width = 12;             ///< m, road width
    float vergeWidth = 4;         ///< m of verge on each side of the road
    float barrierHeight = 1.2f;   ///< m, 0 builds no barriers
    float barrierThickness = 1;   ///< m
    float roadHeight = 0.05f;     ///< m the road sits above the path points (clear of the terrain)
    float uvLength = 12;          ///< m of road per repeat of the road texture
    int roadSurface = 0;          ///< surface type of the road
    int vergeSurface = 1;         ///< surface type of the verges
    MaterialPtr roadMaterial;     ///< none: grey; a road without texture gets painted lane markings
    MaterialPtr vergeMaterial;    ///< none: green
    MaterialPtr barrierMaterial;  ///< none: red and white
    PhysicsMaterial roadPhysics;  ///< collider material of the road
    PhysicsMaterial vergePhysics; ///< collider material of the verges
    PhysicsMaterial barrierPhysics{0.2f, 0.2f, 0.1f}; ///< slides rather than grips
    std::vector<RoadSection> sections;                ///< stretches with their own surface
    bool markings = true;                             ///< paint lane markings on an untextured road
    float waypointSpacing = 15;                       ///< m between AI waypoints; 0 builds none
    float waypointRadius = 9;                         ///< m, reach radius of each waypoint
    float cornerGrip = 7;              ///< m/s^2 of sideways acceleration the waypoint speeds plan for
    float waypointTopSpeed = 40;       ///< m/s the waypoint speed factor 1 stands for
    float minWaypointSpeed = 0.45f;    ///< lowest speed factor given to a waypoint
    float waypointBrake = 3;           ///< m/s^2 of braking the waypoint speeds plan ahead of a bend with
    Handle<GameObject> waypointParent; ///< the waypoints are built under this object; empty: a new one

    // ---- state
    float length = 0;             ///< m, lap length along the centre line
    std::vector<Vec3> centre;     ///< world points of the centre line, one per cross-section
    std::vector<Vec3> tangents;   ///< world unit directions of travel at each cross-section
    std::vector<float> distances; ///< m along the lap at each cross-section
    std::vector<float> radii;     ///< m, radius of the bend at each cross-section (large on straights)
    std::vector<Handle<VehicleWaypoint>> waypoints; ///< the AI loop, starting at the first point
    std::vector<int> waypointSections;              ///< index into `centre` of each waypoint
    bool built = false;

    /// Builds the meshes, colliders and waypoints once; later calls do nothing.
    void Build();

    /// Sets each waypoint's speed factor from the bends of its leg (called by Build; again after the
    /// planning settings change).
    void PlanWaypointSpeeds();

    /// Index of the cross-section nearest to a world point (searched over the whole lap).
    int NearestSection(Vec3 worldPos) const;
    /// Signed sideways distance (m, positive to the right of travel) of a point from the centre line.
    float SidewaysOffset(Vec3 worldPos, int section) const;
    /// The first waypoint at or ahead of a world point along the lap; null without waypoints.
    VehicleWaypoint* WaypointAhead(Vec3 worldPos) const;
    /// Index into `centre` of the section `metres` along the lap from section i.
    int SectionAhead(int i, float metres) const;

    /// Points on the closed Catmull-Rom spline through `pts`, about `spacing` apart (first point first).
    static std::vector<Vec3> SampleLoop(const std::vector<Vec3>& pts, float spacing);
    /// Radius of the circle through three points (infinity when they are in line), in the xz plane.
    static float BendRadius(Vec3 a, Vec3 b, Vec3 c);
    /// Whether a lap fraction lies in a section (end below start wraps over the start).
    static bool InSection(const RoadSection& s, float fraction);

    void Awake() override;

  private:
    void BuildRoad();
    void BuildVerges();
    void BuildBarriers();
    void BuildWaypoints();
    GameObject* MakePiece(const std::string& name, std::vector<Vec3> verts, std::vector<int> tris,
                          std::vector<Vec2> uv, const MaterialPtr& mat, Color fallback,
                          const PhysicsMaterial& phys, int surfaceType, const std::string& layer);
};

} // namespace fr
