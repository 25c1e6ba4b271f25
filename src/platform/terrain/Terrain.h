#pragma once
// A small terrain: a square height field over a rectangle starting at the object's position (x
// right, z forward, no rotation or scale), texture layers with a weight per layer on an alphamap
// grid, a static triangle-mesh collider built from the heights and a mesh drawn with the layers'
// colours blended by weight into its vertex colours.
//
// Grids are row-major from the terrain's origin corner: heights[z * heightmapResolution + x],
// alphamaps[(z * alphamapWidth + x) * layerCount + k]. Call Rebuild() after editing them at run time.
#include <span>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace fr {

class MeshFilter;
class MeshRenderer;

/// One texture layer of a terrain (drawn as a flat colour).
struct TerrainLayer {
    std::string name; ///< what the layer stands for ("grass", "dirt")
    Color color;      ///< drawn colour, blended by weight

    static void Fields(StructFields<TerrainLayer>& f);
};

class Terrain : public Component {
  public:
    // ---- settings
    Vec3 size{100, 10, 100};          ///< m: extent along x, height of a sample of 1, extent along z
    int heightmapResolution = 33;     ///< samples per side, >= 2
    std::vector<float> heights;       ///< 0..1 of size.y, resolution^2 samples; empty or short = 0 there
    int alphamapWidth = 16;           ///< alphamap samples along x, >= 1
    int alphamapHeight = 16;          ///< alphamap samples along z, >= 1
    std::vector<TerrainLayer> layers; ///< texture layers, by index
    std::vector<float> alphamaps;     ///< weights, width x height x layers; empty = layer 0 everywhere
    PhysicsMaterial colliderMaterial; ///< the collider's friction
    MaterialPtr material;             ///< drawn with this (vertex colours on); none = a plain lit one
    bool drawMesh = true;             ///< build the drawn mesh (off for headless physics tests)

    // ---- state
    Handle<MeshCollider> collider; ///< on this object, built at start
    MeshPtr mesh;                  ///< drawn mesh, built at start

    int alphamapLayers() const { return int(layers.size()); }
    /// Raw height sample (0..1) at grid column x, row z, clamped to the grid.
    float GetHeight(int x, int z) const;
    /// World height of the ground (bilinear between samples) below a world point, clamped to the edge.
    float SampleHeight(Vec3 worldPos) const;
    /// Weight of layer k at alphamap column x, row z; missing data reads as layer 0 full.
    float GetAlphamap(int x, int z, int k) const;
    /// Copies a w x h block of weights starting at column x, row z into out, [row][column][layer].
    void GetAlphamaps(int x, int z, int w, int h, std::vector<float>& out) const;
    /// Alphamap column and row nearest below a world point, clamped to the grid.
    void AlphamapCell(Vec3 worldPos, int& x, int& z) const;
    /// Layer with the largest weight at a world point (earliest on ties, 0 without layers).
    int GetDominantLayerAtPoint(Vec3 worldPos) const;
    /// Bilinear layer weights at a world point into out (one per layer, as many as fit).
    void GetLayerWeightsAtPoint(Vec3 worldPos, std::span<float> out) const;
    /// Sets every weight of a cell so that layer k is full there.
    void PaintCell(int x, int z, int k);

    /// Builds the collider and the drawn mesh from the current data.
    void Rebuild();

    void Awake() override;
    void Start() override;

  private:
    void Sanitize();
    void BuildGrid(std::vector<Vec3>& verts, std::vector<int>& tris) const;
};

} // namespace fr
