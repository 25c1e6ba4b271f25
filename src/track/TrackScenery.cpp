/*
 * Dresses the land around a finished track in one pass. Build makes sure the track is built, then
 * shapes the terrain before it scatters trees and rocks, because the scatter samples the heights
 * just shaped. Terrain and scatter measure their distance from the centre line through Nearest,
 * while stands and lamps step along it by cross-section. Shapes are collected in SceneryMesh
 * objects and made into a few merged objects at the end of each step.
 */
#include "track/TrackScenery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Reflection.h"
#include "platform/render/Material.h"
#include "platform/terrain/Terrain.h"
#include "track/SceneryMesh.h"
#include "track/TrackBuilder.h"

namespace fr {

void SceneryStand::Fields(StructFields<SceneryStand>& f) {
    f.Field("lapFraction", &SceneryStand::lapFraction);
    f.Field("side", &SceneryStand::side);
    f.Field("length", &SceneryStand::length);
    f.Field("tiers", &SceneryStand::tiers);
}

FR_COMPONENT(TrackScenery, t) {
    t.Field("track", &TrackScenery::track);
    t.Field("terrain", &TrackScenery::terrain);
    t.Field("groundBelowRoad", &TrackScenery::groundBelowRoad);
    t.Field("flatWidth", &TrackScenery::flatWidth);
    t.Field("blendWidth", &TrackScenery::blendWidth);
    t.Field("hillHeight", &TrackScenery::hillHeight);
    t.Field("hillDistance", &TrackScenery::hillDistance);
    t.Field("seed", &TrackScenery::seed);
    t.Field("trees", &TrackScenery::trees);
    t.Field("rocks", &TrackScenery::rocks);
    t.Field("nearest", &TrackScenery::nearest);
    t.Field("farthest", &TrackScenery::farthest);
    t.Field("stands", &TrackScenery::stands);
    t.Field("lampSpacing", &TrackScenery::lampSpacing);
    t.Field("lampLights", &TrackScenery::lampLights);
    t.Field("treeColor", &TrackScenery::treeColor);
    t.Field("built", &TrackScenery::built);
}

namespace {

// The slope is zero at both ends, so the blended ground meets the flat strip and the open land
// without a crease. For example, 0.25 gives 0.156 and 0.5 gives 0.5.
float SmoothStep(float t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}

/// Rolling land: a few crossed waves, 0..1, the same everywhere for the same point.
float Rolling(float x, float z) {
    // The weights 0.5, 0.3 and 0.2 add up to 1, so v stays within -1..1 and the result within
    // 0..1.
    float v = std::sin(x * 0.013f + 1.3f) * std::cos(z * 0.011f - 0.4f) * 0.5f +
              std::sin((x + z) * 0.027f + 2.1f) * 0.3f + std::cos((x - z) * 0.041f) * 0.2f;
    return 0.5f + 0.5f * v;
}

Color Tint(Color c, float k) { return {Clamp01(c.r * k), Clamp01(c.g * k), Clamp01(c.b * k), c.a}; }

} // namespace

void TrackScenery::Awake() { Build(); }

float TrackScenery::GroundHeight(float d, float roadY, float land) const {
    float t = SmoothStep((d - flatWidth) / std::max(blendWidth, 0.01f));
    return Lerp(roadY - groundBelowRoad, land, t);
}

// Distances are horizontal and run to the nearest cross-section point, not to the line between
// two: 18 m beside the middle of a 3 m gap reads 18.06. Needs a track with a centre line, which
// Build checks before the steps that lead here.
void TrackScenery::Nearest(float x, float z, float& d, float& roadY) const {
    const TrackBuilder* tb = track.get();
    float best = std::numeric_limits<float>::infinity();
    roadY = 0;
    for (const Vec3& c : tb->centre) {
        float dx = c.x - x, dz = c.z - z, d2 = dx * dx + dz * dz;
        if (d2 < best) best = d2, roadY = c.y + tb->roadHeight;
    }
    d = std::sqrt(best);
}

float TrackScenery::GroundAt(Vec3 p) const {
    if (const Terrain* t = terrain.get()) return t->SampleHeight(p);
    float d, y;
    Nearest(p.x, p.z, d, y);
    return y - groundBelowRoad;
}

void TrackScenery::Build() {
    if (built) return;
    built = true;
    TrackBuilder* tb = track.get();
    if (!tb) return;
    tb->Build();
    if (tb->centre.empty()) return;
    ShapeTerrain();
    ScatterTreesAndRocks();
    BuildStands();
    BuildLamps();
}

void TrackScenery::ShapeTerrain() {
    Terrain* t = terrain.get();
    if (!t) return;
    const int n = std::max(t->heightmapResolution, 2);
    const Vec3 origin = t->transform().position();
    const float top = std::max(t->size.y, 0.01f);
    t->heights.assign(size_t(n * n), 0);
    for (int iz = 0; iz < n; ++iz)
        for (int ix = 0; ix < n; ++ix) {
            float x = origin.x + t->size.x * float(ix) / float(n - 1);
            float z = origin.z + t->size.z * float(iz) / float(n - 1);
            float d, roadY;
            Nearest(x, z, d, roadY);
            // Hills begin 40 m from the centre line. At d = 140 with the default 240, rise is 0.5,
            // so land lies between 13.05 and 25 m above the terrain's origin, depending on the
            // waves.
            float rise = SmoothStep((d - 40) / std::max(hillDistance - 40, 1.0f));
            float land = origin.y + 1.5f + hillHeight * rise * (0.55f + 0.45f * Rolling(x, z)) +
                         2.5f * Rolling(z * 1.7f, x * 1.9f);
            float y = GroundHeight(d, roadY, land);
            // Heights are stored as a fraction of the terrain's height, so ground below its origin
            // or above its top is cut off flat.
            t->heights[size_t(iz * n + ix)] = Clamp01((y - origin.y) / top);
        }
    // Grass with dirt banks where the land is steep or low by the road.
    if (t->alphamapLayers() >= 2) {
        const int w = std::max(t->alphamapWidth, 1), h = std::max(t->alphamapHeight, 1),
                  k = t->alphamapLayers();
        t->alphamaps.assign(size_t(w * h * k), 0);
        for (int az = 0; az < h; ++az)
            for (int ax = 0; ax < w; ++ax) {
                float x = origin.x + t->size.x * (float(ax) + 0.5f) / float(w);
                float z = origin.z + t->size.z * (float(az) + 0.5f) / float(h);
                // Dirt follows the waves alone: a wave value up to 0.5625 gives pure grass, 0.75
                // gives 0.3 dirt and 1 gives 0.7. The two weights add up to 1, and further layers
                // stay 0.
                float dirt = Clamp01(Rolling(x * 3.1f, z * 2.7f) * 1.6f - 0.9f);
                float* cell = &t->alphamaps[size_t((az * w + ax) * k)];
                cell[0] = 1 - dirt;
                cell[1] = dirt;
            }
    }
    t->Rebuild();
}

void TrackScenery::ScatterTreesAndRocks() {
    const TrackBuilder* tb = track.get();
    // One generator serves the trees first and the rocks after, so another number of trees, or one
    // more draw, changes everything drawn later.
    Random rnd{uint64_t(seed)};
    SceneryMesh woods, stones;
    Vec3 lo{1e9f, 0, 1e9f}, hi{-1e9f, 0, -1e9f};
    for (const Vec3& c : tb->centre) {
        lo.x = std::min(lo.x, c.x), lo.z = std::min(lo.z, c.z);
        hi.x = std::max(hi.x, c.x), hi.z = std::max(hi.z, c.z);
    }
    lo = lo - Vec3{farthest, 0, farthest}, hi = hi + Vec3{farthest, 0, farthest};
    // Draws points in the widened box until one lies between nearest and farthest from the centre
    // line. After 40 misses it gives up and the caller skips that tree or rock, so fewer may stand
    // than were asked for.
    auto spot = [&](Vec3& out) {
        for (int tries = 0; tries < 40; ++tries) {
            float x = rnd.Range(lo.x, hi.x), z = rnd.Range(lo.z, hi.z), d, y;
            Nearest(x, z, d, y);
            if (d < nearest || d > farthest) continue;
            out = {x, 0, z};
            out.y = GroundAt(out);
            return true;
        }
        return false;
    };
    const Color trunk{0.42f, 0.3f, 0.2f, 1};
    for (int i = 0; i < trees; ++i) {
        Vec3 p;
        if (!spot(p)) continue;
        float s = rnd.Range(0.8f, 1.5f);
        Color leaf = Tint(treeColor, rnd.Range(0.8f, 1.25f));
        leaf.r = Clamp01(leaf.r + rnd.Range(-0.05f, 0.1f));
        woods.Prism(p - Vec3{0, 0.3f, 0}, 0.25f * s, 2.0f * s, 5, trunk);
        if (rnd.value() < 0.7f) {
            // A pine: two stacked cones.
            woods.Cone(p + Vec3{0, 1.4f * s, 0}, 1.9f * s, 3.6f * s, 7, leaf);
            woods.Cone(p + Vec3{0, 3.4f * s, 0}, 1.4f * s, 2.8f * s, 7, Tint(leaf, 1.1f));
        } else {
            // A broadleaf: a squat rock shape in green.
            float j[6];
            for (float& v : j) v = rnd.value();
            woods.Rock(p + Vec3{0, 3.2f * s, 0}, 1.9f * s, j, Tint(leaf, 1.15f));
        }
    }
    for (int i = 0; i < rocks; ++i) {
        Vec3 p;
        if (!spot(p)) continue;
        float j[6];
        for (float& v : j) v = rnd.value();
        float g = rnd.Range(0.45f, 0.62f);
        stones.Rock(p, rnd.Range(0.6f, 2.4f), j, {g, g * 0.96f, g * 0.9f, 1});
    }
    Material look;
    look.color = Color::white();
    if (!woods.empty()) woods.Make(engine(), "Trees", &transform(), look);
    if (!stones.empty()) stones.Make(engine(), "Rocks", &transform(), look);
}

void TrackScenery::BuildStands() {
    const TrackBuilder* tb = track.get();
    // A generator of its own keeps the crowd the same when the number of trees or rocks changes.
    Random rnd{uint64_t(seed) * 31u + 5u};
    SceneryMesh m;
    // With the track's defaults this is 6 + 4 + 1 + 3 = 14 m from the centre line, 3 m behind the
    // barrier.
    const float outside = tb->width * 0.5f + tb->vergeWidth + tb->barrierThickness + 3;
    const Color crowd[] = {{0.85f, 0.2f, 0.2f, 1},   {0.95f, 0.85f, 0.2f, 1}, {0.2f, 0.4f, 0.85f, 1},
                           {0.95f, 0.95f, 0.95f, 1}, {0.25f, 0.7f, 0.3f, 1},  {0.9f, 0.5f, 0.2f, 1}};
    for (const SceneryStand& s : stands) {
        float f = s.lapFraction - std::floor(s.lapFraction);
        int i = tb->SectionAhead(0, f * tb->length);
        Vec3 fwd = tb->tangents[size_t(i)];
        Vec3 right = Cross(Vec3::up(), fwd).normalized() * (s.side < 0 ? -1.0f : 1.0f);
        Quat rot = LookRotation(fwd, Vec3::up());
        Vec3 base = tb->centre[size_t(i)] + fwd * (s.length * 0.5f);
        base.y += tb->roadHeight - 0.2f;
        const float tierDepth = 1.4f, tierRise = 0.75f;
        for (int k = 0; k < s.tiers; ++k) {
            Vec3 c = base + right * (outside + tierDepth * (float(k) + 0.5f)) +
                     Vec3{0, tierRise * (float(k) + 0.5f), 0};
            // Each tier is a solid block from the base up, so no gap shows beneath it: for k = 2
            // the centre is at 1.125 m with the same half height, spanning 0 to 2.25 m. Its length
            // is on x, hence the quarter turn.
            m.Box(c - Vec3{0, tierRise * float(k) * 0.5f, 0},
                  {s.length * 0.5f, tierRise * (float(k) + 1) * 0.5f, tierDepth * 0.5f},
                  rot * Euler(0, 90, 0), {0.55f, 0.56f, 0.6f, 1});
            // Spectators: little blocks of colour along the row.
            for (float a = -s.length * 0.5f + 0.6f; a < s.length * 0.5f - 0.4f; a += 0.8f) {
                if (rnd.value() < 0.2f) continue;
                // The step's top is half a rise above c, and 0.35 is the block's half height, so
                // it sits on the step.
                Vec3 seat = c + fwd * a + Vec3{0, tierRise * 0.5f + 0.35f, 0} - right * 0.2f;
                m.Box(seat, {0.25f, 0.35f, 0.2f}, rot, crowd[rnd.RangeExclusive(0, 6)]);
            }
        }
        // Back wall and a roof on posts.
        float depth = tierDepth * float(s.tiers), height = tierRise * float(s.tiers) + 3.2f;
        Vec3 back = base + right * (outside + depth + 0.2f);
        // The two quarter turns cancel out, so here, unlike in the tiers, x runs across the road
        // and z along it. The same holds for the roof.
        m.Box(back + Vec3{0, height * 0.5f, 0}, {0.2f, height * 0.5f, s.length * 0.5f},
              rot * Euler(0, 90, 0) * Euler(0, -90, 0), {0.78f, 0.78f, 0.8f, 1});
        for (float a : {-0.5f, 0.0f, 0.5f}) {
            Vec3 post = base + right * (outside + 0.2f) + fwd * (a * (s.length - 0.4f));
            m.Box(post + Vec3{0, height * 0.5f, 0}, {0.15f, height * 0.5f, 0.15f}, rot,
                  {0.75f, 0.75f, 0.78f, 1});
        }
        m.Box(base + right * (outside + depth * 0.5f) + Vec3{0, height + 0.15f, 0},
              {depth * 0.5f + 0.8f, 0.15f, s.length * 0.5f + 0.5f}, rot * Euler(0, 90, 0) * Euler(0, -90, 0),
              {0.85f, 0.2f, 0.18f, 1});
    }
    Material look;
    if (!m.empty()) m.Make(engine(), "Grandstands", &transform(), look);
}

void TrackScenery::BuildLamps() {
    if (!(lampSpacing > 0)) return;
    const TrackBuilder* tb = track.get();
    SceneryMesh posts, heads, pools;
    const float out = tb->width * 0.5f + tb->vergeWidth + tb->barrierThickness + 0.8f;
    // The count is rounded down and the posts are spread evenly, so no short gap is left where the
    // lap closes: 1000 m at 32 m gives 31 posts about 32.3 m apart.
    int count = std::max(1, int(tb->length / lampSpacing));
    for (int k = 0; k < count; ++k) {
        int i = tb->SectionAhead(0, tb->length * float(k) / float(count));
        Vec3 fwd = tb->tangents[size_t(i)];
        float side = (k % 2) ? -1.0f : 1.0f;
        Vec3 right = Cross(Vec3::up(), fwd).normalized() * side;
        Vec3 foot = tb->centre[size_t(i)] + right * out;
        foot.y += tb->roadHeight - 0.3f;
        const float h = 7.5f;
        posts.Prism(foot, 0.14f, h, 6, {0.35f, 0.36f, 0.4f, 1});
        // The arm reaches 5.6 m back toward the road. The box below uses half of that, 2.8, as its
        // half length, so the two numbers change together.
        Vec3 armEnd = foot + Vec3{0, h, 0} - right * 5.6f;
        posts.Box((foot + Vec3{0, h, 0} + armEnd) * 0.5f, {0.08f, 0.08f, 2.8f},
                  LookRotation(right, Vec3::up()), {0.35f, 0.36f, 0.4f, 1});
        heads.Box(armEnd - Vec3{0, 0.12f, 0}, {0.35f, 0.1f, 0.6f}, LookRotation(fwd, Vec3::up()),
                  {1, 0.93f, 0.7f, 1});
        Vec3 pool = tb->centre[size_t(i)] + right * 4.0f;
        // The pool lies 4 cm above the road and the inner disc 1 cm higher, so the flat surfaces
        // do not flicker through one another.
        pool.y = tb->centre[size_t(i)].y + tb->roadHeight + 0.04f;
        pools.Disc(pool, 6.5f, 14, {1, 0.85f, 0.5f, 0.2f});
        pools.Disc(pool + Vec3{0, 0.01f, 0}, 3.5f, 12, {1, 0.9f, 0.6f, 0.18f});
    }
    Material metal;
    posts.Make(engine(), "Lamp Posts", &transform(), metal);
    // Only the lamps and pools go under lampLights, so switching that object off leaves the posts
    // standing.
    Transform* lit = lampLights ? &lampLights->transform() : &transform();
    Material glow;
    glow.unlit = true;
    heads.Make(engine(), "Lamps", lit, glow);
    glow.transparent = true;
    pools.Make(engine(), "Lamp Light", lit, glow);
}

} // namespace fr
