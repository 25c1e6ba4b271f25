/*
 * Turns a grid of height samples into collision geometry and, when drawing is on, a mesh tinted by
 * blended layer colours. Rebuild drives the flow: it clamps the settings, builds one vertex and
 * index set, gives it to the collider, then bakes layer weights into vertex colours. Point queries
 * read the height and weight arrays directly, so they see edits before the geometry does. World
 * points are made local by subtracting the transform's position only; rotation and scale play no
 * part.
 */
#include "platform/terrain/Terrain.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Reflection.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace fr {

void TerrainLayer::Fields(StructFields<TerrainLayer>& f) {
    f.Field("name", &TerrainLayer::name);
    f.Field("color", &TerrainLayer::color);
}

FR_COMPONENT(Terrain, t) {
    t.Field("size", &Terrain::size);
    t.Field("heightmapResolution", &Terrain::heightmapResolution);
    t.Field("heights", &Terrain::heights);
    t.Field("alphamapWidth", &Terrain::alphamapWidth);
    t.Field("alphamapHeight", &Terrain::alphamapHeight);
    t.Field("layers", &Terrain::layers);
    t.Field("alphamaps", &Terrain::alphamaps);
    t.Field("colliderMaterial", &Terrain::colliderMaterial);
    t.Field("material", &Terrain::material);
    t.Field("drawMesh", &Terrain::drawMesh);
}

namespace {

/// Grid coordinate (0..cells) of a local position along one side of the terrain.
float GridCoord(float local, float extent, int samples) {
    // Written as a negated comparison so that a NaN extent also ends up at 0.
    if (samples <= 1 || !(extent > 0)) return 0;
    // With extent 100 and 5 samples, local 30 gives 0.3 * 4 = 1.2, a fifth of the way from sample
    // 1 to sample 2. Points outside land on the nearest edge.
    return Clamp01(local / extent) * float(samples - 1);
}

} // namespace

// At least two height samples per side are needed for one cell, and BuildGrid divides by the
// resolution minus one. The height scale size.y is left as it is.
void Terrain::Sanitize() {
    heightmapResolution = std::clamp(heightmapResolution, 2, 4097);
    alphamapWidth = std::clamp(alphamapWidth, 1, 4096);
    alphamapHeight = std::clamp(alphamapHeight, 1, 4096);
    size.x = std::max(size.x, 1e-3f);
    size.z = std::max(size.z, 1e-3f);
}

// Rows run along x. Coordinates outside the grid read the nearest edge sample, and samples beyond
// the end of a short array read as 0.
float Terrain::GetHeight(int x, int z) const {
    const int n = heightmapResolution;
    x = std::clamp(x, 0, n - 1);
    z = std::clamp(z, 0, n - 1);
    const size_t i = size_t(z) * size_t(n) + size_t(x);
    return i < heights.size() ? heights[i] : 0.0f;
}

float Terrain::SampleHeight(Vec3 worldPos) const {
    const Vec3 local = worldPos - transform().position();
    const int n = std::max(heightmapResolution, 2);
    const float fx = GridCoord(local.x, size.x, n);
    const float fz = GridCoord(local.z, size.z, n);
    // Keeps the far edge inside the last cell: with n = 5, fx = 4 gives ix = 3 and u = 1.
    const int ix = std::min(int(fx), n - 2);
    const int iz = std::min(int(fz), n - 2);
    const float u = fx - float(ix), v = fz - float(iz);
    // The same diagonal as the collider's triangles, so the answer lies on the collision surface.
    const float ha = GetHeight(ix, iz), hb = GetHeight(ix + 1, iz);
    const float hc = GetHeight(ix, iz + 1), hd = GetHeight(ix + 1, iz + 1);
    // The cell is split along the hb-hc diagonal, as in BuildGrid. With ha = hd = 0, hb = hc = 1
    // and u = v = 0.75, the second branch gives 0.25 + 0.25 = 0.5, where a bilinear blend would
    // give 0.375.
    const float h =
        (u + v <= 1) ? ha + (hb - ha) * u + (hc - ha) * v : hd + (hc - hd) * (1 - u) + (hb - hd) * (1 - v);
    return transform().position().y + h * size.y;
}

float Terrain::GetAlphamap(int x, int z, int k) const {
    const int layerCount = alphamapLayers();
    if (k < 0 || k >= layerCount) return 0;
    x = std::clamp(x, 0, alphamapWidth - 1);
    z = std::clamp(z, 0, alphamapHeight - 1);
    // Weights of one cell lie side by side: width 4, 3 layers, x = 2, z = 1, k = 1 gives (4 + 2) *
    // 3 + 1 = 19.
    const size_t i = (size_t(z) * size_t(alphamapWidth) + size_t(x)) * size_t(layerCount) + size_t(k);
    // An array that is too short is ignored as a whole, and the terrain reads as fully layer 0.
    if (alphamaps.size() < size_t(alphamapWidth) * size_t(alphamapHeight) * size_t(layerCount))
        return k == 0 ? 1.0f : 0.0f;
    return alphamaps[i];
}

// Output is ordered by row, column, then layer. Cells outside the map repeat the edge, and a
// negative width or height yields an empty result.
void Terrain::GetAlphamaps(int x, int z, int w, int h, std::vector<float>& out) const {
    const int layerCount = alphamapLayers();
    out.assign(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * size_t(layerCount), 0.0f);
    size_t o = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            for (int k = 0; k < layerCount; ++k) out[o++] = GetAlphamap(x + col, z + row, k);
}

void Terrain::AlphamapCell(Vec3 worldPos, int& x, int& z) const {
    const Vec3 local = worldPos - transform().position();
    x = int(std::floor(GridCoord(local.x, size.x, alphamapWidth)));
    z = int(std::floor(GridCoord(local.z, size.z, alphamapHeight)));
}

// Ties go to the lowest index because the comparison is strict. The result is also 0 when there
// are no layers or no positive weight.
int Terrain::GetDominantLayerAtPoint(Vec3 worldPos) const {
    int x = 0, z = 0;
    AlphamapCell(worldPos, x, z);
    int best = 0;
    float bestW = 0;
    for (int k = 0; k < alphamapLayers(); ++k)
        if (float w = GetAlphamap(x, z, k); w > bestW) {
            bestW = w;
            best = k;
        }
    return best;
}

// Blends the four surrounding cells bilinearly. On the far edge ix + 1 is clamped by GetAlphamap,
// and u is 0 there anyway. Entries of out beyond the layer count are zeroed.
void Terrain::GetLayerWeightsAtPoint(Vec3 worldPos, std::span<float> out) const {
    const Vec3 local = worldPos - transform().position();
    const float fx = GridCoord(local.x, size.x, alphamapWidth);
    const float fz = GridCoord(local.z, size.z, alphamapHeight);
    const int ix = int(fx), iz = int(fz);
    const float u = fx - float(ix), v = fz - float(iz);
    const size_t n = std::min(out.size(), size_t(alphamapLayers()));
    for (size_t k = 0; k < n; ++k) {
        const int kk = int(k);
        const float a = GetAlphamap(ix, iz, kk), b = GetAlphamap(ix + 1, iz, kk);
        const float c = GetAlphamap(ix, iz + 1, kk), d = GetAlphamap(ix + 1, iz + 1, kk);
        out[k] = (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + d * u) * v;
    }
    for (size_t k = n; k < out.size(); ++k) out[k] = 0;
}

// Gives layer k the cell's full weight and clears the others; out-of-range arguments do nothing.
// Rebuild is not called, so baked vertex colours stay as they were until it runs.
void Terrain::PaintCell(int x, int z, int k) {
    const int layerCount = alphamapLayers();
    if (k < 0 || k >= layerCount || x < 0 || z < 0 || x >= alphamapWidth || z >= alphamapHeight) return;
    const size_t cells = size_t(alphamapWidth) * size_t(alphamapHeight);
    // Any size mismatch discards the old weights, even when the array is longer than needed.
    if (alphamaps.size() != cells * size_t(layerCount)) {
        // Start from layer 0 everywhere, as missing data reads.
        alphamaps.assign(cells * size_t(layerCount), 0.0f);
        for (size_t c = 0; c < cells; ++c) alphamaps[c * size_t(layerCount)] = 1;
    }
    const size_t base = (size_t(z) * size_t(alphamapWidth) + size_t(x)) * size_t(layerCount);
    for (int j = 0; j < layerCount; ++j) alphamaps[base + size_t(j)] = j == k ? 1.0f : 0.0f;
}

void Terrain::BuildGrid(std::vector<Vec3>& verts, std::vector<int>& tris) const {
    const int n = heightmapResolution;
    verts.resize(size_t(n) * size_t(n));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            verts[size_t(z) * size_t(n) + size_t(x)] = {
                float(x) / float(n - 1) * size.x, GetHeight(x, z) * size.y, float(z) / float(n - 1) * size.z};
    tris.clear();
    tris.reserve(size_t(n - 1) * size_t(n - 1) * 6);
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            // With n = 3, the cell at x = 1, z = 0 has corners 1, 2, 4, 5 and yields triangles 1,
            // 4, 2 and 2, 4, 5.
            const int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            // Clockwise seen from above: faces point up.
            tris.insert(tris.end(), {a, c, b, b, c, d});
        }
}

void Terrain::Rebuild() {
    Sanitize();
    std::vector<Vec3> verts;
    std::vector<int> tris;
    BuildGrid(verts, tris);

    // Reuses the remembered or an existing collider before adding one, so repeated rebuilds don't
    // pile up components.
    MeshCollider* col = collider.get();
    if (!col) col = GetComponent<MeshCollider>();
    if (!col) col = gameObject().AddComponent<MeshCollider>();
    col->convex = false;
    col->material = colliderMaterial;
    col->SetMesh(verts, tris);
    collider = col;

    // The collider is already up to date here; a mesh from an earlier rebuild is left untouched.
    if (!drawMesh) return;
    auto m = std::make_shared<Mesh>();
    m->name = name() + " terrain";
    std::vector<Color> colors(verts.size());
    std::vector<float> weights(static_cast<size_t>(alphamapLayers()));
    const Vec3 origin = transform().position();
    for (size_t i = 0; i < verts.size(); ++i) {
        GetLayerWeightsAtPoint(origin + verts[i], weights);
        Color c{0, 0, 0, 1};
        float sum = 0;
        for (size_t k = 0; k < weights.size(); ++k) {
            const Color& lc = layers[k].color;
            c.r += lc.r * weights[k], c.g += lc.g * weights[k], c.b += lc.b * weights[k];
            sum += weights[k];
        }
        // Dividing by the sum keeps brightness steady when weights don't add up to 1: red at 1 and
        // green at 0.5 give about (0.67, 0.33, 0). A zero sum, as with no layers, gives white.
        colors[i] = sum > 0 ? Color{c.r / sum, c.g / sum, c.b / sum, 1} : Color::white();
    }
    // Moving empties the local vectors, so the collider and the colour loop must be done with them
    // by now.
    m->SetVertices(std::move(verts));
    m->SetTriangles(std::move(tris));
    m->SetColors(std::move(colors));
    m->RecalculateNormals();
    mesh = m;

    MeshFilter* mf = GetComponent<MeshFilter>();
    if (!mf) mf = gameObject().AddComponent<MeshFilter>();
    mf->SetOwnMesh(m);
    MeshRenderer* mr = GetComponent<MeshRenderer>();
    if (!mr) mr = gameObject().AddComponent<MeshRenderer>();
    // An assigned material wins, then whatever the renderer already has; the fallback turns on
    // vertex colours so the layer tints can show.
    if (material) {
        mr->SetSharedMaterial(material);
    } else if (!mr->sharedMaterial) {
        auto mat = std::make_shared<Material>();
        mat->name = "Terrain";
        mat->vertexColor = true;
        mr->SetSharedMaterial(mat);
    }
}

void Terrain::Awake() { Rebuild(); }

// Rebuilding again picks up fields changed since Awake.
void Terrain::Start() { Rebuild(); }

} // namespace fr
