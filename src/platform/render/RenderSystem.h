#pragma once
// Draws the scene at the end of every frame: the main camera's view of every MeshRenderer and
// ParticleSystem, lit by the first Light, with the scene's RenderSettings, then the 2D quads.
//
//   auto& render = engine.GetSystem<RenderSystem>();
//   render.Open({.width = 1280, .height = 720, .offscreen = true});  // or a visible window
//   engine.Frame(1 / 60.0);                                          // draws
//   render.SaveScreenshot("shot.png");
//
// Without an open window the scene is still gathered (so CPU costs and draw-call counts are
// measurable) but nothing is drawn. Opaque objects are drawn front to back, transparent ones
// back to front; renderers sharing a mesh and a material become one instanced draw call.
//
// The quality (SetQuality) decides the rest: a shadow map from the sun fitted around the first
// 60 m of the view, cast by every opaque lit renderer; multisampling; the render scale (the 3D
// view drawn smaller and scaled up sharpened, the 2D quads always at full size); how far the view
// reaches (the fog pulled in to match); and the particles emitted. A RenderSettings with `sky`
// adds the sky dome behind everything.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/ComponentList.h"
#include "platform/core/Engine.h"
#include "platform/render/Draw2D.h"
#include "platform/render/RenderQuality.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Window.h"

namespace fr {

struct RenderStats {
    int objects = 0;     ///< mesh renderers drawn (after culling)
    int culled = 0;      ///< mesh renderers outside the view
    int drawCalls = 0;   ///< GL draw calls, or the calls a GL frame would make when none is open
    int drawCalls2D = 0; ///< of those, the 2D quads' texture runs
    int triangles = 0;
    int particles = 0;
    int quads2D = 0;
    int targetWidth = 0, targetHeight = 0; ///< pixels the 3D view is drawn in (render scale applied)
    int msaaSamples = 0;                   ///< multisampling of the view (0: none)
    int shadowCasters = 0;                 ///< renderers drawn into the sun's shadow map
    int shadowDrawCalls = 0;               ///< calls of the shadow pass (0: no shadow pass)
    int shadowTriangles = 0;
    /// Our own CPU time for the frame before GL gets it, milliseconds: the overlays queueing
    /// their quads, gathering, culling, sorting and batching (not the GL driver's work).
    double cpuMs = 0;
};

class Camera;
class GlRenderer;
class Light;
class MeshRenderer;
class ParticleSystem;

/// Writes RGBA pixels (top row first) as a PNG file; false with `error` set on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error = nullptr);

class RenderSystem : public EngineSystem {
  public:
    explicit RenderSystem(Engine& engine);
    ~RenderSystem() override;
    int order() const override { return 1000; } ///< after every other system's EndFrame
    void EndFrame() override;
    void SceneLoaded() override; ///< lighting back to defaults until the new scene's RenderSettings
    void Shutdown() override;    ///< closes the window while the input it feeds still lives

    // ---- the surface
    /// Opens a window (or an offscreen surface) to draw into; false (logged once, drawing skipped)
    /// when none can be had.
    bool Open(const WindowDef& def);
    void Close();
    bool isOpen() const;
    Window* window() { return window_.get(); }
    /// Pixel size drawn into: the window's drawable size, else the size set here (default 1280x720).
    Vec2 screenSize() const;
    void SetScreenSize(int w, int h);
    float pixelScale() const;

    // ---- pictures
    /// Keep a copy of every drawn frame in memory (needed by ReadPixels and SaveScreenshot).
    void SetKeepLastFrame(bool on) { keepLastFrame_ = on; }
    /// The last drawn frame, RGBA, top row first; false when none was kept.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;
    /// Writes the last drawn frame as PNG; false with `error` set when there is none or the file
    /// cannot be written.
    bool SaveScreenshot(const std::string& path, std::string* error = nullptr) const;

    // ---- 2D (see Draw2D.h)
    void DrawQuads2D(std::span<const Quad2D> quads);
    int AddOverlay(std::function<void()> draw, int order);
    void RemoveOverlay(int id);

    // ---- quality
    /// Applied from the next drawn frame; the render scale is clamped to 0.5 .. 1. Until it is
    /// called, opening a surface picks the first start's preset (Low on a software renderer,
    /// Medium elsewhere) and logs it; headless runs that never call it draw as they always did.
    void SetQuality(const RenderQuality& quality);
    /// The player's render scale alone, with no preset chosen: kept over the preset picked when
    /// the surface opens (and over any chosen later with SetQuality until this is called again).
    void SetRenderScale(float scale);
    const RenderQuality& quality() const { return quality_; }
    /// The factor on particles emitted: the quality's while a surface is open, else 1.
    float particleFactor() const;

    // ---- state
    /// From the scene's RenderSettings (refreshed every frame; defaults without one).
    SceneLighting lighting;
    /// The last frame's counts; without a surface the scene is gathered here, on demand.
    const RenderStats& stats();
    /// Gathers, culls and sorts this frame's draw list without drawing (benchmarks).
    void PrepareFrame();

    /// What draws, in scene order: components join when enabled on an active object and leave
    /// when disabled, deactivated or destroyed.
    struct Drawables {
        ComponentList<MeshRenderer> renderers;
        ComponentList<ParticleSystem> particles;
        ComponentList<Camera> cameras;
        ComponentList<Light> lights;
        ComponentList<RenderSettings> settings;
    };
    Drawables& drawables() { return drawables_; }
    const Drawables& drawables() const { return drawables_; }
    /// Throws the GL context away and builds a new one, as after a lost context; every texture
    /// and mesh is uploaded again from memory.
    bool RebuildContext();

  private:
    struct Frame;
    void RunOverlays();
    void Count2D(); ///< adds the queued 2D quads and their texture runs to the counts
    void DrawFrame();
    void RankBatches();
    void EmitBatches(Vec3 camRight, Vec3 camUp);
    bool qualityApplies() const; ///< chosen, or picked when the surface opened

    Engine& engine_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> gl_;
    std::unique_ptr<Frame> frame_;
    Drawables drawables_;
    RenderStats stats_;
    bool statsStale_ = false; ///< a frame ended without a surface and was not gathered
    int width_ = 1280, height_ = 720;
    bool keepLastFrame_ = false;
    RenderQuality quality_;
    bool qualityChosen_ = false; ///< SetQuality was called
    float chosenScale_ = 0;      ///< SetRenderScale's scale, 0 when none
    std::vector<uint8_t> lastFrame_;
    int lastWidth_ = 0, lastHeight_ = 0;
    std::vector<Quad2D> quads_;
    struct Overlay {
        int id;
        int order;
        std::function<void()> draw;
    };
    std::vector<std::shared_ptr<const Overlay>> overlays_;
    std::vector<std::shared_ptr<const Overlay>> running_; ///< this frame's overlays while they run
    int nextOverlay_ = 1;
    bool warnedNoGl_ = false;
};

} // namespace fr
