#pragma once
// The land around a circuit, made when the track wakes: the terrain shaped to run just under the
// road and its verges and rise into hills away from it, trees and rocks scattered beyond the
// barriers, grandstands beside the road, and lamp posts along it whose lamps and pools of light
// sit under their own object (switched on at night). Everything is a few merged, vertex-coloured
// meshes without colliders (the barriers keep cars off the scenery), seeded so a level always
// looks the same.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class Terrain;
class TrackBuilder;

/// A grandstand beside a straight.
struct SceneryStand {
    float lapFraction = 0; ///< where it starts along the lap, 0..1
    float side = 1;        ///< 1 right of the road, -1 left
    float length = 40;     ///< m along the road
    int tiers = 6;         ///< rows of seats

    static void Fields(StructFields<SceneryStand>& f);
};

class TrackScenery : public Component {
  public:
    // ---- settings
    Handle<TrackBuilder> track;            ///< the circuit
    Handle<Terrain> terrain;               ///< shaped around the circuit; empty leaves the land alone
    float groundBelowRoad = 0.35f;         ///< m the ground lies under the road next to it
    float flatWidth = 18;                  ///< m from the centre line the ground follows the road
    float blendWidth = 30;                 ///< m over which it then turns into the open land
    float hillHeight = 42;                 ///< m the land rises far from the road
    float hillDistance = 240;              ///< m from the road at which the hills are full height
    int seed = 7;                          ///< scatter seed
    int trees = 260;                       ///< trees scattered
    int rocks = 70;                        ///< rocks scattered
    float nearest = 17;                    ///< m from the centre line, closest a tree or rock stands
    float farthest = 150;                  ///< m, farthest
    std::vector<SceneryStand> stands;      ///< grandstands
    float lampSpacing = 32;                ///< m between lamp posts (alternating sides); 0 builds none
    Handle<GameObject> lampLights;         ///< the lamps' heads and light pools are built under this
    Color treeColor{0.2f, 0.45f, 0.2f, 1}; ///< canopies vary around this

    // ---- state
    bool built = false;

    void Build();
    /// Ground height at a world point for a road `d` m away (horizontally) whose surface is at `roadY`,
    /// before the open land's own rise `land` (m) is added.
    float GroundHeight(float d, float roadY, float land) const;

    void Awake() override;

  private:
    void ShapeTerrain();
    void ScatterTreesAndRocks();
    void BuildStands();
    void BuildLamps();
    /// Nearest centre-line point to (x, z): its distance and road height.
    void Nearest(float x, float z, float& d, float& roadY) const;
    float GroundAt(Vec3 p) const;
};

} // namespace fr
