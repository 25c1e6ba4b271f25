/*
 * Builds a closed race track from a loop of control points when the component awakes. Build
 * samples the loop into evenly spaced cross-sections and stores position, tangent, distance from
 * the start and bend radius for each, in arrays that share one index. The road, verges, barriers
 * and waypoints are then made from those arrays, so they must be filled first. Waypoint speeds
 * come last, from the bend radii and a braking limit. The queries at the end use the same arrays
 * to relate a world position to the loop.
 */
#include "track/TrackBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/GroundSurfaceInstance.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Texture.h"
#include "vehicle/VehicleWaypoint.h"

namespace fr {

void RoadSection::Fields(StructFields<RoadSection>& f) {
    f.Field("start", &RoadSection::start);
    f.Field("end", &RoadSection::end);
    f.Field("surfaceType", &RoadSection::surfaceType);
    f.Field("material", &RoadSection::material);
    f.Field("physicsMaterial", &RoadSection::physicsMaterial);
}

// The sampled arrays and the waypoint lists are not registered here, because Build works them out
// from these settings.
FR_COMPONENT(TrackBuilder, t) {
    t.Field("points", &TrackBuilder::points);
    t.Field("segmentLength", &TrackBuilder::segmentLength);
    t.Field("width", &TrackBuilder::width);
    t.Field("vergeWidth", &TrackBuilder::vergeWidth);
    t.Field("barrierHeight", &TrackBuilder::barrierHeight);
    t.Field("barrierThickness", &TrackBuilder::barrierThickness);
    t.Field("roadHeight", &TrackBuilder::roadHeight);
    t.Field("uvLength", &TrackBuilder::uvLength);
    t.Field("roadSurface", &TrackBuilder::roadSurface);
    t.Field("vergeSurface", &TrackBuilder::vergeSurface);
    t.Field("roadMaterial", &TrackBuilder::roadMaterial);
    t.Field("vergeMaterial", &TrackBuilder::vergeMaterial);
    t.Field("barrierMaterial", &TrackBuilder::barrierMaterial);
    t.Field("roadPhysics", &TrackBuilder::roadPhysics);
    t.Field("vergePhysics", &TrackBuilder::vergePhysics);
    t.Field("barrierPhysics", &TrackBuilder::barrierPhysics);
    t.Field("sections", &TrackBuilder::sections);
    t.Field("markings", &TrackBuilder::markings);
    t.Field("waypointSpacing", &TrackBuilder::waypointSpacing);
    t.Field("waypointRadius", &TrackBuilder::waypointRadius);
    t.Field("cornerGrip", &TrackBuilder::cornerGrip);
    t.Field("waypointTopSpeed", &TrackBuilder::waypointTopSpeed);
    t.Field("minWaypointSpeed", &TrackBuilder::minWaypointSpeed);
    t.Field("waypointBrake", &TrackBuilder::waypointBrake);
    t.Field("waypointParent", &TrackBuilder::waypointParent);
    t.Field("length", &TrackBuilder::length);
    t.Field("built", &TrackBuilder::built);
}

namespace {

constexpr float kStraight = 1e6f; ///< m, the radius reported for a straight

// Runs from p1 at t = 0 to p2 at t = 1, with p0 and p3 shaping only the tangents, so the finished
// curve passes through every control point.
Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
    float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

/// Dark asphalt with white edge lines and a dashed centre line; u runs across, v along the road.
TexturePtr LaneMarkings() {
    // Painted on the first call and shared by later ones.
    static TexturePtr tex = [] {
        constexpr int w = 64, h = 128;
        std::vector<uint8_t> px(size_t(w * h * 4));
        uint32_t seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The unsigned arithmetic wraps by definition and the seed is fixed, so the grain
                // is the same on each run. It adds 0 to 15, which keeps the paint at 240 or less,
                // within a byte.
                seed = seed * 1664525u + 1013904223u;
                float grain = float((seed >> 24) & 15u);
                float u = (float(x) + 0.5f) / float(w);
                bool edge = (u > 0.03f && u < 0.065f) || (u > 0.935f && u < 0.97f);
                // Half of the rows carry the dash, so dashes and gaps are equally long.
                bool dash = u > 0.485f && u < 0.515f && y < h / 2;
                uint8_t c = (edge || dash) ? uint8_t(225 + grain) : uint8_t(62 + grain);
                uint8_t* p = &px[size_t((y * w + x) * 4)];
                p[0] = c, p[1] = c, p[2] = uint8_t(std::min(255, c + 4)), p[3] = 255;
            }
        auto t = Texture::FromRGBA(w, h, px.data());
        t->name = "lane markings";
        return t;
    }();
    return tex;
}

} // namespace

// Returns points at even arc length round the closed curve, starting at the first control point.
// The spacing is adjusted to divide the loop exactly: 100 m at a spacing of 3 gives 33 points
// about 3.03 m apart. Fewer than three control points, or a spacing that is not above zero, give
// an empty result.
std::vector<Vec3> TrackBuilder::SampleLoop(const std::vector<Vec3>& pts, float spacing) {
    std::vector<Vec3> out;
    const size_t n = pts.size();
    if (n < 3 || !(spacing > 0)) return out;
    // Dense samples first, then picked at even arc length.
    std::vector<Vec3> dense;
    constexpr int kSub = 32;
    for (size_t i = 0; i < n; ++i) {
        // The indices wrap, so the curve closes without a seam; adding n before subtracting keeps
        // the unsigned index from underflowing.
        Vec3 p0 = pts[(i + n - 1) % n], p1 = pts[i], p2 = pts[(i + 1) % n], p3 = pts[(i + 2) % n];
        for (int k = 0; k < kSub; ++k) dense.push_back(CatmullRom(p0, p1, p2, p3, float(k) / kSub));
    }
    float total = 0;
    for (size_t i = 0; i < dense.size(); ++i) total += Distance(dense[i], dense[(i + 1) % dense.size()]);
    int count = std::max(3, int(std::lround(total / spacing)));
    float step = total / float(count);
    out.reserve(size_t(count));
    out.push_back(dense[0]);
    float next = step, run = 0;
    for (size_t i = 0; i < dense.size() && int(out.size()) < count; ++i) {
        Vec3 a = dense[i], b = dense[(i + 1) % dense.size()];
        float seg = Distance(a, b);
        // One dense piece can hold several output points, hence the loop. The test on seg avoids
        // dividing by zero where control points coincide, and the limit on count keeps the end of
        // the loop from repeating the first point.
        while (seg > 0 && run + seg >= next && int(out.size()) < count) {
            out.push_back(LerpUnclamped(a, b, (next - run) / seg));
            next += step;
        }
        run += seg;
    }
    return out;
}

// Radius of the circle through three points with height ignored: the product of the sides over
// four times the area. A 3-4-5 triangle has area2 = 12, so the result is 60 / 24 = 2.5. Points in
// line, or coinciding, have no area and count as a straight.
float TrackBuilder::BendRadius(Vec3 a, Vec3 b, Vec3 c) {
    a = Flat(a), b = Flat(b), c = Flat(c);
    float ab = Distance(a, b), bc = Distance(b, c), ca = Distance(c, a);
    float area2 = std::fabs(Cross(b - a, c - a).y); // twice the triangle's area
    if (area2 < 1e-6f) return kStraight;
    return std::min(kStraight, ab * bc * ca / (2 * area2));
}

// Tests a fraction of the lap, start included and end excluded. A start greater than the end wraps
// over the start line: 0.9 to 0.1 holds both 0.95 and 0.05. Equal values hold nothing.
bool TrackBuilder::InSection(const RoadSection& s, float f) {
    return s.start <= s.end ? (f >= s.start && f < s.end) : (f >= s.start || f < s.end);
}

void TrackBuilder::Awake() { Build(); }

void TrackBuilder::Build() {
    if (built) return;
    // Set before the checks, so a later call returns at once even when this one stops for lack of
    // points.
    built = true;
    if (points.size() < 3) {
        LogError("track", gameObject().name + ": a track needs at least 3 points");
        return;
    }
    const Transform& t = transform();
    std::vector<Vec3> local = SampleLoop(points, segmentLength);
    const size_t n = local.size();
    centre.resize(n);
    for (size_t i = 0; i < n; ++i) centre[i] = t.TransformPoint(local[i]);
    tangents.resize(n);
    distances.resize(n);
    radii.resize(n);
    length = 0;
    for (size_t i = 0; i < n; ++i) {
        // The distance is stored before the segment is added, so section 0 is at 0 and length ends
        // up including the closing segment back to it.
        distances[i] = length;
        length += Distance(centre[i], centre[(i + 1) % n]);
        // Taking the direction from the previous section to the next gives both segments that meet
        // here one shared edge, so the strips join without gaps.
        Vec3 d = Flat(centre[(i + 1) % n] - centre[(i + n - 1) % n]);
        tangents[i] = d.normalized();
        // Reaching two sections each way rather than one evens out small kinks in the sampled
        // line.
        radii[i] = BendRadius(centre[(i + n - 2) % n], centre[i], centre[(i + 2) % n]);
    }
    BuildRoad();
    BuildVerges();
    if (barrierHeight > 0) BuildBarriers();
    if (waypointSpacing > 0) BuildWaypoints();
}

namespace {

// Mesh data for one piece, gathered quad by quad. Each quad brings four vertices of its own, and
// colors is filled only by the barriers.
struct Strip {
    std::vector<Vec3> verts;
    std::vector<int> tris;
    std::vector<Vec2> uv;
    std::vector<Color> colors;

    /// A quad a-b-c-d (a, b along the road at the first edge; d, c at the second) facing `out`.
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 out, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud) {
        int base = int(verts.size());
        verts.insert(verts.end(), {a, b, c, d});
        uv.insert(uv.end(), {ua, ub, uc, ud});
        // The first triangle decides for both. Only the index order changes, so each corner keeps
        // its texture coordinate.
        if (Dot(Cross(b - a, c - a), out) >= 0)
            tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
};

} // namespace

// Makes one child object with both a drawn mesh and a collider of the same shape. Without a
// material it takes the fallback colour. A negative surfaceType adds no ground surface component,
// and a layer name that is not found leaves the object's layer as it was.
GameObject* TrackBuilder::MakePiece(const std::string& name, std::vector<Vec3> verts, std::vector<int> tris,
                                    std::vector<Vec2> uv, const MaterialPtr& mat, Color fallback,
                                    const PhysicsMaterial& phys, int surfaceType, const std::string& layer) {
    // Pieces are children of the track; their meshes come in world space.
    GameObject* o = engine().CreateObject(gameObject().name + " " + name, &transform());
    for (Vec3& v : verts) v = transform().InverseTransformPoint(v);

    auto mesh = std::make_shared<Mesh>();
    // The mesh gets its vertices and triangles before the collider, which takes both vectors over
    // by move and leaves them unusable here.
    mesh->SetVertices(verts);
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(tris);
    mesh->RecalculateNormals();
    o->AddComponent<MeshFilter>()->SetOwnMesh(mesh);
    auto* r = o->AddComponent<MeshRenderer>();
    if (mat) {
        r->SetSharedMaterial(mat);
    } else {
        r->material()->color = fallback;
    }
    auto* col = o->AddComponent<MeshCollider>();
    col->material = phys;
    col->SetMesh(std::move(verts), std::move(tris));
    if (surfaceType >= 0) o->AddComponent<GroundSurfaceInstance>()->surfaceType = surfaceType;
    int l = Physics::NameToLayer(layer);
    if (l >= 0) o->layer = l;
    return o;
}

// Lays the road as one piece per run of segments with the same owner, since each piece has a
// single material, physics material and surface type.
void TrackBuilder::BuildRoad() {
    const size_t n = centre.size();
    const float half = width * 0.5f;
    // Which section each segment (i -> i+1) belongs to: -1 for the plain road.
    std::vector<int> owner(n, -1);
    for (size_t i = 0; i < n; ++i) {
        // A segment is judged by its midpoint: from 100 m to 102 m on a 1000 m lap it tests 0.101.
        // Where sections overlap the last in the list wins, as the search does not stop at the
        // first match.
        float f = (distances[i] + 0.5f * Distance(centre[i], centre[(i + 1) % n])) / length;
        for (size_t s = 0; s < sections.size(); ++s)
            if (InSection(sections[s], f)) owner[i] = int(s);
    }
    // Start the pieces where the owner changes, so each piece is one run of segments.
    size_t first = 0;
    // Starting at a change keeps a run that crosses the start line in one piece. Owners -1, 0, 0,
    // -1 start at 1 and give the runs 1-2 and 3-0. With a single owner, first stays 0.
    for (size_t i = 0; i < n; ++i)
        if (owner[i] != owner[(i + n - 1) % n]) {
            first = i;
            break;
        }
    size_t done = 0;
    int pieceNo = 0;
    while (done < n) {
        size_t begin = (first + done) % n;
        int who = owner[begin];
        Strip s;
        size_t count = 0;
        // The bound on done + count ends the walk when one owner has the whole loop, where the
        // owner test alone would go round forever.
        while (done + count < n && owner[(begin + count) % n] == who) {
            size_t i = (begin + count) % n, j = (i + 1) % n;
            Vec3 up{0, roadHeight, 0};
            Vec3 ri = Cross(Vec3::up(), tangents[i]).normalized() * half;
            Vec3 rj = Cross(Vec3::up(), tangents[j]).normalized() * half;
            float vi = distances[i] / uvLength;
            // The closing segment ends at section 0, whose distance is 0. Using length instead
            // keeps v rising there, rather than running the whole texture backwards over one
            // segment.
            float vj = (j == 0 ? length : distances[j]) / uvLength;
            s.Quad(centre[i] - ri + up, centre[j] - rj + up, centre[j] + rj + up, centre[i] + ri + up,
                   Vec3::up(), {0, vi}, {0, vj}, {1, vj}, {1, vi});
            ++count;
        }
        done += count;
        const RoadSection* sec = who >= 0 ? &sections[size_t(who)] : nullptr;
        // A section without a material of its own still borrows the road's, but it keeps its own
        // physics material and surface type.
        MaterialPtr mat = sec && sec->material ? sec->material : roadMaterial;
        Color fallback = sec ? Color{0.55f, 0.42f, 0.28f, 1} : Color{0.35f, 0.35f, 0.37f, 1};
        GameObject* o = MakePiece("Road " + std::to_string(pieceNo++), std::move(s.verts), std::move(s.tris),
                                  std::move(s.uv), mat, fallback, sec ? sec->physicsMaterial : roadPhysics,
                                  sec ? sec->surfaceType : roadSurface, "Road");
        // The plain road gets painted lanes when nothing else textures it.
        if (!sec && markings && !(roadMaterial && roadMaterial->mainTexture)) {
            auto* r = o->GetComponent<MeshRenderer>();
            if (!roadMaterial) r->material()->color = Color::white();
            r->material()->mainTexture = LaneMarkings();
        }
    }
}

// Lays one strip per side round the whole loop, from the road's edge outwards at road height. The
// sign of side flips the sideways vector, -1 being left in the direction of travel.
void TrackBuilder::BuildVerges() {
    if (vergeWidth <= 0) return;
    const size_t n = centre.size();
    const float half = width * 0.5f;
    for (int side = -1; side <= 1; side += 2) {
        Strip s;
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            Vec3 up{0, roadHeight, 0};
            Vec3 ri = Cross(Vec3::up(), tangents[i]).normalized() * float(side);
            Vec3 rj = Cross(Vec3::up(), tangents[j]).normalized() * float(side);
            Vec3 ai = centre[i] + ri * half + up, aj = centre[j] + rj * half + up;
            Vec3 bi = centre[i] + ri * (half + vergeWidth) + up,
                 bj = centre[j] + rj * (half + vergeWidth) + up;
            float vi = distances[i] / uvLength, vj = (j == 0 ? length : distances[j]) / uvLength;
            s.Quad(ai, aj, bj, bi, Vec3::up(), {0, vi}, {0, vj}, {1, vj}, {1, vi});
        }
        MakePiece(side < 0 ? "Verge Left" : "Verge Right", std::move(s.verts), std::move(s.tris),
                  std::move(s.uv), vergeMaterial, {0.28f, 0.55f, 0.22f, 1}, vergePhysics, vergeSurface,
                  "Road");
    }
}

void TrackBuilder::BuildBarriers() {
    const size_t n = centre.size();
    // A negative verge width counts as none, so the barrier then stands at the road's edge.
    const float inner = width * 0.5f + std::max(0.0f, vergeWidth);
    for (int side = -1; side <= 1; side += 2) {
        Strip s;
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            // The walls start 0.3 below the road surface, so their lower edge is sunk rather than
            // level with it.
            Vec3 base{0, roadHeight - 0.3f, 0}, top{0, roadHeight + barrierHeight, 0};
            Vec3 ri = Cross(Vec3::up(), tangents[i]).normalized() * float(side);
            Vec3 rj = Cross(Vec3::up(), tangents[j]).normalized() * float(side);
            Vec3 ii = centre[i] + ri * inner, ij = centre[j] + rj * inner;
            Vec3 oi = centre[i] + ri * (inner + barrierThickness),
                 oj = centre[j] + rj * (inner + barrierThickness);
            Vec3 inward = -ri;
            float u0 = distances[i] / 2, u1 = (j == 0 ? length : distances[j]) / 2;
            // Inner face, top and outer face; the underside is left out. The texture coordinate
            // along the wall grows by one every 2 m.
            s.Quad(ii + base, ij + base, ij + top, ii + top, inward, {u0, 0}, {u1, 0}, {u1, 1}, {u0, 1});
            s.Quad(ii + top, ij + top, oj + top, oi + top, Vec3::up(), {u0, 1}, {u1, 1}, {u1, 1}, {u0, 1});
            s.Quad(oi + base, oj + base, oj + top, oi + top, ri, {u0, 0}, {u1, 0}, {u1, 1}, {u0, 1});
            // Red and white blocks, two segments each.
            Color c = (i / 2) % 2 ? Color{0.85f, 0.12f, 0.1f, 1} : Color{0.92f, 0.92f, 0.92f, 1};
            // Three quads of four vertices make 12 colours per segment. This must follow the
            // number of quads above, or the colours no longer match the vertices.
            for (int k = 0; k < 12; ++k) s.colors.push_back(c);
        }
        // Taken out before the strip's other vectors are handed over, and used only when no
        // barrier material is set.
        std::vector<Color> colors = std::move(s.colors);
        GameObject* o =
            MakePiece(side < 0 ? "Barrier Left" : "Barrier Right", std::move(s.verts), std::move(s.tris),
                      std::move(s.uv), barrierMaterial, Color::white(), barrierPhysics, -1, "Obstacle");
        if (!barrierMaterial) {
            o->GetComponent<MeshFilter>()->mesh()->SetColors(std::move(colors));
            o->GetComponent<MeshRenderer>()->material()->vertexColor = true;
        }
    }
}

// Places waypoints round the loop, links them into a ring and plans their speeds. The count is
// rounded to fit the lap, with at least three: 1000 m at a spacing of 30 gives 33.
void TrackBuilder::BuildWaypoints() {
    const size_t n = centre.size();
    GameObject* root = waypointParent.get();
    if (!root) root = engine().CreateObject(gameObject().name + " Waypoints", &transform());
    int count = std::max(3, int(std::lround(length / waypointSpacing)));
    std::vector<size_t> at;
    for (int k = 0; k < count; ++k) {
        float d = length * float(k) / float(count);
        // Finds the last section at or before d, so a waypoint sits exactly on a section and can
        // be up to one segment short of its even spacing.
        size_t i = 0;
        while (i + 1 < n && distances[i + 1] <= d) ++i;
        at.push_back(i);
    }
    waypoints.clear();
    waypointSections.clear();
    for (size_t k = 0; k < at.size(); ++k) {
        GameObject* w = engine().CreateObject("Waypoint " + std::to_string(k), &root->transform());
        w->transform().SetPositionAndRotation(centre[at[k]] + Vec3{0, roadHeight + 0.5f, 0},
                                              LookRotation(tangents[at[k]], Vec3::up()));
        auto* wp = w->AddComponent<VehicleWaypoint>();
        wp->radius = waypointRadius;
        waypoints.emplace_back(wp);
        // Kept in step with waypoints, so the speed planning can find each one's section by the
        // same index.
        waypointSections.push_back(int(at[k]));
    }
    // Linked in a second pass because each needs the next one to exist; the last leads back to the
    // first.
    for (size_t k = 0; k < waypoints.size(); ++k)
        waypoints[k]->nextPoint = waypoints[(k + 1) % waypoints.size()];
    PlanWaypointSpeeds();
}

// Sets each waypoint's speed as a fraction of waypointTopSpeed. It needs the radii and both
// waypoint lists filled, and leaves the speeds alone when the top speed is not above zero.
void TrackBuilder::PlanWaypointSpeeds() {
    const size_t n = centre.size(), m = waypoints.size();
    if (n == 0 || m == 0 || !(waypointTopSpeed > 0)) return;
    // What each cross-section allows: its bend at the grip planned for, then what braking at
    // waypointBrake allows ahead of the slower ones (twice round, so the start sees the last bend).
    std::vector<float> allow(n);
    // The cornering limit is the root of grip times radius: a grip of 9 on a 25 m bend allows 15
    // m/s.
    for (size_t i = 0; i < n; ++i) allow[i] = std::min(waypointTopSpeed, std::sqrt(cornerGrip * radii[i]));
    const float decel = std::max(0.1f, waypointBrake);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t r = 0; r < n; ++r) {
            // Walks backwards, so the section ahead is already limited when this one is worked
            // out. With 15 m/s allowed there, a braking rate of 5 and 2.5 m between them, this one
            // may have the root of 225 + 25, about 15.8 m/s.
            size_t i = n - 1 - r, j = (i + 1) % n;
            float ds = Distance(centre[i], centre[j]);
            allow[i] = std::min(allow[i], std::sqrt(allow[j] * allow[j] + 2 * decel * ds));
        }
    // A waypoint's speed governs the leg towards it, which a driver starts once within reach of the
    // previous waypoint and ends within reach of this one: plan for the slowest section from there
    // to a reach past this waypoint, where the next leg's speed takes over.
    for (size_t k = 0; k < m; ++k) {
        VehicleWaypoint* w = waypoints[k].get();
        if (!w) continue;
        const int from = SectionAhead(waypointSections[(k + m - 1) % m], -waypointRadius);
        const int to = SectionAhead(waypointSections[k], waypointRadius);
        float wanted = waypointTopSpeed;
        // The end is tested after its section is counted, so the last section is included and a
        // range of one section still works. The index wraps for a leg over the start line.
        for (int i = from;; i = (i + 1) % int(n)) {
            wanted = std::min(wanted, allow[size_t(i)]);
            if (i == to) break;
        }
        // A wanted 15 m/s at a top speed of 60 gives 0.25, raised to minWaypointSpeed if that is
        // higher.
        w->speed = Clamp(wanted / waypointTopSpeed, minWaypointSpeed, 1.0f);
    }
}

// Checks every cross-section and returns the closest, or -1 when there are none. Height is
// ignored, so where the track passes over itself the section found may belong to the other level.
int TrackBuilder::NearestSection(Vec3 p) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < centre.size(); ++i) {
        float d = (Flat(centre[i] - p)).sqrMagnitude();
        if (d < bestD) bestD = d, best = int(i);
    }
    return best;
}

// Metres from the centre line at section i, positive to the right of the direction of travel. An
// index out of range, such as the -1 from NearestSection, gives 0.
float TrackBuilder::SidewaysOffset(Vec3 p, int i) const {
    if (i < 0 || size_t(i) >= centre.size()) return 0;
    Vec3 right = Cross(Vec3::up(), tangents[size_t(i)]).normalized();
    return Dot(Flat(p - centre[size_t(i)]), right);
}

// Returns the last section no further than the given metres ahead of section i, or -1 on an empty
// track. Otherwise i must be a valid index, as it is not checked. The walk takes at most one lap,
// so a longer distance ends back at i.
int TrackBuilder::SectionAhead(int i, float metres) const {
    const int n = int(centre.size());
    if (n == 0) return -1;
    // Metres behind go the long way round the loop (the walk below only runs forwards).
    if (metres < 0 && length > 0) metres = std::fmod(metres, length) + length;
    float target = distances[size_t(i)] + metres;
    int j = i;
    for (int k = 0; k < n; ++k) {
        int nx = (j + 1) % n;
        // An index at or below i has crossed the start line, so a lap is added to keep the
        // distances rising along the walk.
        float dn = distances[size_t(nx)] + (nx <= i ? length : 0);
        if (dn > target) break;
        j = nx;
    }
    return j;
}

// Returns the waypoint with the shortest way forward along the loop from the section nearest p, or
// null when none is left.
VehicleWaypoint* TrackBuilder::WaypointAhead(Vec3 p) const {
    if (waypoints.empty()) return nullptr;
    int s = NearestSection(p);
    float here = distances[size_t(s)];
    VehicleWaypoint* best = nullptr;
    float bestAhead = std::numeric_limits<float>::infinity();
    for (auto& h : waypoints) {
        VehicleWaypoint* w = h.get();
        if (!w) continue;
        int ws = NearestSection(w->transform().position());
        float ahead = distances[size_t(ws)] - here;
        // A waypoint behind, or less than 1 m ahead, counts as passed and comes round a lap later.
        // On a 1000 m lap at 990, one at 20 gives -970 and so 30 m ahead.
        if (ahead < 1) ahead += length;
        if (ahead < bestAhead) bestAhead = ahead, best = w;
    }
    return best;
}

} // namespace fr
