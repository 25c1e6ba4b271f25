#pragma once
// Maps each texture layer of the terrain on this object to a ground-surface type, and answers the
// surface type and grip at a point from the terrain's layer weights.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/terrain/Terrain.h"

namespace fr {

class TerrainSurface : public Component {
  public:
    Transform* tr = nullptr;            ///< the terrain's transform
    Handle<Terrain> terDat;             ///< the terrain on this object, if any (its data: size, layers)
    std::vector<float> terrainAlphamap; ///< weights read once at start, [i, j, k] flattened (see AlphaAt)
    int alphaRows = 0;                  ///< first index count of terrainAlphamap (samples along z)
    int alphaCols = 0;                  ///< second index count (samples along x)
    int alphaLayers = 0;                ///< third index count (layers)
    std::vector<int> surfaceTypes;      ///< setting: surface type of each texture layer
    std::vector<float> frictions;       ///< state: grip of each entry of surfaceTypes

    /// terrainAlphamap[i, j, k]: row i along z, column j along x, layer k.
    float AlphaAt(int i, int j, int k) const {
        return terrainAlphamap[(size_t(i) * size_t(alphaCols) + size_t(j)) * size_t(alphaLayers) + size_t(k)];
    }
    /// Surface type of the layer with the largest weight at a world point (earliest on ties).
    int GetDominantSurfaceTypeAtPoint(Vec3 pos) const;
    /// Grip of the first layer of that type; 1 when no layer has it.
    float GetFriction(int type) const;
    /// Authoring aid: resizes surfaceTypes to the terrain's layer count, keeping surviving entries.
    void MatchLayerCount();

    void Start() override;
};

} // namespace fr
