#pragma once
// The OpenGL ES 3.0 backend (GLSL ES 3.00). Takes a frame already gathered, culled and sorted
// on the CPU and turns it into GL calls. Internal to render/.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Draw2D.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderSettings.h"

namespace fr {

/// Floats per instance in the instance stream: model matrix (16) and normal matrix (9).
inline constexpr int kInstanceFloats = 25;

struct ParticleVertex {
    float x, y, z;
    float u, v;
    uint32_t rgba; ///< bytes r, g, b, a
};

/// One draw of the frame: `count` instances of a mesh with a material (consecutive items in the
/// instance stream from `first`), or one particle system's quads.
struct DrawBatch {
    const Mesh* mesh = nullptr; ///< null for particles
    const Material* material = nullptr;
    int first = 0; ///< instance index, or first particle vertex
    int count = 0; ///< instances, or particle quads
    const Texture* particleTexture = nullptr;
    bool additive = false;
    bool mirrored = false; ///< negative-determinant transforms: their faces wind the other way
};

/// Whether a 2D quad can be drawn in the same call as the run before it: the same clipping, and
/// the same texture, where a plain colour quad goes with any texture (it samples none).
/// `runTexture` is updated to the run's texture.
inline bool JoinsRun2D(const Texture*& runTexture, bool runClipped, const Rect2D& runClip, const Quad2D& q) {
    if (runClipped != q.clipped || (q.clipped && !(runClip == q.clip))) return false;
    if (q.texture && runTexture && q.texture != runTexture) return false;
    if (q.texture) runTexture = q.texture;
    return true;
}

/// Floats per instance in the shadow pass's stream: the model matrix.
inline constexpr int kShadowInstanceFloats = 16;

struct FrameData {
    int width = 0, height = 0; ///< pixels
    /// The 3D view is drawn at this size (the render scale applied) and then scaled up to the
    /// surface; the 2D quads are always drawn at the surface's own size.
    int targetWidth = 0, targetHeight = 0;
    int msaaSamples = 0; ///< asked for; the context may offer fewer
    Mat4 viewProj;
    Vec3 cameraPos;
    Color clearColor;
    SceneLighting lighting;
    Vec3 toLight{0, 1, 0};        ///< unit vector towards the light
    Color lightColor{0, 0, 0, 1}; ///< colour x intensity; black without a light
    bool hasCamera = false;
    std::vector<float> instances; ///< kInstanceFloats a renderer, in draw order
    std::vector<DrawBatch> opaque;
    std::vector<DrawBatch> transparent;
    std::vector<ParticleVertex> particleVertices; ///< 4 a quad
    std::vector<Quad2D> quads2D;

    // ---- the sun's shadow map
    bool shadows = false;
    int shadowMapSize = 0;
    Mat4 lightViewProj;                   ///< world to the shadow map's clip space
    float shadowTexelMetres = 0;          ///< one shadow-map texel across, in metres
    float shadowFadeStart = 0;            ///< metres from the camera where shadows begin to fade out
    float shadowFadeEnd = 0;              ///< and where they are gone
    std::vector<float> shadowInstances;   ///< kShadowInstanceFloats a caster, in draw order
    std::vector<DrawBatch> shadowCasters; ///< mesh and instance runs (material: double-sided)

    // ---- the sky dome
    bool sky = false;
    Mat4 invViewProj;
    Color skyHorizon; ///< the fog's colour, so the far land melts into the sky
    Color skyZenith;
    Color sunColor; ///< the disc's colour
    bool night = false;
};

/// What one drawn frame cost.
struct DrawCounts {
    int drawCalls = 0;       ///< the view's calls: batches, the sky and the 2D runs (not the upscale)
    int shadowDrawCalls = 0; ///< the shadow pass's
    int msaaSamples = 0;     ///< multisampling used (0: none)
};

class GlRenderer {
  public:
    GlRenderer();
    ~GlRenderer();
    /// Prepares shaders and buffers for the current context; false (logged) if they fail.
    bool Init(uint32_t contextGeneration, bool desktopGL);
    uint32_t context() const { return context_; }
    /// Draws the frame.
    DrawCounts Draw(const FrameData& frame);
    /// The driver's GL_RENDERER text ("llvmpipe (LLVM ...)", a GPU's name).
    const std::string& rendererName() const;
    /// The most samples a multisampled render target may have here (0 or 1: none).
    int maxSamples() const;
    /// Reads the drawn picture (before the swap) as RGBA, top row first.
    void ReadPixels(int width, int height, std::vector<uint8_t>& rgba);
    /// Deletes GL objects whose owners are gone (only those of the current context).
    void EmptyTrash();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint32_t context_ = 0;
};

} // namespace fr
