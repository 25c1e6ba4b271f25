#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <chrono>

#include "platform/core/Log.h"
#include "platform/render/Application.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"

namespace fr {

namespace {

struct Plane {
    Vec3 n;
    float d;
};

/// Frustum planes of a GL clip-space matrix (inside: n . p + d >= 0).
void FrustumPlanes(const Mat4& m, Plane out[6]) {
    auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto make = [](Vec4 a, Vec4 b, float s) {
        return Plane{{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}, a.w + s * b.w};
    };
    out[0] = make(r3, r0, 1), out[1] = make(r3, r0, -1);
    out[2] = make(r3, r1, 1), out[3] = make(r3, r1, -1);
    out[4] = make(r3, r2, 1), out[5] = make(r3, r2, -1);
}

bool Outside(const Plane planes[6], Vec3 c, Vec3 e) {
    for (int i = 0; i < 6; ++i) {
        const Plane& p = planes[i];
        float dist = Dot(p.n, c) + p.d;
        float r = std::fabs(p.n.x) * e.x + std::fabs(p.n.y) * e.y + std::fabs(p.n.z) * e.z;
        if (dist + r < 0) return true;
    }
    return false;
}

uint32_t Pack(const Color& c) {
    auto b = [](float v) { return uint32_t(Clamp01(v) * 255.0f + 0.5f); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

const Material& DefaultMaterial() {
    static const Material m;
    return m;
}

/// Shadows reach this far from the camera, fading out over the last part.
constexpr float kShadowDistance = 60;
constexpr float kShadowFade = 12;
/// Casters this far towards the sun beyond the shadowed area still cast into it.
constexpr float kShadowReachBack = 150;

float Luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

/// What a quality's draw distance leaves of the view: how far the camera sees (its far plane, or
/// where the fog is full when full fog looks like the background behind it), shortened by the
/// factor, with the fog pulled in to be full there, so nothing pops out of clear air at the cut.
float ApplyDrawDistance(float zf, float factor, bool fogMatchesBackground, SceneLighting& l) {
    float full = 0; // where the fog hides everything
    if (l.fog) {
        const float density = std::max(l.fogDensity, 1e-6f);
        full = l.fogMode == FogMode::Linear        ? std::max(l.fogEndDistance, 1e-3f)
               : l.fogMode == FogMode::Exponential ? 4.0f / density
                                                   : 2.0f / density;
    }
    const float reach = l.fog && fogMatchesBackground ? std::min(zf, full) : zf;
    // Small scenes (a showroom in its own fog) keep their look: the cut never comes nearer than this.
    constexpr float kShortestReach = 150;
    const float cut = std::max(reach * Clamp(factor, 0.05f, 1.0f), std::min(reach, kShortestReach));
    if (l.fog && full > cut) {
        const float r = full / cut;
        l.fogStartDistance /= r;
        l.fogEndDistance /= r;
        l.fogDensity *= r;
    }
    return std::min(zf, cut * 1.02f);
}

} // namespace

struct RenderSystem::Frame {
    struct Item {
        const Mesh* mesh;
        const Material* material;
        const ParticleSystem* particles; ///< set for a particle system item
        float depth;                     ///< along the view axis, metres
        int instance;                    ///< index into `models`
        int rank;                        ///< opaque: order of the item's batch
        bool mirrored;                   ///< negative scale: drawn with the other winding
        int seq;                         ///< position before the sort that is to keep ties in order
    };
    /// Open addressing from a (mesh, material) pair to its batch's rank; reused every frame.
    struct RankSlot {
        const Mesh* mesh = nullptr; ///< null: an empty slot
        const Material* material = nullptr;
        int rank = 0;
    };
    std::vector<RankSlot> ranks;
    FrameData data;
    std::vector<Item> opaque, transparent;
    std::vector<float> models; ///< kInstanceFloats per item, in gathering order
    struct Caster {
        const Mesh* mesh;
        int instance; ///< index into `casterModels`
    };
    std::vector<Caster> casters;
    std::vector<float> casterModels; ///< kShadowInstanceFloats per caster, in gathering order
};

namespace {

/// Still in the scene: one destroyed this frame leaves its lists only when the frame ends.
bool Live(const Component& c) { return !c.gameObject().destroying(); }

template <typename T>
void JoinExisting(Engine& e, ComponentList<T>& list) {
    for (T* c : e.FindObjectsOfType<T>())
        if (c->enabled()) list.Join(*c);
}

} // namespace

RenderSystem::RenderSystem(Engine& engine)
    : engine_(engine), gl_(std::make_unique<GlRenderer>()), frame_(std::make_unique<Frame>()) {
    // Components enabled before the renderer existed join now; later ones join themselves.
    JoinExisting(engine, drawables_.renderers);
    JoinExisting(engine, drawables_.particles);
    JoinExisting(engine, drawables_.cameras);
    JoinExisting(engine, drawables_.lights);
    JoinExisting(engine, drawables_.settings);
}

RenderSystem::~RenderSystem() { Close(); }

void RenderSystem::Shutdown() { Close(); }

bool RenderSystem::Open(const WindowDef& def) {
    Close();
    auto w = std::make_unique<Window>();
    if (!w->Open(def)) return false;
    window_ = std::move(w);
    if (!gl_->Init(window_->contextGeneration(), window_->desktopGL())) {
        LogWarning("render", "GL renderer unavailable, drawing skipped");
        window_.reset();
        return false;
    }
    if (!qualityChosen_) {
        // Nobody has chosen yet (no stored choice): judge by the renderer we got.
        const std::string& name = gl_->rendererName();
        const QualityPreset preset = FirstStartPreset(name);
        quality_ = RenderQuality::For(preset);
        if (chosenScale_ > 0) quality_.renderScale = chosenScale_;
        Log("render", std::string("quality ") + std::string(QualityPresetName(preset)) + " picked for " +
                          (IsSoftwareRenderer(name) ? "the software renderer " : "the renderer ") + name);
    }
    return true;
}

void RenderSystem::Close() {
    if (window_) {
        gl_->EmptyTrash();
        window_->Close();
    }
    window_.reset();
}

bool RenderSystem::qualityApplies() const { return qualityChosen_ || window_ != nullptr; }

float RenderSystem::particleFactor() const { return isOpen() ? quality_.particleScale : 1.0f; }

bool RenderSystem::isOpen() const { return window_ && window_->isOpen() && gl_->context() != 0; }

Vec2 RenderSystem::screenSize() const {
    if (window_ && window_->isOpen())
        return {float(window_->drawableWidth()), float(window_->drawableHeight())};
    return {float(width_), float(height_)};
}

void RenderSystem::SetScreenSize(int w, int h) {
    width_ = std::max(w, 1);
    height_ = std::max(h, 1);
}

float RenderSystem::pixelScale() const { return window_ ? window_->pixelScale() : 1.0f; }

bool RenderSystem::RebuildContext() {
    if (!window_ || !window_->RecreateContext()) return false;
    if (!gl_->Init(window_->contextGeneration(), window_->desktopGL())) return false;
    // Everything of the old context went with it; textures and meshes re-upload when next drawn.
    for (auto* list : {&GpuTrash::Textures(), &GpuTrash::Buffers(), &GpuTrash::VertexArrays()}) list->clear();
    return true;
}

void RenderSystem::DrawQuads2D(std::span<const Quad2D> quads) {
    quads_.insert(quads_.end(), quads.begin(), quads.end());
}

int RenderSystem::AddOverlay(std::function<void()> draw, int order) {
    int id = nextOverlay_++;
    auto o = std::make_shared<const Overlay>(Overlay{id, order, std::move(draw)});
    auto at =
        std::upper_bound(overlays_.begin(), overlays_.end(), order,
                         [](int ord, const std::shared_ptr<const Overlay>& x) { return ord < x->order; });
    overlays_.insert(at, std::move(o));
    return id;
}

void RenderSystem::RemoveOverlay(int id) {
    std::erase_if(overlays_, [id](const std::shared_ptr<const Overlay>& o) { return o->id == id; });
}

void RenderSystem::RunOverlays() {
    // The frame's overlays are held while they run: a callback may add or remove overlays
    // (its own too) without pulling the one running from under it.
    running_.assign(overlays_.begin(), overlays_.end());
    for (const auto& o : running_) o->draw();
    running_.clear();
}

void RenderSystem::SceneLoaded() { lighting = SceneLighting{}; }

void RenderSystem::PrepareFrame() {
    Frame& f = *frame_;
    FrameData& d = f.data;
    const Vec2 size = screenSize();
    d.width = int(size.x), d.height = int(size.y);
    d.opaque.clear(), d.transparent.clear(), d.instances.clear(), d.particleVertices.clear();
    d.shadowCasters.clear(), d.shadowInstances.clear();
    f.opaque.clear(), f.transparent.clear(), f.models.clear(), f.casters.clear(), f.casterModels.clear();
    // Headless runs that never chose a quality draw (and count) the view as it always was.
    const bool applies = qualityApplies();
    const RenderQuality& q = quality_;
    const float scale = applies ? std::clamp(q.renderScale, 0.5f, 1.0f) : 1.0f;
    d.targetWidth = std::max(1, int(std::lround(float(d.width) * scale)));
    d.targetHeight = std::max(1, int(std::lround(float(d.height) * scale)));
    d.msaaSamples = applies ? q.msaaSamples : 0;
    d.shadows = false;
    d.sky = false;
    stats_ = RenderStats{};
    statsStale_ = false;

    // Scene-wide settings and the light.
    for (RenderSettings* rs : drawables_.settings)
        if (Live(*rs)) {
            lighting = rs->lighting();
            break;
        }
    d.lighting = lighting;
    d.lightColor = {0, 0, 0, 1};
    for (Light* l : drawables_.lights)
        if (Live(*l)) {
            float k = std::max(l->intensity, 0.0f);
            d.lightColor = {l->color.r * k, l->color.g * k, l->color.b * k, 1};
            d.toLight = -l->transform().forward().normalized();
            break;
        }

    Camera* cam = nullptr;
    for (Camera* c : drawables_.cameras)
        if (Live(*c) && (!cam || c->depth > cam->depth)) cam = c;
    d.hasCamera = cam != nullptr;
    d.clearColor = cam ? cam->backgroundColor : Color::black();
    stats_.targetWidth = d.targetWidth, stats_.targetHeight = d.targetHeight;
    if (!cam) return;

    const Transform& ct = cam->transform();
    const Vec3 camPos = ct.position(), camFwd = ct.forward();
    const float aspect = d.height > 0 ? float(d.width) / float(d.height) : 1.0f;
    const float fov = Clamp(cam->fieldOfView, 1.0f, 179.0f);
    const float zn = std::max(cam->nearClipPlane, 1e-4f),
                zf0 = std::max(cam->farClipPlane, zn * 1.001f + 1e-3f);
    const Color& fc = d.lighting.fogColor;
    const bool fogIsBackground = d.lighting.sky || (std::fabs(fc.r - d.clearColor.r) < 0.02f &&
                                                    std::fabs(fc.g - d.clearColor.g) < 0.02f &&
                                                    std::fabs(fc.b - d.clearColor.b) < 0.02f);
    const float zf = applies ? std::max(ApplyDrawDistance(zf0, q.drawDistance, fogIsBackground, d.lighting),
                                        zn * 1.001f + 1e-3f)
                             : zf0;
    const Mat4 view = Mat4::TRS(camPos, ct.rotation(), Vec3::one()).inverse();
    d.viewProj = Mat4::Perspective(fov, aspect, zn, zf) * view;
    d.cameraPos = camPos;
    Plane planes[6];
    FrustumPlanes(d.viewProj, planes);

    // ---- the sky: the fog's colour at the horizon (the clear colour without fog)
    if (d.lighting.sky) {
        d.sky = true;
        d.invViewProj = d.viewProj.inverse();
        const Color h = d.lighting.fog ? d.lighting.fogColor : d.clearColor;
        d.skyHorizon = h;
        d.night = Luminance(h) < 0.15f;
        d.skyZenith = d.night
                          ? Color{h.r * 0.45f, h.g * 0.5f, h.b * 0.6f, 1}
                          : Color{h.r * 0.45f, h.g * 0.62f + 0.02f, std::min(h.b * 0.95f + 0.06f, 1.0f), 1};
        const float m = std::max({d.lightColor.r, d.lightColor.g, d.lightColor.b, 1e-3f});
        d.sunColor = {d.lightColor.r / m, d.lightColor.g / m, d.lightColor.b / m, 1};
    }

    // ---- the sun's shadow map: a square around the part of the view shadows reach, turned to
    // the sun, moved in whole texels so its edges do not crawl as the camera moves
    Plane shadowPlanes[6];
    const bool sunUp = d.lightColor.r + d.lightColor.g + d.lightColor.b > 0 && d.toLight.y > 0.02f;
    if (applies && q.shadows && q.shadowMapSize > 0 && sunUp) {
        const float n = zn, s = std::min(kShadowDistance, zf);
        const float t = std::tan(fov * 0.5f * kDeg2Rad);
        const float rn2 = (n * t) * (n * t) * (1 + aspect * aspect),
                    rf2 = (s * t) * (s * t) * (1 + aspect * aspect);
        // The smallest sphere around the slice's near and far rectangles has its centre on the axis.
        const float z0 = std::clamp((s * s - n * n + rf2 - rn2) / (2 * (s - n)), n, s);
        const float radius = std::sqrt((s - z0) * (s - z0) + rf2);
        const Quat sunRot =
            LookRotation(-d.toLight, std::fabs(d.toLight.y) > 0.99f ? Vec3::forward() : Vec3::up());
        const Mat4 sunView = Mat4::TRS(Vec3::zero(), sunRot, Vec3::one()).inverse();
        Vec3 c = sunView.MultiplyPoint3x4(camPos + camFwd * z0);
        const float texel = 2 * radius / float(q.shadowMapSize);
        c.x = std::floor(c.x / texel) * texel, c.y = std::floor(c.y / texel) * texel;
        d.lightViewProj = Mat4::Ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                                      c.z - radius - kShadowReachBack, c.z + radius) *
                          sunView;
        d.shadows = true;
        d.shadowMapSize = q.shadowMapSize;
        d.shadowTexelMetres = texel;
        d.shadowFadeEnd = s;
        d.shadowFadeStart = std::max(s - kShadowFade, 0.0f);
        FrustumPlanes(d.lightViewProj, shadowPlanes);
    }

    // ---- gather mesh renderers
    for (MeshRenderer* r : drawables_.renderers) {
        if (!Live(*r)) continue;
        MeshFilter* mf = r->meshFilter();
        if (!mf || !mf->sharedMesh || mf->sharedMesh->vertexCount() == 0) continue;
        const Mesh* mesh = mf->sharedMesh.get();
        const Material* mat = r->sharedMaterial ? r->sharedMaterial.get() : &DefaultMaterial();
        const Mat4 m = r->transform().localToWorldMatrix();
        const Bounds& b = mesh->bounds();
        Vec3 c = m.MultiplyPoint3x4(b.center), e;
        for (int row = 0; row < 3; ++row)
            e[row] = std::fabs(m.at(row, 0)) * b.extents.x + std::fabs(m.at(row, 1)) * b.extents.y +
                     std::fabs(m.at(row, 2)) * b.extents.z;
        if (d.shadows && !mat->transparent && !mat->unlit && !Outside(shadowPlanes, c, e)) {
            f.casters.push_back({mesh, int(f.casterModels.size() / kShadowInstanceFloats)});
            f.casterModels.insert(f.casterModels.end(), m.m, m.m + 16);
            ++stats_.shadowCasters;
            stats_.shadowTriangles += int(mesh->triangles().size() / 3);
        }
        if (Outside(planes, c, e)) {
            ++stats_.culled;
            continue;
        }
        const int inst = int(f.models.size() / kInstanceFloats);
        f.models.insert(f.models.end(), m.m, m.m + 16);
        // Normal matrix: cofactors of the upper 3x3 (the inverse transpose up to a positive scale).
        auto a = [&](int rr, int cc) { return m.at(rr, cc); };
        float cof[3][3];
        for (int rr = 0; rr < 3; ++rr)
            for (int cc = 0; cc < 3; ++cc) {
                int r1 = (rr + 1) % 3, r2 = (rr + 2) % 3, c1 = (cc + 1) % 3, c2 = (cc + 2) % 3;
                cof[rr][cc] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
            }
        float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
        float s = det < 0 ? -1.0f : 1.0f;
        for (int cc = 0; cc < 3; ++cc) // column-major, as the shader's mat3 takes columns
            for (int rr = 0; rr < 3; ++rr) f.models.push_back(cof[rr][cc] * s);
        const float depth = Dot(c - camPos, camFwd);
        auto& list = mat->transparent ? f.transparent : f.opaque;
        list.push_back({mesh, mat, nullptr, depth, inst, 0, det < 0, int(list.size())});
        ++stats_.objects;
        stats_.triangles += int(mesh->triangles().size() / 3);
    }

    // ---- gather particle systems (camera-facing quads, built here)
    const Vec3 camRight = ct.right(), camUp = ct.up();
    for (ParticleSystem* ps : drawables_.particles) {
        if (!Live(*ps) || ps->particles().empty()) continue;
        const float depth = Dot(ps->transform().position() - camPos, camFwd);
        f.transparent.push_back({nullptr, nullptr, ps, depth, 0, 0, false, int(f.transparent.size())});
    }

    // ---- order: opaque front to back, keeping renderers of one mesh and material together (a
    // batch goes where its nearest member would); transparent strictly back to front. Ties keep
    // the earlier order (`seq`), so plain sorts do what stable ones would without their buffers.
    std::sort(f.opaque.begin(), f.opaque.end(),
              [](const Frame::Item& x, const Frame::Item& y) { return x.depth < y.depth; });
    RankBatches();
    std::sort(f.opaque.begin(), f.opaque.end(), [](const Frame::Item& x, const Frame::Item& y) {
        return x.rank != y.rank ? x.rank < y.rank : x.seq < y.seq;
    });
    std::sort(f.transparent.begin(), f.transparent.end(), [](const Frame::Item& x, const Frame::Item& y) {
        return x.depth != y.depth ? x.depth > y.depth : x.seq < y.seq;
    });
    EmitBatches(camRight, camUp);
}

void RenderSystem::RankBatches() {
    // A batch's rank is the order its nearest member comes in (opaque is sorted by depth here).
    Frame& f = *frame_;
    size_t cap = 16;
    while (cap < f.opaque.size() * 2) cap *= 2;
    f.ranks.assign(cap, {});
    const size_t mask = cap - 1;
    int next = 0;
    for (size_t i = 0; i < f.opaque.size(); ++i) {
        Frame::Item& it = f.opaque[i];
        it.seq = int(i);
        const uint64_t h = (uint64_t(uintptr_t(it.mesh)) * 0x9E3779B97F4A7C15ull) ^
                           (uint64_t(uintptr_t(it.material)) * 0xC2B2AE3D27D4EB4Full);
        for (size_t k = (h >> 32) & mask;; k = (k + 1) & mask) {
            Frame::RankSlot& slot = f.ranks[k];
            if (!slot.mesh) {
                slot = {it.mesh, it.material, next++};
                it.rank = slot.rank;
                break;
            }
            if (slot.mesh == it.mesh && slot.material == it.material) {
                it.rank = slot.rank;
                break;
            }
        }
    }
}

void RenderSystem::EmitBatches(Vec3 camRight, Vec3 camUp) {
    Frame& f = *frame_;
    FrameData& d = f.data;
    d.instances.reserve(f.models.size());
    auto emit = [&](const std::vector<Frame::Item>& items, std::vector<DrawBatch>& out) {
        for (const Frame::Item& it : items) {
            if (it.particles) {
                const ParticleSystem& ps = *it.particles;
                DrawBatch b;
                b.first = int(d.particleVertices.size());
                b.particleTexture = ps.texture ? ps.texture.get() : Texture::Find("particle").get();
                b.additive = ps.additive;
                for (const auto& p : ps.particles()) {
                    float t = Clamp01(p.age / p.lifetime);
                    float half = LerpUnclamped(ps.startSize, ps.endSize, t) * 0.5f;
                    uint32_t col = Pack(Lerp(ps.startColor, ps.endColor, t));
                    Vec3 r = camRight * half, u = camUp * half;
                    Vec3 q0 = p.position - r - u, q1 = p.position - r + u, q2 = p.position + r + u,
                         q3 = p.position + r - u;
                    d.particleVertices.push_back({q0.x, q0.y, q0.z, 0, 1, col});
                    d.particleVertices.push_back({q1.x, q1.y, q1.z, 0, 0, col});
                    d.particleVertices.push_back({q2.x, q2.y, q2.z, 1, 0, col});
                    d.particleVertices.push_back({q3.x, q3.y, q3.z, 1, 1, col});
                }
                b.count = int(ps.particles().size());
                stats_.particles += b.count;
                out.push_back(b);
                continue;
            }
            const int idx = int(d.instances.size() / kInstanceFloats);
            const float* src = &f.models[size_t(it.instance) * kInstanceFloats];
            d.instances.insert(d.instances.end(), src, src + kInstanceFloats);
            if (!out.empty() && out.back().mesh == it.mesh && out.back().material == it.material &&
                out.back().mirrored == it.mirrored && out.back().first + out.back().count == idx)
                ++out.back().count;
            else
                out.push_back({it.mesh, it.material, idx, 1, nullptr, false, it.mirrored});
        }
    };
    emit(f.opaque, d.opaque);
    emit(f.transparent, d.transparent);
    stats_.drawCalls = int(d.opaque.size() + d.transparent.size()) + (d.sky ? 1 : 0);

    // Shadow casters: one instanced call a mesh (the material does not matter for depth).
    std::sort(f.casters.begin(), f.casters.end(), [](const Frame::Caster& x, const Frame::Caster& y) {
        return x.mesh != y.mesh ? std::less<const Mesh*>()(x.mesh, y.mesh) : x.instance < y.instance;
    });
    d.shadowInstances.reserve(f.casterModels.size());
    for (const Frame::Caster& c : f.casters) {
        const int idx = int(d.shadowInstances.size() / kShadowInstanceFloats);
        const float* src = &f.casterModels[size_t(c.instance) * kShadowInstanceFloats];
        d.shadowInstances.insert(d.shadowInstances.end(), src, src + kShadowInstanceFloats);
        if (!d.shadowCasters.empty() && d.shadowCasters.back().mesh == c.mesh)
            ++d.shadowCasters.back().count;
        else
            d.shadowCasters.push_back({c.mesh, nullptr, idx, 1});
    }
    stats_.shadowDrawCalls = int(d.shadowCasters.size());
    stats_.msaaSamples = d.msaaSamples > 1 ? d.msaaSamples : 0;
}

void RenderSystem::EndFrame() {
    const auto start = std::chrono::steady_clock::now();
    RunOverlays();
    FrameData& d = frame_->data;
    d.quads2D.swap(quads_);
    quads_.clear();
    // Without a surface nothing is drawn: the scene is gathered only when its counts are asked for.
    if (!window_) {
        statsStale_ = true;
        return;
    }
    PrepareFrame();
    Count2D();
    stats_.cpuMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (window_->minimized() || Application::isPaused()) return; // nothing to show; save the battery
    if (!window_->MakeCurrent() || gl_->context() != window_->contextGeneration()) {
        if (!RebuildContext()) {
            if (!warnedNoGl_)
                LogWarning("render", "lost the GL context and cannot rebuild it; drawing skipped");
            warnedNoGl_ = true;
            return;
        }
    }
    gl_->EmptyTrash();
    const DrawCounts drawn = gl_->Draw(d);
    stats_.drawCalls = drawn.drawCalls;
    stats_.shadowDrawCalls = drawn.shadowDrawCalls;
    stats_.msaaSamples = drawn.msaaSamples;
    if (keepLastFrame_) {
        gl_->ReadPixels(d.width, d.height, lastFrame_);
        lastWidth_ = d.width, lastHeight_ = d.height;
    }
    window_->Swap();
}

void RenderSystem::Count2D() {
    const FrameData& d = frame_->data;
    stats_.quads2D = int(d.quads2D.size());
    // Without GL, count the calls a GL frame would make: one a batch, one a 2D run.
    int calls = stats_.drawCalls;
    const Texture* runTex = nullptr;
    bool runClipped = false, any = false;
    Rect2D runClip;
    for (const Quad2D& q : d.quads2D) {
        if (!(q.rect.w > 0) || !(q.rect.h > 0)) continue;
        if (any && JoinsRun2D(runTex, runClipped, runClip, q)) continue;
        ++calls;
        runTex = q.texture, runClipped = q.clipped, runClip = q.clip;
        any = true;
    }
    stats_.drawCalls2D = calls - stats_.drawCalls;
    stats_.drawCalls = calls;
}

const RenderStats& RenderSystem::stats() {
    if (statsStale_) {
        PrepareFrame();
        Count2D();
    }
    return stats_;
}

bool RenderSystem::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const {
    if (lastFrame_.empty()) return false;
    rgba = lastFrame_;
    width = lastWidth_, height = lastHeight_;
    return true;
}

// ---- the 2D entry points for the current engine --------------------------------------------------

void DrawQuads2D(std::span<const Quad2D> quads) {
    if (Engine::HasCurrent()) Engine::Current().GetSystem<RenderSystem>().DrawQuads2D(quads);
}

int AddOverlay2D(std::function<void()> draw, int order) {
    if (!Engine::HasCurrent()) return 0;
    return Engine::Current().GetSystem<RenderSystem>().AddOverlay(std::move(draw), order);
}

void RemoveOverlay2D(int id) {
    if (Engine::HasCurrent())
        if (auto* r = Engine::Current().FindSystem<RenderSystem>()) r->RemoveOverlay(id);
}

Vec2 ScreenPixelSize() {
    if (Engine::HasCurrent())
        if (auto* r = Engine::Current().FindSystem<RenderSystem>()) return r->screenSize();
    return {1280, 720};
}

float ScreenPixelScale() {
    if (Engine::HasCurrent())
        if (auto* r = Engine::Current().FindSystem<RenderSystem>()) return r->pixelScale();
    return 1;
}

void RenderSystem::SetQuality(const RenderQuality& quality) {
    qualityChosen_ = true;
    quality_ = quality;
    quality_.renderScale = std::clamp(quality_.renderScale, 0.5f, 1.0f);
}

void RenderSystem::SetRenderScale(float scale) {
    chosenScale_ = std::clamp(scale, 0.5f, 1.0f);
    quality_.renderScale = chosenScale_;
}

} // namespace fr
