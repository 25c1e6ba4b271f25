/*
 * Draws a prepared frame with OpenGL: the sun's depth map, the 3D view (opaque, sky, transparent),
 * a resolve or upscale to the surface, and the 2D quads on top. Init must succeed in the current
 * context before Draw, as it links the programs and makes the shared buffers. Meshes and textures
 * are uploaded when a batch first needs them and again when their version changes; the context
 * number kept beside their GL names tells whether those names still hold. GL state is global, so
 * passes set what they rely on and put back what later passes expect. EmptyTrash deletes the names
 * queued for this context.
 */
#include "platform/render/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/DriverLeakGuard.h"
#include "platform/render/GpuTrash.h"

namespace fr {

namespace {

// Attribute locations shared by every program.
enum : GLuint {
    // The locations must match the `layout` numbers in the shaders below. Because they are fixed,
    // a mesh's vertex array serves both the mesh program and the depth program without being set
    // up again. The 2D vertices have no normal and use location 1 for their plain flag.
    kPosition = 0,
    kNormal = 1,
    kUV = 2,
    kColor = 3,
    kModel0 = 4,  // 4..7: model matrix columns (per instance)
    kNormal0 = 8, // 8..10: normal matrix columns (per instance)
};

// The model and normal matrices arrive as per-instance attributes, so one call draws many copies
// of a mesh. The normal matrix comes separately because a non-uniform scale would tilt normals
// sent through the model matrix. Tiling is applied before the flip of v: v = 0.25 at scale 1 and
// offset 0 samples row coordinate 0.75. The normal leaves here unnormalized, and the fragment
// shader normalizes it after interpolation.
const char* kMeshVS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
layout(location = 8) in vec3 aNormal0;
layout(location = 9) in vec3 aNormal1;
layout(location = 10) in vec3 aNormal2;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform vec4 uUvTransform; // scale xy, offset zw
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out float vDistance;
out vec3 vWorld;
void main() {
    vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
    gl_Position = uViewProj * world;
    vWorld = world.xyz;
    vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
    vec2 uv = aUV * uUvTransform.xy + uUvTransform.zw;
    vUV = vec2(uv.x, 1.0 - uv.y); // textures are stored top row first
    vColor = aColor;
    vDistance = length(world.xyz - uCameraPos);
}
)";

// Returns the share of the surface's own colour that is left: 1 is clear, 0 is all fog. Linear fog
// from 10 to 110 gives (110 - 60) / 100 = 0.5 at 60 m; exponential fog of density 0.01 gives
// exp(-1), about 0.37, at 100 m. The mode travels as a float, so it is compared at the halves
// between its values. The `max` keeps equal start and end distances from dividing by zero.
const char* kFogFS = R"(
uniform vec4 uFogColor;
uniform vec4 uFog; // mode (0 off, 1 linear, 2 exp, 3 exp2), density, start, end
float FogFactor(float d) {
    if (uFog.x < 0.5) return 1.0;
    if (uFog.x < 1.5) return clamp((uFog.w - d) / max(uFog.w - uFog.z, 1e-4), 0.0, 1.0);
    if (uFog.x < 2.5) return clamp(exp(-uFog.y * d), 0.0, 1.0);
    float e = uFog.y * d;
    return clamp(exp(-e * e), 0.0, 1.0);
}
)";

// Points outside the map count as lit, so the map's edge casts no false shadow. The push along the
// normal is one texel where the sun is overhead (nDotL 1) and two at nDotL 0.5. Between fade start
// and end the result moves to 1: with a fade from 80 to 100 m, a fully shadowed point at 90 m gets
// 0.5, so shadows thin out instead of stopping at a line.
const char* kShadowFS = R"(
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uLightViewProj;
uniform vec4 uShadow;       // on, one texel in metres, fade start, fade end (metres from the camera)
uniform vec2 uShadowTexel;  // one texel in the map's coordinates
// How much of the sun reaches a point: 0 in full shadow, 1 in the open. The point is pushed out
// along its normal by about a texel (more where the surface turns from the sun), which keeps the
// road free of acne without the small depth bias that would lift shadows off what casts them.
float SunShadow(vec3 world, vec3 n, float nDotL, float dist) {
    if (uShadow.x < 0.5 || dist >= uShadow.w) return 1.0;
    vec3 p = world + n * uShadow.y * (1.0 + 2.0 * (1.0 - nDotL));
    vec4 c = uLightViewProj * vec4(p, 1.0);
    vec3 s = c.xyz * 0.5 + 0.5;
    if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
    // 3x3 taps, each a filtered 2x2 comparison: a soft edge about two texels wide.
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += texture(uShadowMap, vec3(s.xy + vec2(float(x), float(y)) * uShadowTexel, s.z - 0.0002));
    lit /= 9.0;
    float fade = clamp((dist - uShadow.z) / max(uShadow.w - uShadow.z, 1e-3), 0.0, 1.0);
    return mix(lit, 1.0, fade);
}
)";

// Calls FogFactor and SunShadow, so Init must join it after the text that defines them. A face
// seen from behind turns its normal round, which lights both sides of double-sided materials; this
// relies on DrawMeshes setting the winding for each batch. Shadow dims the sun's part and leaves
// the ambient light, and surfaces turned from the sun skip the nine map lookups. Fog comes after
// lighting, and alpha is changed by neither.
const char* kMeshFS = R"(
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in float vDistance;
in vec3 vWorld;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uLit;
out vec4 oColor;
void main() {
    vec4 c = texture(uTexture, vUV) * uColor * vColor;
    if (uLit > 0.5) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float nDotL = max(dot(n, uToLight), 0.0);
        float sun = nDotL > 0.0 ? SunShadow(vWorld, n, nDotL, vDistance) : 0.0;
        c.rgb *= uAmbient + uLightColor * nDotL * sun;
    }
    c.rgb = mix(uFogColor.rgb, c.rgb, FogFactor(vDistance));
    oColor = c;
}
)";

// Particle corners arrive in world space already, so there is no model matrix. Unlike the mesh
// shader this one passes v on unflipped, so particle coordinates count from the top row of the
// texture.
const char* kParticleVS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
out vec2 vUV;
out vec4 vColor;
out float vDistance;
void main() {
    gl_Position = uViewProj * vec4(aPosition, 1.0);
    vUV = aUV;
    vColor = aColor;
    vDistance = length(aPosition - uCameraPos);
}
)";

// An additive particle must go to black in fog, not to the fog's colour: its result is added to a
// background that is already fogged, and fog colour would be added once more for each overlapping
// particle.
const char* kParticleFS = R"(
in vec2 vUV;
in vec4 vColor;
in float vDistance;
uniform sampler2D uTexture;
uniform float uAdditive;
out vec4 oColor;
void main() {
    vec4 c = texture(uTexture, vUV) * vColor;
    float f = FogFactor(vDistance);
    // Additive light fades out in fog; blended particles take the fog colour.
    c.rgb = uAdditive > 0.5 ? c.rgb * f : mix(uFogColor.rgb, c.rgb, f);
    oColor = c;
}
)";

// Turns pixels with y down into clip space with y up. On a 1280 x 720 surface the point (320, 180)
// becomes (-0.5, 0.5), and (0, 0) becomes the top-left corner (-1, 1).
const char* k2DVS = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in float aPlain;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
out float vPlain;
void main() {
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
    vPlain = aPlain;
}
)";

// Plain colour quads sample nothing, so they share a call with the textured quads around them.
const char* k2DFS = R"(
in vec2 vUV;
in vec4 vColor;
in float vPlain;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { oColor = (vPlain > 0.5 ? vec4(1.0) : texture(uTexture, vUV)) * vColor; }
)";

// The sun's view of the shadow casters: depth only.
const char* kDepthVS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0)); }
)";

// Nothing to compute: the rasterizer writes depth by itself, and the shadow framebuffer has no
// colour buffer.
const char* kDepthFS = R"(
void main() {}
)";

// One triangle over the whole screen, for the sky and the upscale.
const char* kScreenVS = R"(
out vec2 vNdc;
void main() {
    vNdc = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(vNdc, 1.0, 1.0); // on the far plane: only where nothing else was drawn
}
)";

// Finds each pixel's view direction by taking its far-plane point back to world space and
// subtracting the camera position. Directions at or below the horizon have `up` 0 and give exactly
// uHorizon, so fogged ground meets the sky without a seam when that is the fog colour. The disc is
// compared by cosine: full within about 1.4 degrees of the light and gone by about 1.7. A star is
// drawn only in grid cells whose hash exceeds 0.9965, and it fades near the horizon and behind the
// disc.
const char* kSkyFS = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uToLight;
uniform vec3 uSunColor;
uniform float uNight;
out vec4 oColor;
float Hash(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.x + p.y) * p.z);
}
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    float up = clamp(dir.y, 0.0, 1.0);
    // Exactly the fog's colour at and below the horizon, deepening overhead.
    vec3 c = mix(uHorizon, uZenith, pow(up, 0.55));
    float above = smoothstep(0.0, 0.08, dir.y);
    float toSun = max(dot(dir, uToLight), 0.0);
    vec3 glow = uSunColor * (0.3 * pow(toSun, 180.0) + 0.1 * pow(toSun, 12.0)) * (1.0 - 0.6 * uNight);
    c += glow * above;
    float disc = smoothstep(0.99955, 0.9997, toSun) * smoothstep(-0.01, 0.01, dir.y);
    vec3 discColor = mix(uSunColor * 1.6 + 0.25, vec3(0.85, 0.88, 0.95), uNight);
    c = mix(c, discColor, disc);
    if (uNight > 0.5) {
        // Stars: a few cells of a fine grid over the sky hold a small round dot.
        vec3 g = dir * 380.0;
        vec3 cell = floor(g);
        float h = Hash(cell);
        if (h > 0.9965) {
            vec3 spot = cell + 0.5 + (vec3(Hash(cell + 7.1), Hash(cell + 3.7), Hash(cell + 1.3)) - 0.5) * 0.5;
            float d = length(g - spot);
            float star = smoothstep(0.45, 0.1, d) * (0.45 + 0.55 * fract(h * 913.0));
            c += vec3(star) * smoothstep(0.02, 0.2, dir.y) * (1.0 - disc);
        }
    }
    oColor = vec4(c, 1.0);
}
)";

// Scales the 3D view up to the surface: bilinear, sharpened by how much it was scaled, and held
// inside its neighbours' range so edges get no halos.
const char* kUpscaleFS = R"(
in vec2 vNdc;
uniform sampler2D uTexture;
uniform vec2 uSourceTexel;
uniform float uSharpen;
out vec4 oColor;
void main() {
    vec2 uv = vNdc * 0.5 + 0.5;
    vec3 c = texture(uTexture, uv).rgb;
    vec3 l = texture(uTexture, uv - vec2(uSourceTexel.x, 0.0)).rgb;
    vec3 r = texture(uTexture, uv + vec2(uSourceTexel.x, 0.0)).rgb;
    vec3 d = texture(uTexture, uv - vec2(0.0, uSourceTexel.y)).rgb;
    vec3 u = texture(uTexture, uv + vec2(0.0, uSourceTexel.y)).rgb;
    vec3 lo = min(c, min(min(l, r), min(d, u))), hi = max(c, max(max(l, r), max(d, u)));
    vec3 s = c + uSharpen * (c - 0.25 * (l + r + d + u));
    oColor = vec4(clamp(s, lo, hi), 1.0);
}
)";

// The layout is read by the quad vertex array set up in Init; a field added or changed here needs
// its attribute there and its place in Draw2D's braces changed too.
struct Vertex2D {
    float x, y, u, v;
    uint32_t rgba;
    float plain; ///< 1: a plain colour quad, no texture read
};

// One interleaved vertex of 36 bytes: eight floats and a packed colour. Upload fills it and
// describes it to GL through offsetof.
struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    uint32_t rgba;
};

/// Attribute `index` read from the bound array buffer: `size` values of `type` at `offset` bytes
/// into each element of `stride` bytes.
void Attribute(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, size_t offset) {
    // Both calls write into the bound vertex array, and the pointer call also records the array
    // buffer bound at that moment. Bind both first; binding another buffer afterwards does not
    // move the attribute.
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
}

/// How the bound 2D texture is read: with `filter` both ways, and clamped at its edges or repeated.
void Sampling(GLint filter, bool clamp) {
    // GL's default minifying filter wants mipmaps, and a texture that has none counts as
    // incomplete and does not sample properly, so textures of a single level must have this set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Without `clamp` the wrap mode stays as it is, which for a new texture is repeat. That makes
    // no difference to the one-texel textures made in Init.
    if (!clamp) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

/// The bound depth texture answers a lookup with whether the depth given is at or before its own.
void CompareDepth() {
    // A sampler2DShadow lookup is undefined unless the texture is in compare mode. With LEQUAL it
    // gives 1 where the point is no farther from the sun than the nearest caster, that is, lit.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

// Rounds to the nearest byte after clamping: 0.5 becomes 127.5 + 0.5, so 128. Red goes into the
// lowest byte, which on a little-endian machine puts r, g, b, a in memory in the order the
// four-byte colour attributes read them.
uint32_t PackColor(const Color& c) {
    auto b = [](float v) { return uint32_t(Clamp01(v) * 255.0f + 0.5f); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// A linked program and the places of its uniforms. One struct serves the mesh, particle, 2D,
// depth, sky and upscale programs; a uniform that a program lacks stays -1, and GL ignores writes
// to location -1.
struct Program {
    GLuint id = 0;
    GLint viewProj = -1, cameraPos = -1, uvTransform = -1, texture = -1, color = -1, toLight = -1,
          lightColor = -1, ambient = -1, lit = -1, fogColor = -1, fog = -1, additive = -1, screen = -1;
    GLint shadowMap = -1, lightViewProj = -1, shadow = -1, shadowTexel = -1;
    GLint invViewProj = -1, horizon = -1, zenith = -1, sunColor = -1, night = -1;
    GLint sourceTexel = -1, sharpen = -1;
};

/// The unit the shadow map is bound to while the view is drawn.
constexpr GLint kShadowUnit = 1;

// Returns 0 on failure, with the log written and the shader deleted, so the caller has nothing to
// free for it. The log is cut to the buffer's size.
GLuint Compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        LogError("render", std::string("shader: ") + buf);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool Link(Program& prog, const std::string& header, const char* vs, const std::string& fs) {
    GLuint v = Compile(GL_VERTEX_SHADER, header + vs);
    // The version line must come first in a shader, so the precision line follows the header. GLSL
    // ES gives fragment shaders no default float precision and would refuse the code without it.
    // Both shaders are compiled before either is checked, so one run reports the errors of both.
    GLuint f = Compile(GL_FRAGMENT_SHADER, header + "precision highp float;\n" + fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked here and goes away with the program, so this can be done
    // at once and leaves nothing to free on the failure path.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        LogError("render", std::string("program: ") + buf);
        glDeleteProgram(p);
        return false;
    }
    prog.id = p;
    auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
    prog.viewProj = u("uViewProj"), prog.cameraPos = u("uCameraPos"), prog.uvTransform = u("uUvTransform");
    prog.texture = u("uTexture"), prog.color = u("uColor"), prog.toLight = u("uToLight");
    prog.lightColor = u("uLightColor"), prog.ambient = u("uAmbient"), prog.lit = u("uLit");
    prog.fogColor = u("uFogColor"), prog.fog = u("uFog"), prog.additive = u("uAdditive"),
    prog.screen = u("uScreen");
    prog.shadowMap = u("uShadowMap"), prog.lightViewProj = u("uLightViewProj"), prog.shadow = u("uShadow");
    prog.shadowTexel = u("uShadowTexel"), prog.invViewProj = u("uInvViewProj"), prog.horizon = u("uHorizon");
    prog.zenith = u("uZenith"), prog.sunColor = u("uSunColor"), prog.night = u("uNight");
    prog.sourceTexel = u("uSourceTexel"), prog.sharpen = u("uSharpen");
    // Uniforms are written to the program in use. The texture units do not change afterwards and a
    // program keeps its values, so they are set once here: unit 0 for the main texture,
    // kShadowUnit for the shadow map. Two sampler types left on the same unit would make drawing
    // fail.
    glUseProgram(p);
    glUniform1i(prog.texture, 0);
    if (prog.shadowMap >= 0) glUniform1i(prog.shadowMap, kShadowUnit);
    return true;
}

} // namespace

/// An offscreen framebuffer: a colour texture (or multisampled buffer) and a depth buffer.
struct Target {
    // An fbo of 0 means the target has not been made. `samples` is 0 for a single-sampled target,
    // and colorIsTexture says which delete call `color` needs.
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    bool colorIsTexture = false;
};

// The names and buffers that belong to one GL context. Init replaces the whole object, so a member
// added here starts over with each new context as long as it has a default value.
struct GlRenderer::Impl {
    Program mesh, particle, flat, depth, sky, upscale;
    GLuint screenVao = 0; ///< no attributes: the screen triangle comes from gl_VertexID
    Target scene;         ///< the scaled view, read by the upscale
    Target msaa;          ///< the multisampled view, resolved into `scene` or the surface
    // `noShadow` is a one-texel depth texture that stands in for the map while shadows are off.
    GLuint shadowFbo = 0, shadowMap = 0, noShadow = 0;
    int shadowSize = 0;
    GLuint shadowInstanceBuffer = 0;
    std::string rendererName;
    int maxSamples = 0;
    GLuint instanceBuffer = 0;
    GLuint particleVao = 0, particleBuffer = 0;
    GLuint quadVao = 0, quadBuffer = 0;
    GLuint quadIndices = 0; ///< 0,1,2, 0,2,3 per quad, shared by particles and 2D
    int quadIndexCapacity = 0;
    GLuint white = 0;
    // The scratch vectors are members so that their memory is reused from one upload or frame to
    // the next. Their contents mean nothing between calls.
    std::vector<MeshVertex> scratch;
    std::vector<Vertex2D> scratch2D;
    std::vector<uint32_t> scratchIndices;
    std::vector<uint8_t> scratchPixels;
    int drawCalls = 0;

    void EnsureQuadIndices(int quads);
    GLuint BindTexture(const Texture* t, uint32_t context);
    bool Upload(const Mesh& m, uint32_t context);
    void DrawMeshes(const FrameData& f, const std::vector<DrawBatch>& list, bool transparent,
                    uint32_t context);
    void DrawParticles(const FrameData& f, const DrawBatch& b, uint32_t context);
    void Draw2D(const FrameData& f, uint32_t context);
    void SetFog(const Program& p, const FrameData& f);
    void BindInstances(int first, bool normals);
    bool EnsureTarget(Target& t, int w, int h, int samples, bool texture);
    bool EnsureShadowMap(int size);
    void DrawShadows(const FrameData& f, uint32_t context);
    void DrawSky(const FrameData& f);
    void Upscale(const FrameData& f);
    void SetShadowUniforms(const Program& p, const FrameData& f);
    int shadowDrawCalls = 0;
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

GlRenderer::~GlRenderer() {
    // GL names die with their context; the renderer never outlives the window that made them.
}

bool GlRenderer::Init(uint32_t contextGeneration, bool desktopGL) {
    DriverLeakGuard guard;
    *impl_ = Impl{};
    // Stays 0 until set-up has succeeded. The names in the old Impl are forgotten and not deleted,
    // since in a new context the same numbers may belong to other objects.
    context_ = 0;
    Impl& m = *impl_;
    const std::string header = desktopGL ? "#version 330 core\n" : "#version 300 es\n";
    // The order of the joined strings matters: FogFactor and SunShadow must be defined before the
    // main function that calls them. The first program that fails stops the chain and Init returns
    // false.
    if (!Link(m.mesh, header, kMeshVS, std::string(kFogFS) + kShadowFS + kMeshFS) ||
        !Link(m.particle, header, kParticleVS, std::string(kFogFS) + kParticleFS) ||
        !Link(m.flat, header, k2DVS, k2DFS) || !Link(m.depth, header, kDepthVS, kDepthFS) ||
        !Link(m.sky, header, kScreenVS, kSkyFS) || !Link(m.upscale, header, kScreenVS, kUpscaleFS))
        return false;
    const GLubyte* name = glGetString(GL_RENDERER);
    m.rendererName = name ? reinterpret_cast<const char*>(name) : "unknown";
    glGetIntegerv(GL_MAX_SAMPLES, &m.maxSamples);
    glGenVertexArrays(1, &m.screenVao);
    glGenBuffers(1, &m.shadowInstanceBuffer);
    // Without shadows the mesh shader still has a depth texture to compare against (never read).
    glGenTextures(1, &m.noShadow);
    glBindTexture(GL_TEXTURE_2D, m.noShadow);
    // All bits set is the greatest depth, 1.0, so a comparison against this texel would come out
    // as lit.
    const uint32_t one = 0xffffffffu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &one);
    Sampling(GL_NEAREST, false);
    CompareDepth();

    glGenBuffers(1, &m.instanceBuffer);
    glGenBuffers(1, &m.quadIndices);

    glGenVertexArrays(1, &m.particleVao);
    glGenBuffers(1, &m.particleBuffer);
    glBindVertexArray(m.particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.particleBuffer);
    Attribute(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), offsetof(ParticleVertex, x));
    Attribute(kUV, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), offsetof(ParticleVertex, u));
    Attribute(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ParticleVertex), offsetof(ParticleVertex, rgba));
    // The index buffer binding is part of the vertex array's state, so it has to be made while the
    // array is bound. The buffer is still empty; EnsureQuadIndices later gives storage to the same
    // name, and both quad arrays see it without being touched again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.quadIndices);

    glGenVertexArrays(1, &m.quadVao);
    glGenBuffers(1, &m.quadBuffer);
    glBindVertexArray(m.quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.quadBuffer);
    Attribute(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), offsetof(Vertex2D, x));
    Attribute(kUV, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), offsetof(Vertex2D, u));
    Attribute(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), offsetof(Vertex2D, rgba));
    // The plain flag goes in at the normal's location, where k2DVS reads it as aPlain.
    Attribute(kNormal, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), offsetof(Vertex2D, plain));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.quadIndices);
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m.white);
    glBindTexture(GL_TEXTURE_2D, m.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    Sampling(GL_NEAREST, false);

    // GL keeps an error until it is asked for, so this one check covers the set-up calls above. An
    // error already pending when Init was called would show up here as well.
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        LogError("render", "GL set-up failed with error " + std::to_string(err));
        return false;
    }
    context_ = contextGeneration;
    return true;
}

void GlRenderer::EmptyTrash() {
    // Deletes a queued name only if it was made in the present context. Other names are dropped
    // without a GL call, because the same number may now name a live object. The list is emptied
    // either way, so no name is deleted twice. The context must be current on the calling thread.
    auto drain = [this](std::vector<GpuTrash::Item>& items, auto del) {
        for (const auto& it : items)
            if (it.context == context_ && context_ != 0) del(it.name);
        items.clear();
    };
    drain(GpuTrash::Textures(), [](GLuint n) { glDeleteTextures(1, &n); });
    drain(GpuTrash::Buffers(), [](GLuint n) { glDeleteBuffers(1, &n); });
    drain(GpuTrash::VertexArrays(), [](GLuint n) { glDeleteVertexArrays(1, &n); });
}

void GlRenderer::Impl::EnsureQuadIndices(int quads) {
    if (quads <= quadIndexCapacity) return;
    // Grows to at least double, so a slowly rising count does not rebuild the buffer each frame:
    // with room for 1024 quads, a request for 1500 makes 2048.
    int cap = std::max(quads, std::max(quadIndexCapacity * 2, 1024));
    scratchIndices.resize(size_t(cap) * 6);
    for (int i = 0; i < cap; ++i) {
        // Each quad has four vertices of its own, so quad 2 gets the indices 8, 9, 10 and 8, 10,
        // 11.
        uint32_t b = uint32_t(i) * 4;
        uint32_t* p = &scratchIndices[size_t(i) * 6];
        p[0] = b, p[1] = b + 1, p[2] = b + 2, p[3] = b, p[4] = b + 2, p[5] = b + 3;
    }
    // Binding an index buffer changes the bound vertex array. With none bound, the index binding
    // of whatever mesh was drawn last stays as it was.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scratchIndices.size() * sizeof(uint32_t)),
                 scratchIndices.data(), GL_STATIC_DRAW);
    quadIndexCapacity = cap;
}

GLuint GlRenderer::Impl::BindTexture(const Texture* t, uint32_t context) {
    // Unit 0 is chosen explicitly, since unit 1 holds the shadow map and must not lose it. A null
    // texture binds the white texel, which leaves the material or vertex colour unchanged when
    // multiplied.
    glActiveTexture(GL_TEXTURE0);
    if (!t) {
        glBindTexture(GL_TEXTURE_2D, white);
        return white;
    }
    Texture::Gpu& g = t->gpu();
    const bool alpha = t->format() == TextureFormat::Alpha8;
    const GLenum fmt = alpha ? GL_RED : GL_RGBA;
    const bool mips = t->mipmaps && !alpha;
    // Rows are tightly packed. GL's default alignment of 4 would skew a one-byte texture whose
    // width is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (g.context != context || !g.name) {
        // First use, or the context the texture was made in is gone: upload it all.
        glGenTextures(1, &g.name);
        glBindTexture(GL_TEXTURE_2D, g.name);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, t->width(), t->height(), 0, fmt,
                     GL_UNSIGNED_BYTE, t->pixels().data());
        if (alpha) {
            // The single channel is read as white with the stored value as alpha, so the shaders'
            // `texel * colour` tints the coverage with no special case for Alpha8.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        }
        if (mips) glGenerateMipmap(GL_TEXTURE_2D);
        g.context = context;
        g.version = t->version();
        g.dirtyX1 = g.dirtyX0 - 1; // clean
    } else {
        glBindTexture(GL_TEXTURE_2D, g.name);
        if (g.version != t->version()) {
            // Only the changed rectangle is sent; its far edges are exclusive. For a texture 256
            // wide with columns 10 to 20 and rows 5 to 8 dirty, the source starts at texel 5 * 256
            // + 10 = 1290 and the copy is 10 x 3. ROW_LENGTH makes GL step a full texture row
            // between those short rows, and it must return to 0 or later uploads would use it.
            if (g.dirtyX1 > g.dirtyX0 && g.dirtyY1 > g.dirtyY0) {
                const int bpp = t->bytesPerTexel();
                glPixelStorei(GL_UNPACK_ROW_LENGTH, t->width());
                const uint8_t* src = t->pixels().data() + (size_t(g.dirtyY0) * t->width() + g.dirtyX0) * bpp;
                glTexSubImage2D(GL_TEXTURE_2D, 0, g.dirtyX0, g.dirtyY0, g.dirtyX1 - g.dirtyX0,
                                g.dirtyY1 - g.dirtyY0, fmt, GL_UNSIGNED_BYTE, src);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                if (mips) glGenerateMipmap(GL_TEXTURE_2D);
            }
            g.version = t->version();
            // Ends before it starts, so the rectangle counts as empty until the texture is changed
            // again.
            g.dirtyX1 = g.dirtyX0 - 1;
        }
    }
    // Sampler state follows the texture's settings, which may change at any time.
    const bool point = t->filterMode == FilterMode::Point;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    // Asking for mipmap filtering on a texture without mipmaps would make it incomplete, so Alpha8
    // textures and those with mipmaps turned off take the plain filters.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mips ? (point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR)
                         : (point ? GL_NEAREST : GL_LINEAR));
    const GLint wrap = t->wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return g.name;
}

bool GlRenderer::Impl::Upload(const Mesh& m, uint32_t context) {
    Mesh::Gpu& g = m.gpu();
    // A mesh already uploaded in this context and not changed since gives its last verdict at
    // once. This is the usual path, so an edit reaches the screen only if it raises the mesh's
    // version.
    if (g.context == context && g.vertexArray && g.version == m.version()) return g.valid;
    if (g.context != context) g = Mesh::Gpu{}; // names of a lost context are gone with it
    g.version = m.version();
    const int n = m.vertexCount();
    const int bad = m.FirstBadIndex();
    // Drawable means at least one vertex, no index out of range and at least one whole triangle.
    // An index past the end would have the GPU read outside the vertex buffer.
    g.valid = n > 0 && bad < 0 && m.triangles().size() >= 3;
    if (bad >= 0)
        LogError("render", "mesh \"" + m.name + "\" not drawn: triangle index " + std::to_string(bad) +
                               " names vertex " + std::to_string(m.triangles()[size_t(bad)]) + " of " +
                               std::to_string(n));
    if (!g.valid) return false;

    const auto& pos = m.vertices();
    const auto& nrm = m.normals();
    const auto& uv = m.uv();
    const auto& col = m.colors();
    // An attribute array counts only when it has exactly one entry per vertex. Otherwise the whole
    // array is passed over: normals are computed, texture coordinates become 0 and colours white.
    const bool hasN = int(nrm.size()) == n, hasUV = int(uv.size()) == n, hasC = int(col.size()) == n;
    std::vector<Vec3> computed;
    if (!hasN) {
        // No normals given: light it with smooth ones rather than black.
        computed.assign(size_t(n), Vec3{});
        const auto& t = m.triangles();
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            // The cross product is left at its full length, twice the triangle's area, so large
            // triangles weigh more in the normals of the vertices they share.
            Vec3 f =
                Cross(pos[size_t(t[i + 1])] - pos[size_t(t[i])], pos[size_t(t[i + 2])] - pos[size_t(t[i])]);
            for (int k = 0; k < 3; ++k) computed[size_t(t[i + k])] += f;
        }
        // A vertex in no triangle, or only in triangles without area, has a zero sum and no
        // direction; it takes straight up so the shader does not normalize a zero vector.
        for (Vec3& v : computed) v = v.normalized() == Vec3{} ? Vec3::up() : v.normalized();
    }
    scratch.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        MeshVertex& v = scratch[size_t(i)];
        Vec3 p = pos[size_t(i)], nn = hasN ? nrm[size_t(i)] : computed[size_t(i)];
        v.px = p.x, v.py = p.y, v.pz = p.z;
        v.nx = nn.x, v.ny = nn.y, v.nz = nn.z;
        v.u = hasUV ? uv[size_t(i)].x : 0, v.v = hasUV ? uv[size_t(i)].y : 0;
        v.rgba = hasC ? PackColor(col[size_t(i)]) : 0xffffffffu;
    }
    const GLenum usage = m.dynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const size_t vbytes = scratch.size() * sizeof(MeshVertex);
    const size_t ibytes = m.triangles().size() * sizeof(uint32_t);
    if (!g.vertexArray) {
        glGenVertexArrays(1, &g.vertexArray);
        glGenBuffers(1, &g.vertexBuffer);
        glGenBuffers(1, &g.indexBuffer);
        glBindVertexArray(g.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
        Attribute(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, px));
        Attribute(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, nx));
        Attribute(kUV, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offsetof(MeshVertex, u));
        // Switched on per material, for those drawn in their vertex colours.
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, rgba)));
        // Recorded in the vertex array, so binding that array for a draw also brings this mesh's
        // indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
        g.context = context;
    } else {
        // Binding the vertex array first also selects this mesh's own index buffer, which the
        // index writes below depend on.
        glBindVertexArray(g.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
    }
    // Same sizes (a mesh edited in place): rewrite the storage instead of reallocating it.
    if (vbytes == g.vertexBytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), scratch.data());
    else
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbytes), scratch.data(), usage);
    g.vertexBytes = vbytes;
    // The triangle list holds ints but is uploaded byte for byte and drawn as GL_UNSIGNED_INT.
    static_assert(sizeof(int) == sizeof(uint32_t));
    if (ibytes == g.indexBytes)
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), m.triangles().data());
    else
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ibytes), m.triangles().data(), usage);
    g.indexBytes = ibytes;
    // Drops an unfinished last triangle: 7 indices draw as 6.
    g.indexCount = int(m.triangles().size() / 3 * 3);
    return true;
}

// The program `p` must be in use, as glUniform writes to the current one. The mode numbers must
// agree with the thresholds in kFogFS: 0 is off, then linear, exponential and squared exponential.
void GlRenderer::Impl::SetFog(const Program& p, const FrameData& f) {
    const SceneLighting& l = f.lighting;
    glUniform4f(p.fogColor, l.fogColor.r, l.fogColor.g, l.fogColor.b, l.fogColor.a);
    float mode = !l.fog ? 0.0f
                        : (l.fogMode == FogMode::Linear        ? 1.0f
                           : l.fogMode == FogMode::Exponential ? 2.0f
                                                               : 3.0f);
    glUniform4f(p.fog, mode, l.fogDensity, l.fogStartDistance, l.fogEndDistance);
}

void GlRenderer::Impl::BindInstances(int first, bool normals) {
    // The view reads model and normal matrices from one stream, the shadow pass model matrices
    // from its own; the normal attributes are switched off there so no stale pointer is read.
    glBindBuffer(GL_ARRAY_BUFFER, normals ? instanceBuffer : shadowInstanceBuffer);
    const int floats = normals ? kInstanceFloats : kShadowInstanceFloats;
    const GLsizei stride = GLsizei(floats * sizeof(float));
    // The GL versions asked for here (3.3 and ES 3.0) have no draw call with a first instance.
    // Batches share one buffer, so each batch instead moves the attribute pointers to its own
    // first instance. The mesh's vertex array must be bound before this call, and the call
    // repeated for each batch.
    const size_t base = size_t(first) * size_t(floats) * sizeof(float);
    for (GLuint i = 0; i < 4; ++i) {
        Attribute(kModel0 + i, 4, GL_FLOAT, GL_FALSE, stride, base + i * 4 * sizeof(float));
        // A divisor of 1 moves the attribute on once per instance instead of once per vertex, so
        // the vertices of one copy share a matrix.
        glVertexAttribDivisor(kModel0 + i, 1);
    }
    for (GLuint i = 0; i < 3; ++i) {
        if (!normals) {
            glDisableVertexAttribArray(kNormal0 + i);
            continue;
        }
        // The normal columns follow the 16 floats of the model matrix: column 2 starts at float 16
        // + 2 * 3 = 22, that is 88 bytes into the instance.
        Attribute(kNormal0 + i, 3, GL_FLOAT, GL_FALSE, stride, base + (16 + i * 3) * sizeof(float));
        glVertexAttribDivisor(kNormal0 + i, 1);
    }
}

void GlRenderer::Impl::SetShadowUniforms(const Program& p, const FrameData& f) {
    // The map is used only when it exists in the size this frame asks for. If EnsureShadowMap
    // could not make it, shadowMap is 0 and the mesh shader gets the one-texel texture with
    // shadows switched off.
    const bool on = f.shadows && shadowMap && shadowSize == f.shadowMapSize;
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, on ? shadowMap : noShadow);
    // Back to unit 0, where BindTexture and the other passes work.
    glActiveTexture(GL_TEXTURE0);
    glUniform4f(p.shadow, on ? 1.0f : 0.0f, f.shadowTexelMetres, f.shadowFadeStart, f.shadowFadeEnd);
    glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, f.lightViewProj.m);
    // The step between neighbouring taps in map coordinates, 1/2048 for a 2048 map.
    const float texel = on ? 1.0f / float(shadowSize) : 1.0f;
    glUniform2f(p.shadowTexel, texel, texel);
}

// Draws the batches in the order given, which for transparent ones decides how they blend. A batch
// without a mesh is a run of particles. The frame's uniforms are set once and the material's only
// when it changes, so both are tracked and forgotten whenever something else has touched the GL
// state.
void GlRenderer::Impl::DrawMeshes(const FrameData& f, const std::vector<DrawBatch>& list, bool transparent,
                                  uint32_t context) {
    const Program& p = mesh;
    bool programSet = false;
    const Material* boundMat = nullptr;
    for (const DrawBatch& b : list) {
        if (!b.mesh) {
            DrawParticles(f, b, context);
            // DrawParticles changes the program, texture, blending and culling, so the next mesh
            // batch must set its state and material again, even if the material is the same one.
            programSet = false;
            boundMat = nullptr;
            continue;
        }
        if (!Upload(*b.mesh, context)) continue;
        if (!programSet) {
            glUseProgram(p.id);
            glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
            glUniform3f(p.cameraPos, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
            glUniform3f(p.toLight, f.toLight.x, f.toLight.y, f.toLight.z);
            glUniform3f(p.lightColor, f.lightColor.r, f.lightColor.g, f.lightColor.b);
            const Color& a = f.lighting.ambientLight;
            glUniform3f(p.ambient, a.r, a.g, a.b);
            SetFog(p, f);
            SetShadowUniforms(p, f);
            // Transparent surfaces still test depth, so solid things hide them, but they do not
            // write it: a near pane would otherwise cut out what is drawn behind it later.
            if (transparent) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
            programSet = true;
        }
        const Material& m = *b.material;
        if (&m != boundMat) {
            BindTexture(m.mainTexture.get(), context);
            glUniform4f(p.color, m.color.r, m.color.g, m.color.b, m.color.a);
            glUniform4f(p.uvTransform, m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                        m.mainTextureOffset.y);
            glUniform1f(p.lit, m.unlit ? 0.0f : 1.0f);
            if (m.doubleSided)
                glDisable(GL_CULL_FACE);
            else
                glEnable(GL_CULL_FACE);
            boundMat = &m;
        }
        // A mirrored transform reverses the winding on screen. Without the switch, culling would
        // remove the outer faces and the shader would turn the normals the wrong way.
        glFrontFace(b.mirrored ? GL_CCW : GL_CW);
        const Mesh::Gpu& g = b.mesh->gpu();
        glBindVertexArray(g.vertexArray);
        // Whether an array is enabled is stored in the mesh's vertex array, and materials with and
        // without vertex colours may share a mesh, so it is set for each batch. With the array
        // off, the shader reads the constant white set here.
        if (m.vertexColor) {
            glEnableVertexAttribArray(kColor);
        } else {
            glDisableVertexAttribArray(kColor);
            glVertexAttrib4f(kColor, 1, 1, 1, 1);
        }
        BindInstances(b.first, true);
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, b.count);
        ++drawCalls;
    }
    glBindVertexArray(0);
}

// Draws `b.count` quads from the particle buffer that Draw has already filled, using the shared
// quad indices.
void GlRenderer::Impl::DrawParticles(const FrameData& f, const DrawBatch& b, uint32_t context) {
    if (b.count <= 0) return;
    const Program& p = particle;
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
    glUniform3f(p.cameraPos, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
    glUniform1f(p.additive, b.additive ? 1.0f : 0.0f);
    SetFog(p, f);
    BindTexture(b.particleTexture, context);
    glEnable(GL_BLEND);
    // Additive particles add to the colour and leave the target's alpha as it was; the others
    // blend by their alpha.
    if (b.additive)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(particleVao);
    // `b.first` counts vertices and must be a multiple of 4. A batch starting at vertex 40 begins
    // at quad 10, so at index 60, which is byte 240.
    glDrawElements(GL_TRIANGLES, b.count * 6, GL_UNSIGNED_INT,
                   (void*)(size_t(b.first / 4) * 6 * sizeof(uint32_t)));
    ++drawCalls;
}

void GlRenderer::Impl::Draw2D(const FrameData& f, uint32_t context) {
    const auto& quads = f.quads2D;
    if (quads.empty()) return;
    scratch2D.clear();
    scratch2D.reserve(quads.size() * 4);
    // Build vertices for the quads that survive, then draw runs that share texture and clip.
    struct Run {
        const Texture* tex;
        bool clipped;
        Rect2D clip;
        int first, count;
    };
    std::vector<Run> runs;
    for (const Quad2D& q : quads) {
        // Written as `!(w > 0)` so that a NaN size is skipped along with zero and negative ones.
        if (!(q.rect.w > 0) || !(q.rect.h > 0)) continue;
        const uint32_t c = PackColor(q.color);
        const float x0 = q.rect.x, y0 = q.rect.y, x1 = q.rect.x + q.rect.w, y1 = q.rect.y + q.rect.h;
        const float u0 = q.uv.x, v0 = q.uv.y, u1 = q.uv.x + q.uv.w, v1 = q.uv.y + q.uv.h;
        int first = int(scratch2D.size() / 4);
        const float plain = q.texture ? 0.0f : 1.0f;
        // Corners go top-left, bottom-left, bottom-right, top-right, the order the shared 0,1,2
        // and 0,2,3 indices expect.
        scratch2D.push_back({x0, y0, u0, v0, c, plain});
        scratch2D.push_back({x0, y1, u0, v1, c, plain});
        scratch2D.push_back({x1, y1, u1, v1, c, plain});
        scratch2D.push_back({x1, y0, u1, v0, c, plain});
        // Only the last run can take the quad. Joining an earlier one would save a call but draw
        // the quad beneath others submitted before it.
        if (!runs.empty() && JoinsRun2D(runs.back().tex, runs.back().clipped, runs.back().clip, q))
            ++runs.back().count;
        else
            runs.push_back({q.texture, q.clipped, q.clip, first, 1});
    }
    if (runs.empty()) return;
    EnsureQuadIndices(int(scratch2D.size() / 4));
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch2D.size() * sizeof(Vertex2D)), scratch2D.data(),
                 GL_STREAM_DRAW);
    glUseProgram(flat.id);
    glUniform2f(flat.screen, float(f.width), float(f.height));
    // The interface covers the 3D view whatever its depth, and a quad may face either way.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const Run& r : runs) {
        if (r.clipped) {
            // Scissor boxes count from the bottom-left corner.
            int x0 = int(std::floor(r.clip.x)), x1 = int(std::ceil(r.clip.x + r.clip.w));
            // The box is rounded outwards, so a pixel partly inside the clip is still drawn. An
            // empty box skips the run.
            int y0 = int(std::floor(r.clip.y)), y1 = int(std::ceil(r.clip.y + r.clip.h));
            if (x1 <= x0 || y1 <= y0) continue;
            glEnable(GL_SCISSOR_TEST);
            // On a 720-high surface a clip from y = 100 to 150 starts at 720 - 150 = 570 from the
            // bottom and is 50 high.
            glScissor(x0, f.height - y1, x1 - x0, y1 - y0);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        BindTexture(r.tex, context);
        glBindVertexArray(quadVao);
        glDrawElements(GL_TRIANGLES, r.count * 6, GL_UNSIGNED_INT,
                       (void*)(size_t(r.first) * 6 * sizeof(uint32_t)));
        ++drawCalls;
    }
    // Clears and blits obey the scissor too, so a box left on would cut into the next frame.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

// Keeps the target while size, sample count and kind are unchanged, and otherwise deletes it and
// makes a new one. It leaves framebuffer 0 bound after making one, so callers bind what they draw
// to afterwards.
bool GlRenderer::Impl::EnsureTarget(Target& t, int w, int h, int samples, bool texture) {
    if (t.fbo && t.width == w && t.height == h && t.samples == samples && t.colorIsTexture == texture)
        return true;
    if (t.fbo) {
        glDeleteFramebuffers(1, &t.fbo);
        if (t.colorIsTexture)
            glDeleteTextures(1, &t.color);
        else
            glDeleteRenderbuffers(1, &t.color);
        glDeleteRenderbuffers(1, &t.depth);
        t = Target{};
    }
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (texture) {
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The upscale reads between texels, hence linear; clamping keeps its neighbour lookups at
        // the border from fetching the opposite edge.
        Sampling(GL_LINEAR, true);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    } else {
        glGenRenderbuffers(1, &t.color);
        glBindRenderbuffer(GL_RENDERBUFFER, t.color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    }
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    // Colour and depth must have the same number of samples or the framebuffer is incomplete. With
    // 0 samples this call makes ordinary single-sampled storage.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    t.width = w, t.height = h, t.samples = samples, t.colorIsTexture = texture;
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok)
        LogWarning("render", "a " + std::to_string(w) + "x" + std::to_string(h) + " render target failed");
    return ok;
}

bool GlRenderer::Impl::EnsureShadowMap(int size) {
    if (shadowMap && shadowSize == size) return true;
    if (shadowMap) {
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowMap);
        shadowFbo = shadowMap = 0;
        shadowSize = 0;
    }
    glGenTextures(1, &shadowMap);
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    // Filtered comparisons: each lookup blends four texels' answers.
    Sampling(GL_LINEAR, true);
    CompareDepth();
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
    // The framebuffer has no colour attachment, so its draw and read buffers are set to none; some
    // desktop drivers call it incomplete otherwise.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        LogWarning("render", "the shadow map cannot be made; drawing without shadows");
        // With the names back at 0, SetShadowUniforms turns shadows off, and the next frame that
        // asks for them tries again.
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowMap);
        shadowFbo = shadowMap = 0;
        return false;
    }
    shadowSize = size;
    return true;
}

// Fills the depth map as seen from the sun. It must run before the view is drawn, after
// EnsureShadowMap has succeeded, and each caster batch needs a mesh. The caller binds the view's
// framebuffer and viewport again afterwards.
void GlRenderer::Impl::DrawShadows(const FrameData& f, uint32_t context) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    // glClear obeys the depth mask, so with writes left off the old map would stay.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, shadowInstanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(f.shadowInstances.size() * sizeof(float)),
                 f.shadowInstances.data(), GL_STREAM_DRAW);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.viewProj, 1, GL_FALSE, f.lightViewProj.m);
    // Both faces cast (open meshes such as the road's edges too); the slope-scaled offset keeps
    // lit surfaces from shadowing themselves.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    for (const DrawBatch& b : f.shadowCasters) {
        if (!Upload(*b.mesh, context)) continue;
        glBindVertexArray(b.mesh->gpu().vertexArray);
        BindInstances(b.first, false);
        glDrawElementsInstanced(GL_TRIANGLES, b.mesh->gpu().indexCount, GL_UNSIGNED_INT, nullptr, b.count);
        ++shadowDrawCalls;
    }
    glBindVertexArray(0);
    // The offset and the culling switch are global, so they are put back before the view's own
    // passes.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
}

// Drawn after the opaque meshes, at the greatest depth: with the LEQUAL test it passes only where
// the depth is still the cleared 1.0, so hidden sky pixels cost no shading. It comes before the
// transparent batches because they blend over it.
void GlRenderer::Impl::DrawSky(const FrameData& f) {
    glUseProgram(sky.id);
    glUniformMatrix4fv(sky.invViewProj, 1, GL_FALSE, f.invViewProj.m);
    glUniform3f(sky.cameraPos, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
    glUniform3f(sky.horizon, f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b);
    glUniform3f(sky.zenith, f.skyZenith.r, f.skyZenith.g, f.skyZenith.b);
    glUniform3f(sky.toLight, f.toLight.x, f.toLight.y, f.toLight.z);
    glUniform3f(sky.sunColor, f.sunColor.r, f.sunColor.g, f.sunColor.b);
    glUniform1f(sky.night, f.night ? 1.0f : 0.0f);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glBindVertexArray(screenVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // DrawSky turned depth writes and culling off for its triangle; both go back on for whatever
    // is drawn next.
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    ++drawCalls;
}

void GlRenderer::Impl::Upscale(const FrameData& f) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, f.width, f.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(upscale.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.color);
    glUniform2f(upscale.sourceTexel, 1.0f / float(scene.width), 1.0f / float(scene.height));
    // Sharpening grows with the enlargement: at 0.75 of the width it is 0.25 * 2.5 = 0.625, from
    // 0.6 downwards it is 1, and at full size it is 0, so a merely resolved view is copied
    // unchanged.
    const float scale = float(scene.width) / float(std::max(f.width, 1));
    glUniform1f(upscale.sharpen, Clamp01((1.0f - scale) * 2.5f));
    glBindVertexArray(screenVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

DrawCounts GlRenderer::Draw(const FrameData& f) {
    DriverLeakGuard guard; // shaders are compiled for the driver lazily, on first draw
    Impl& m = *impl_;
    m.drawCalls = 0;
    m.shadowDrawCalls = 0;
    DrawCounts out;
    // A target size of 0 or less means the surface's own size. Larger requests are cut to the
    // surface, so 2560 on a 1920-wide window gives 1920, and the result is at least 1.
    const int tw = std::clamp(f.targetWidth > 0 ? f.targetWidth : f.width, 1, std::max(f.width, 1));
    const int th = std::clamp(f.targetHeight > 0 ? f.targetHeight : f.height, 1, std::max(f.height, 1));
    // 8 samples on hardware that allows 4 give 4; a count of 1 or less becomes 0, meaning no
    // multisampling.
    const int samples = std::min(f.msaaSamples, m.maxSamples) > 1 ? std::min(f.msaaSamples, m.maxSamples) : 0;
    const bool multisampled = f.hasCamera && samples > 1;
    // Samples are resolved into a texture of our own (the surface's format may not match
    // theirs, which a resolve straight into it would need), then drawn to the surface.
    const bool viaTexture = f.hasCamera && (tw != f.width || th != f.height || multisampled);

    if (f.hasCamera) {
        // Filled once for the frame; the opaque and transparent batches each point into it by
        // their first instance.
        glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(f.instances.size() * sizeof(float)), f.instances.data(),
                     GL_STREAM_DRAW);
        if (!f.particleVertices.empty()) {
            // The indices must reach the highest quad in the buffer, since batches draw from
            // anywhere in it, so the whole frame's particles are counted here.
            m.EnsureQuadIndices(int(f.particleVertices.size() / 4));
            glBindBuffer(GL_ARRAY_BUFFER, m.particleBuffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(f.particleVertices.size() * sizeof(ParticleVertex)),
                         f.particleVertices.data(), GL_STREAM_DRAW);
        }
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        // LEQUAL rather than LESS lets the sky pass at exactly the cleared depth.
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CW); // left-handed space: front faces are clockwise on screen
        glCullFace(GL_BACK);
        if (f.shadows && f.shadowMapSize > 0 && m.EnsureShadowMap(f.shadowMapSize))
            m.DrawShadows(f, context_);
    }
    // The view goes into the multisampled target, else the texture, else straight to the surface.
    GLuint viewFbo = 0;
    if (viaTexture && !m.EnsureTarget(m.scene, tw, th, 0, true)) return out;
    // If the multisampled target cannot be made, the view goes straight into the texture and
    // out.msaaSamples is left unset.
    if (multisampled && m.EnsureTarget(m.msaa, tw, th, samples, false))
        viewFbo = m.msaa.fbo, out.msaaSamples = samples;
    else if (viaTexture)
        viewFbo = m.scene.fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, viewFbo);
    // Without a camera the surface is still cleared at full size and gets the 2D quads.
    glViewport(0, 0, f.hasCamera ? tw : f.width, f.hasCamera ? th : f.height);
    glDisable(GL_SCISSOR_TEST);
    // Clears obey the depth mask and the scissor box, so both are put right first.
    glDepthMask(GL_TRUE);
    glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (f.hasCamera) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        m.DrawMeshes(f, f.opaque, false, context_);
        if (f.sky) m.DrawSky(f);
        m.DrawMeshes(f, f.transparent, true, context_);
        // The transparent pass leaves depth writes off and the winding of its last batch.
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CW);
        if (viewFbo == m.msaa.fbo && viewFbo != 0) {
            // A blit from a multisampled framebuffer averages its samples, but the two rectangles
            // must be the same size; any scaling is left to Upscale, which reads the scene
            // texture.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m.msaa.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.scene.fbo);
            glBlitFramebuffer(0, 0, tw, th, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        if (viaTexture) m.Upscale(f);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, f.width, f.height);
    }
    // Comes last, on the surface itself, so the interface keeps full resolution however small the
    // 3D view was.
    m.Draw2D(f, context_);
    out.drawCalls = m.drawCalls;
    out.shadowDrawCalls = m.shadowDrawCalls;
    return out;
}

const std::string& GlRenderer::rendererName() const { return impl_->rendererName; }

int GlRenderer::maxSamples() const { return impl_->maxSamples; }

// Reads the framebuffer bound at the time, which after Draw is the surface. The result is RGBA,
// tightly packed, top row first: for a height of 720, output row 0 is GL's row 719.
void GlRenderer::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) {
    DriverLeakGuard guard;
    Impl& m = *impl_;
    m.scratchPixels.resize(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m.scratchPixels.data());
    rgba.resize(m.scratchPixels.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y) // GL rows run bottom to top
        std::memcpy(&rgba[size_t(y) * row], &m.scratchPixels[size_t(height - 1 - y) * row], row);
}

} // namespace fr
