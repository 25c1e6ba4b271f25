/*
 * Answers which ground type lies under a world point and how much grip that type has, from a copy
 * of the terrain's layer weights. Start takes the copy, its three dimensions and one friction per
 * surface type; the lookups only read them. Weights painted later go unseen until Start runs
 * again.
 */
#include "physics/TerrainSurface.h"

#include <cmath>

#include "physics/GroundSurfaceMaster.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"

namespace fr {

FR_COMPONENT(TerrainSurface, t) {
    t.Field("terDat", &TerrainSurface::terDat);
    t.Field("terrainAlphamap", &TerrainSurface::terrainAlphamap);
    t.Field("surfaceTypes", &TerrainSurface::surfaceTypes);
    t.Field("frictions", &TerrainSurface::frictions);
}

void TerrainSurface::Start() {
    tr = &transform();
    terDat = GetComponent<Terrain>();
    if (const Terrain* t = terDat.get()) {
        alphaCols = t->alphamapWidth;
        alphaRows = t->alphamapHeight;
        alphaLayers = t->alphamapLayers();
        t->GetAlphamaps(0, 0, alphaCols, alphaRows, terrainAlphamap);
    }
    const Collider* col = GetComponent<Collider>();
    frictions.resize(surfaceTypes.size());
    for (size_t k = 0; k < surfaceTypes.size(); ++k)
        frictions[k] = GroundSurfaceMaster::FrictionOf(surfaceTypes[k], col);
}

// Without a terrain or a complete weight map the layer stays 0, which gives the first type, or 0
// if there are no types.
int TerrainSurface::GetDominantSurfaceTypeAtPoint(Vec3 pos) const {
    int layer = 0;
    const Terrain* t = terDat.get();
    if (t && tr && alphaRows > 0 && alphaCols > 0 && alphaLayers > 0 &&
        terrainAlphamap.size() >= size_t(alphaRows) * size_t(alphaCols) * size_t(alphaLayers)) {
        const Vec3 p = tr->position();
        const Vec3 s = t->size;
        // A point beyond the border takes the weights of the nearest edge.
        const float a = Clamp01((pos.z - p.z) / s.z);
        const float b = Clamp01((pos.x - p.x) / s.x);
        // Rows run along z and columns along x, each counted on its own axis of the map.
        const int i = int(std::floor(a * float(alphaRows - 1)));
        // With 513 columns, b = 0.5 gives column 256 and b = 1 gives 512, the last one.
        const int j = int(std::floor(b * float(alphaCols - 1)));
        float best = 0;
        for (int k = 0; k < alphaLayers; ++k) {
            const float w = AlphaAt(i, j, k);
            if (w > best) {
                best = w;
                layer = k;
            }
        }
    }
    // A layer with no type assigned reads as the first type.
    return size_t(layer) < surfaceTypes.size() ? surfaceTypes[size_t(layer)] : 0;
}

float TerrainSurface::GetFriction(int type) const {
    for (size_t k = 0; k < surfaceTypes.size(); ++k)
        if (surfaceTypes[k] == type) return k < frictions.size() ? frictions[k] : 1.0f;
    return 1;
}

// Works before Start too, by looking the terrain up. Frictions are not resized here.
void TerrainSurface::MatchLayerCount() {
    const Terrain* t = terDat ? terDat.get() : GetComponent<Terrain>();
    if (t && surfaceTypes.size() != size_t(t->alphamapLayers()))
        surfaceTypes.resize(size_t(t->alphamapLayers()), 0);
}

} // namespace fr
