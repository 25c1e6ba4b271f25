/*
 * Builds vehicle meshes in code and registers them by name during static initialisation. A body is
 * a loft: keys along z give its cross-sections, At blends them, and Surface turns a z and an angle
 * into a point. BuildLoft skins the whole shape, while BuildPatch samples the same Surface for
 * windows and bonnets, so cut parts follow the body. Boxes, solids of revolution and tubes supply
 * the other parts. Builder gathers the geometry, and winding must be settled before Finish, which
 * empties it. RegisterAll runs the models once and Keep stores each result.
 */
#include "vehicle/BodyMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace fr {

namespace {

// Eases from 0 to 1 with zero slope at both ends, so neighbouring key spans join without a crease:
// 0.25 gives 0.0625 * 2.5 = 0.156.
float Smooth(float t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}

// std::pow gives NaN for a negative base with a fractional exponent, so the power is taken of the
// magnitude and the sign put back: -0.25 with p 0.5 gives -0.5.
float SignedPow(float v, float p) { return (v < 0 ? -1.0f : 1.0f) * std::pow(std::fabs(v), p); }

struct Builder {
    std::vector<Vec3> v;
    std::vector<int> t;
    int Add(Vec3 p) {
        v.push_back(p);
        return int(v.size()) - 1;
    }
    void Tri(int a, int b, int c) { t.insert(t.end(), {a, b, c}); }
    /// Quad a-b-c-d in order around its edge.
    void Quad(int a, int b, int c, int d) { Tri(a, b, c), Tri(a, c, d); }
    void Append(const Mesh& m, Vec3 offset = {}) {
        // Taken before the copy, as the appended mesh's indices start at 0 and must land on the
        // vertices about to be added.
        const int base = int(v.size());
        for (Vec3 p : m.vertices()) v.push_back(p + offset);
        for (int i : m.triangles()) t.push_back(base + i);
    }
    /// Every triangle faces away from `inside(p)` (the centre of the part it belongs to).
    template <typename F>
    void OrientOutward(F inside) {
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            const Vec3 a = v[size_t(t[i])], b = v[size_t(t[i + 1])], c = v[size_t(t[i + 2])];
            const Vec3 n = Cross(b - a, c - a);
            const Vec3 mid = (a + b + c) / 3.0f;
            // Swapping the last two corners reverses the winding and with it the normal. The
            // reference point only has to lie on the inner side of the triangle; it need not be an
            // exact centre.
            if (Dot(n, mid - inside(mid)) < 0) std::swap(t[i + 1], t[i + 2]);
        }
    }
    MeshPtr Finish() {
        auto m = std::make_shared<Mesh>();
        m->SetVertices(std::move(v));
        m->SetTriangles(std::move(t));
        m->RecalculateNormals();
        return m;
    }
};

} // namespace

// ---- lofts --------------------------------------------------------------------------------------

BodyMeshes::Key BodyMeshes::Loft::At(float z) const {
    if (keys.empty()) return {z, 0, 1, 1, 1, 0.5f};
    if (z <= keys.front().z) return keys.front();
    if (z >= keys.back().z) return keys.back();
    // Keys must ascend in z. The returns above leave z strictly between the ends, so the scan
    // stops at the first key at or past z and b.z - a.z is above zero. Halfway between hatchback
    // keys 0.3 and 0.95 the top is 1.1 + (0.67 - 1.1) * 0.5 = 0.885.
    size_t i = 1;
    while (i < keys.size() && keys[i].z < z) ++i;
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    const float s = Smooth((z - a.z) / (b.z - a.z));
    auto mix = [s](float x, float y) { return x + (y - x) * s; };
    return {z,
            mix(a.bottom, b.bottom),
            mix(a.top, b.top),
            mix(a.width, b.width),
            mix(a.roofWidth, b.roofWidth),
            mix(a.belt, b.belt)};
}

float BodyMeshes::Loft::frontZ() const { return keys.empty() ? 0 : keys.back().z; }
float BodyMeshes::Loft::backZ() const { return keys.empty() ? 0 : keys.front().z; }

// Angle 0 is the right side, pi/2 the top, pi the left and 3pi/2 the underside. A z beyond the
// keys is pulled to the end section, so the returned z can differ from the one asked for.
Vec3 BodyMeshes::Loft::Surface(float z, float theta) const {
    z = Clamp(z, backZ(), frontZ());
    const Key k = At(z);
    float archBottom = k.bottom;
    for (const Arch& a : arches) {
        // Height of a circle whose highest point is a.top, with u the offset from its middle in
        // radii. Radius 0.4 and top 0.5 give 0.1 + 0.4 * 0.8 = 0.42 at u 0.6. Where arches overlap
        // the highest counts, and one below the sill changes nothing.
        const float u = (z - a.z) / a.radius;
        if (std::fabs(u) < 1)
            archBottom = std::max(archBottom, a.top - a.radius + a.radius * std::sqrt(1 - u * u));
    }
    // A superellipse: squareness 1 gives an ellipse, and smaller exponents push points towards the
    // corners. At 45 degrees and 0.4, 0.707 becomes 0.87.
    const float u = SignedPow(std::cos(theta), squareness);
    const float vv = SignedPow(std::sin(theta), squareness);
    const float h = (vv + 1) * 0.5f;
    float y = k.bottom + h * (k.top - k.bottom);
    // Over a wheel only the sides below the belt line draw up to the arch: the glasshouse, the
    // windows cut from it and the roof keep their lines along the whole car.
    if (archBottom > k.bottom) {
        // From the hinge upwards the section is left alone. It lies at least a quarter of the way
        // from arch to top, so the squeezed side keeps some height when the arch reaches the belt.
        // With bottom 0, arch 0.4, belt 0.62 and top 1 the hinge is 0.62, and y 0.31 moves to 0.4
        // + 0.31 * 0.22 / 0.62 = 0.51.
        const float hinge = std::min(std::max(k.belt, archBottom + 0.25f * (k.top - archBottom)), k.top);
        if (y < hinge) y = archBottom + (y - k.bottom) * (hinge - archBottom) / (hinge - k.bottom);
    }
    // Widths are half widths, as u runs from -1 to 1. Above the belt the half width eases to
    // roofWidth.
    float w = k.width;
    if (y > k.belt && k.top > k.belt)
        w = k.width + (k.roofWidth - k.width) * Smooth((y - k.belt) / (k.top - k.belt));
    return {u * w, y, z};
}

Vec3 BodyMeshes::Loft::Normal(float z, float theta) const {
    // Central differences along z and theta span the tangent plane. At an end Surface clamps one
    // of the two z samples, which leaves a one-sided difference. The cross product may point
    // either way, so it is flipped below to face away from the section's middle.
    const float e = 0.01f;
    const Vec3 dz = Surface(z + e, theta) - Surface(z - e, theta);
    const Vec3 dt = Surface(z, theta + e) - Surface(z, theta - e);
    Vec3 n = Cross(dz, dt).normalized();
    const Vec3 p = Surface(z, theta);
    const Key k = At(z);
    if (Dot(n, p - Vec3{0, (k.bottom + k.top) * 0.5f, z}) < 0) n = -n;
    return n;
}

// Inverts the height formula of Surface, where h is the fraction from bottom to top before any
// arch lift. An h of 0.5 gives angle 0 on the right and pi on the left; 1 gives pi/2 on both
// sides.
float BodyMeshes::Loft::ThetaAt(float h, bool left) const {
    const float v = Clamp(2 * h - 1, -1.0f, 1.0f);
    const float s = SignedPow(v, 1 / squareness);
    const float a = std::asin(Clamp(s, -1.0f, 1.0f));
    return left ? kPi - a : a;
}

// Needs at least 2 rings, since positions are divided by rings - 1. A body of 64 by 48 gets 4
// extra rings at each end, so 72 * 48 + 2 = 3458 vertices; a hull of 5 by 6 has 9 * 6 + 2 = 56.
MeshPtr BodyMeshes::BuildLoft(const Loft& l, int rings, int around) {
    Builder b;
    const float z0 = l.backZ(), z1 = l.frontZ();
    const int endRings = std::max(2, rings / 16);
    // Ring positions: rounded back end, the body, rounded front end. Each ring: z and a shrink factor.
    struct Ring {
        float z, shrink;
    };
    std::vector<Ring> rs;
    // Counts down so that z rises from ring to ring. The angle stays above 0 and below 90 degrees,
    // so no end ring repeats the first body ring, and the cap closes the hole that is left.
    for (int i = endRings; i >= 1; --i) {
        const float a = float(i) / float(endRings + 1) * kPi * 0.5f;
        rs.push_back({z0 - l.endRound * std::sin(a), std::cos(a)});
    }
    for (int i = 0; i < rings; ++i) rs.push_back({z0 + (z1 - z0) * float(i) / float(rings - 1), 1});
    for (int i = 1; i <= endRings; ++i) {
        const float a = float(i) / float(endRings + 1) * kPi * 0.5f;
        rs.push_back({z1 + l.endRound * std::sin(a), std::cos(a)});
    }
    std::vector<Vec3> centres;
    for (const Ring& r : rs) {
        const float zc = Clamp(r.z, z0, z1);
        const Vec3 mid{0, (l.At(zc).bottom + l.At(zc).top) * 0.5f, zc};
        centres.push_back(mid);
        for (int j = 0; j < around; ++j) {
            const float th = 2 * kPi * float(j) / float(around);
            // Surface cannot go past the end keys, so the end section is sampled, shrunk towards
            // its middle and only then moved out to the ring's z. The scale stays above 0.55,
            // which leaves a blunt end; body rings have shrink 1 and keep their full size.
            Vec3 p = l.Surface(zc, th);
            p = mid + (p - mid) * (0.55f + 0.45f * r.shrink);
            p.z = r.z;
            b.Add(p);
        }
    }
    const int n = int(rs.size());
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j < around; ++j) {
            // Vertex j of ring i has index i * around + j; the modulo joins the last column to the
            // first without a duplicate seam.
            const int a = i * around + j, c = i * around + (j + 1) % around;
            b.Quad(a, a + around, c + around, c);
        }
    // End caps: fans to a centre point.
    const int back = b.Add({centres.front().x, centres.front().y, rs.front().z - 0.005f});
    const int front = b.Add({centres.back().x, centres.back().y, rs.back().z + 0.005f});
    for (int j = 0; j < around; ++j) {
        b.Tri(back, j, (j + 1) % around);
        b.Tri(front, (n - 1) * around + j, (n - 1) * around + (j + 1) % around);
    }
    // Beyond the end keys the reference point is drawn 0.3 into the body, so cap triangles are
    // judged by their lengthwise direction as well.
    b.OrientOutward([&](Vec3 p) {
        const float zc = Clamp(p.z, z0, z1);
        return Vec3{0, (l.At(zc).bottom + l.At(zc).top) * 0.5f,
                    p.z < z0 ? z0 + 0.3f : (p.z > z1 ? z1 - 0.3f : zc)};
    });
    return b.Finish();
}

// Samples a grid of nz by nt cells, both at least 1, between two z values and two angles. Vertices
// are stored relative to centre, so the part fits the body when its origin is placed at that
// point.
MeshPtr BodyMeshes::BuildPatch(const Loft& l, float z0, float z1, float t0, float t1, int nz, int nt,
                               float lift, Vec3 centre) {
    Builder b;
    for (int i = 0; i <= nz; ++i)
        for (int j = 0; j <= nt; ++j) {
            const float z = z0 + (z1 - z0) * float(i) / float(nz);
            const float th = t0 + (t1 - t0) * float(j) / float(nt);
            b.Add(l.Surface(z, th) + l.Normal(z, th) * lift - centre);
        }
    // Front faces and, a little lower, back faces: glass and panels are seen from both sides.
    const int row = nt + 1;
    const int count = int(b.v.size());
    // The second sheet repeats the first in the same order, so vertex i has its partner at count +
    // i. Row and column come back from the index: with 9 to a row, vertex 20 is row 2, column 2.
    for (int i = 0; i < count; ++i) {
        const Vec3 p = b.v[size_t(i)] + centre;
        const int ii = i / row, jj = i % row;
        const float z = z0 + (z1 - z0) * float(ii) / float(nz);
        const float th = t0 + (t1 - t0) * float(jj) / float(nt);
        b.Add(p - l.Normal(z, th) * 0.012f - centre);
    }
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < nt; ++j) {
            const int a = i * row + j;
            b.Quad(a, a + row, a + row + 1, a + 1);
            b.Quad(count + a, count + a + 1, count + a + row + 1, count + a + row);
        }
    // Orientation from the surface normal: outer sheet out, inner sheet in.
    for (size_t k = 0; k + 2 < b.t.size(); k += 3) {
        // The first corner tells which sheet a triangle belongs to and where on the grid to take
        // the normal. The swap leaves that corner in place.
        const int ia = b.t[k];
        const bool inner = ia >= count;
        const int base = inner ? ia - count : ia;
        const int ii = base / row, jj = base % row;
        const float z = z0 + (z1 - z0) * float(ii) / float(nz);
        const float th = t0 + (t1 - t0) * float(jj) / float(nt);
        Vec3 want = l.Normal(z, th) * (inner ? -1.0f : 1.0f);
        const Vec3 a = b.v[size_t(b.t[k])], bb = b.v[size_t(b.t[k + 1])], c = b.v[size_t(b.t[k + 2])];
        if (Dot(Cross(bb - a, c - a), want) < 0) std::swap(b.t[k + 1], b.t[k + 2]);
    }
    return b.Finish();
}

// ---- small parts --------------------------------------------------------------------------------

MeshPtr BodyMeshes::RoundedBox(Vec3 size, float radius, int segments) {
    Builder b;
    const Vec3 half = size * 0.5f;
    // The inner box is the shape less its rounding, and each vertex ends up radius away from its
    // nearest point in it. The radius must not exceed half the shortest side, or the result
    // outgrows size.
    const Vec3 inner{std::max(0.0f, half.x - radius), std::max(0.0f, half.y - radius),
                     std::max(0.0f, half.z - radius)};
    const int n = std::max(1, segments) * 2;
    // Each face of a cube subdivided n x n, pushed out to the rounded shape.
    const Vec3 faces[6][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (auto& f : faces) {
        const int base = int(b.v.size());
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                const Vec3 c =
                    f[0] + f[1] * (float(i) / float(n) * 2 - 1) + f[2] * (float(j) / float(n) * 2 - 1);
                // Size 1 with radius 0.3 has an inner half of 0.2: the cube corner at 0.5 clamps
                // to 0.2 and ends at 0.2 + 0.3 * 0.577 = 0.373 on each axis, while a face centre
                // stays at 0.5.
                const Vec3 p = Scale(c, half);
                const Vec3 clamped = Min(Max(p, -inner), inner);
                const Vec3 d = (p - clamped).normalized();
                b.Add(clamped + d * radius);
            }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int a = base + i * (n + 1) + j;
                b.Quad(a, a + n + 1, a + n + 2, a + 1);
            }
    }
    b.OrientOutward([](Vec3) { return Vec3{}; });
    return b.Finish();
}

namespace {

// A solid of revolution about y: profile points (radius, y) from one face round to the other.
void Revolve(Builder& b, const std::vector<Vec2>& profile, int slices, float (*radiusAt)(int, int, float)) {
    // Indices start from the vertices already in the builder, so several shapes can share one. The
    // profile is not closed here: a caller repeats the first point for that. Winding is left to
    // the caller too, and a null radiusAt keeps the profile's radii.
    const int base = int(b.v.size());
    const int np = int(profile.size());
    for (int s = 0; s < slices; ++s) {
        const float a = 2 * kPi * float(s) / float(slices);
        for (int k = 0; k < np; ++k) {
            const float r = radiusAt ? radiusAt(s, k, profile[size_t(k)].x) : profile[size_t(k)].x;
            b.Add({std::sin(a) * r, profile[size_t(k)].y, std::cos(a) * r});
        }
    }
    for (int s = 0; s < slices; ++s)
        for (int k = 0; k + 1 < np; ++k) {
            const int a = base + s * np + k, c = base + ((s + 1) % slices) * np + k;
            b.Quad(a, a + 1, c + 1, c);
        }
}

} // namespace

MeshPtr BodyMeshes::Tyre(int treads) {
    Builder b;
    // From the inner lip over the tread to the other lip; tread blocks every other slice.
    const std::vector<Vec2> profile = {{0.34f, -0.46f}, {0.44f, -0.5f}, {0.49f, -0.42f}, {0.5f, -0.3f},
                                       {0.5f, 0.3f},    {0.49f, 0.42f}, {0.44f, 0.5f},   {0.34f, 0.46f}};
    // Four slices make one tread pitch: slices 0 and 1 stay at radius 0.5, while 2 and 3 drop to
    // 0.475 at profile points 3 and 4. The slice count must remain a multiple of 4 or the pattern
    // breaks at the seam. The lambda has no captures because Revolve takes a plain function
    // pointer.
    Revolve(b, profile, treads * 4, [](int s, int k, float r) {
        const bool block = (s / 2) % 2 == 0;
        return (k >= 3 && k <= 4 && !block) ? r - 0.025f : r;
    });
    // The lips face inwards towards the rim: orientation by the ring's mid radius.
    for (size_t i = 0; i + 2 < b.t.size(); i += 3) {
        const Vec3 a = b.v[size_t(b.t[i])], c1 = b.v[size_t(b.t[i + 1])], c2 = b.v[size_t(b.t[i + 2])];
        const Vec3 mid = (a + c1 + c2) / 3.0f;
        const Vec3 radial = Flat(mid).normalized();
        // 0.43 lies between the lip radius 0.34 and the tread radius 0.5, so the reference sits
        // inside the tyre's section and not on the axle.
        const Vec3 centreOfSection = radial * 0.43f;
        const Vec3 n = Cross(c1 - a, c2 - a);
        if (Dot(n, mid - centreOfSection) < 0) std::swap(b.t[i + 1], b.t[i + 2]);
    }
    return b.Finish();
}

MeshPtr BodyMeshes::Rim(int spokes) {
    Builder b;
    // Dish: a ring at the tyre's bead and a hub, joined by spokes near the outer face.
    const std::vector<Vec2> ring = {
        {0.36f, -0.42f}, {0.36f, 0.4f}, {0.31f, 0.4f}, {0.31f, -0.42f}, {0.36f, -0.42f}};
    Revolve(b, ring, 28, nullptr);
    const std::vector<Vec2> hub = {
        {0.0f, 0.46f}, {0.09f, 0.45f}, {0.11f, 0.3f}, {0.11f, -0.3f}, {0.0f, -0.3f}};
    Revolve(b, hub, 16, nullptr);
    // One pass serves both solids, told apart by radius: the hub stays within 0.11 and is judged
    // from its centre at y 0.08, the ring from the middle of its 0.31 to 0.36 wall. It runs before
    // the spokes are added, as neither rule fits them and RoundedBox has already turned them
    // outwards.
    b.OrientOutward([](Vec3 p) {
        const float r = std::sqrt(p.x * p.x + p.z * p.z);
        if (r < 0.12f) return Vec3{0, 0.08f, 0};
        return Flat(p).normalized() * 0.335f + Vec3{0, Clamp(p.y, -0.38f, 0.36f), 0};
    });
    const auto spoke = RoundedBox({0.07f, 0.12f, 0.24f}, 0.02f, 1);
    for (int s = 0; s < spokes; ++s) {
        const Quat q = AngleAxis(360.0f * float(s) / float(spokes), Vec3::up());
        const int base = int(b.v.size());
        // Moved out by 0.2, the 0.24 long spoke reaches from radius 0.08, within the hub, to 0.32,
        // within the ring, so both joints overlap.
        for (Vec3 p : spoke->vertices()) b.v.push_back(q * (p + Vec3{0, 0.33f, 0.2f}));
        for (int i : spoke->triangles()) b.t.push_back(base + i);
    }
    return b.Finish();
}

MeshPtr BodyMeshes::Tubes(const std::vector<std::pair<Vec3, Vec3>>& segments, float radius, int sides) {
    Builder b;
    for (auto [p0, p1] : segments) {
        const Vec3 axis = (p1 - p0).normalized();
        // Up is nearly parallel to a steep axis and would give a cross product near zero, so right
        // takes over there.
        Vec3 side = Cross(axis, std::fabs(axis.y) < 0.9f ? Vec3::up() : Vec3::right()).normalized();
        const Vec3 other = Cross(axis, side);
        const int base = int(b.v.size());
        for (int s = 0; s < sides; ++s) {
            const float a = 2 * kPi * float(s) / float(sides);
            const Vec3 off = (side * std::cos(a) + other * std::sin(a)) * radius;
            // Each tube overruns both ends by its radius, so tubes meeting at an angle overlap and
            // fill the corner. The p0 ring takes even offsets, the p1 ring odd ones.
            b.Add(p0 + off - axis * radius);
            b.Add(p1 + off + axis * radius);
        }
        for (int s = 0; s < sides; ++s) {
            const int a = base + s * 2, c = base + ((s + 1) % sides) * 2;
            b.Quad(a, a + 1, c + 1, c);
        }
        const int c0 = b.Add(p0 - axis * radius), c1 = b.Add(p1 + axis * radius);
        for (int s = 0; s < sides; ++s) {
            b.Tri(c0, base + s * 2, base + ((s + 1) % sides) * 2);
            b.Tri(c1, base + s * 2 + 1, base + ((s + 1) % sides) * 2 + 1);
        }
        const size_t from = size_t(base);
        // Orient this tube's faces away from its axis.
        for (size_t i = 0; i + 2 < b.t.size(); i += 3) {
            // Earlier tubes are already turned and must not be judged by this axis; their indices
            // lie below base.
            if (size_t(b.t[i]) < from) continue;
            const Vec3 a = b.v[size_t(b.t[i])], c1v = b.v[size_t(b.t[i + 1])], c2 = b.v[size_t(b.t[i + 2])];
            const Vec3 mid = (a + c1v + c2) / 3.0f;
            // Clamped to the segment, so the caps, which lie radius beyond the ends, get an
            // outward direction with a part along the axis.
            const float along = Clamp(Dot(mid - p0, axis), 0.0f, (p1 - p0).magnitude());
            const Vec3 onAxis = p0 + axis * along;
            Vec3 out = mid - onAxis;
            if (out.sqrMagnitude() < 1e-8f) out = Dot(mid - p0, axis) < 0 ? -axis : axis;
            if (Dot(Cross(c1v - a, c2 - a), out) < 0) std::swap(b.t[i + 1], b.t[i + 2]);
        }
    }
    return b.Finish();
}

// ---- the five models ----------------------------------------------------------------------------

namespace {

struct Model {
    std::string name;
    BodyMeshes::Loft loft;
};

// Allocated on first use, so it is ready during static initialisation, and never freed, so its
// meshes stay alive until the process ends.
std::map<std::string, MeshPtr>& Kept() {
    static auto* m = new std::map<std::string, MeshPtr>;
    return *m;
}

// Registering has to come first, as the move into the map leaves m empty. A repeated name replaces
// the earlier map entry.
void Keep(const std::string& name, MeshPtr m) {
    Mesh::Register(name, m);
    Kept()[name] = std::move(m);
}

// Glass and panels cut from the body's own surface, so they sit exactly on it.
void Glass(const std::string& model, const BodyMeshes::Loft& l, const char* part, float z0, float z1,
           float t0, float t1, Vec3 centre) {
    // The lift equals the 0.012 gap between BuildPatch's two sheets, so the inner sheet falls on
    // the body surface and the outer one just above it.
    Keep(model + " " + part, BodyMeshes::BuildPatch(l, z0, z1, t0, t1, 10, 8, 0.012f, centre));
}

void SideWindows(const std::string& model, const BodyMeshes::Loft& l, float z0, float z1, float h0, float h1,
                 Vec3 centreRight) {
    const float r0 = l.ThetaAt(h0, false), r1 = l.ThetaAt(h1, false);
    Keep(model + " Side Window R", BodyMeshes::BuildPatch(l, z0, z1, r0, r1, 12, 6, 0.012f, centreRight));
    // On the left the angle falls as height rises, so the heights are swapped to keep the range
    // ascending. For the hatchback, 0.62 and 0.9 give about 0.03 to 0.63 on the right and 2.51 to
    // 3.11 here.
    const float l0 = l.ThetaAt(h1, true), l1 = l.ThetaAt(h0, true);
    Keep(model + " Side Window L", BodyMeshes::BuildPatch(l, z0, z1, l0, l1, 12, 6, 0.012f,
                                                          {-centreRight.x, centreRight.y, centreRight.z}));
}

void Body(const std::string& model, const BodyMeshes::Loft& l) {
    Keep(model + " Body", BodyMeshes::BuildLoft(l, 64, 48));
    Keep(model + " Hull", BodyMeshes::BuildLoft(l, 5, 6));
}

void Hatchback() {
    const std::string m = "Hatchback";
    BodyMeshes::Loft l;
    l.squareness = 0.42f;
    // Each key holds z, bottom, top, half width, half roof width and belt, ordered from back to
    // front as At requires.
    l.keys = {
        {-1.86f, 0.08f, 0.66f, 0.78f, 0.70f, 0.62f}, {-1.72f, 0.02f, 1.02f, 0.83f, 0.64f, 0.62f},
        {-1.05f, 0.0f, 1.13f, 0.84f, 0.64f, 0.62f},  {0.3f, 0.0f, 1.1f, 0.84f, 0.63f, 0.62f},
        {0.95f, 0.0f, 0.67f, 0.84f, 0.78f, 0.62f},   {1.72f, 0.04f, 0.58f, 0.82f, 0.76f, 0.58f},
        {1.86f, 0.1f, 0.46f, 0.78f, 0.72f, 0.5f},
    };
    l.arches = {{1.28f, 0.42f, 0.4f}, {-1.2f, 0.42f, 0.4f}};
    Body(m, l);
    // Cut ranges are tied to the keys: the windscreen lies on the slope where the top drops from
    // 1.1 at z 0.3 to 0.67 at 0.95, and the bonnet starts past it, so moving a key means moving
    // these too. The part's origin is halfway along its z range: (0.38 + 0.86) / 2 = 0.62.
    Glass(m, l, "Windscreen", 0.38f, 0.86f, kPi * 0.5f - 0.95f, kPi * 0.5f + 0.95f, {0, 0.9f, 0.62f});
    Glass(m, l, "Rear Window", -1.84f, -1.74f, kPi * 0.5f - 0.95f, kPi * 0.5f + 0.95f, {0, 0.86f, -1.8f});
    SideWindows(m, l, -1.5f, 0.25f, 0.62f, 0.9f, {0.72f, 0.86f, -0.55f});
    Keep(m + " Bonnet", BodyMeshes::BuildPatch(l, 1.0f, 1.7f, kPi * 0.5f - 1.1f, kPi * 0.5f + 1.1f, 12, 12,
                                               0.01f, {0, 0.64f, 1.35f}));
}

void Coupe() {
    const std::string m = "Coupe";
    BodyMeshes::Loft l;
    l.squareness = 0.4f;
    l.keys = {
        {-2.1f, 0.1f, 0.62f, 0.86f, 0.8f, 0.6f},   {-1.9f, 0.02f, 0.7f, 0.9f, 0.8f, 0.62f},
        {-1.1f, 0.0f, 0.74f, 0.91f, 0.7f, 0.58f},  {-0.5f, 0.0f, 0.98f, 0.91f, 0.62f, 0.58f},
        {0.05f, 0.0f, 0.96f, 0.91f, 0.62f, 0.56f}, {0.75f, 0.0f, 0.56f, 0.9f, 0.82f, 0.52f},
        {1.9f, 0.02f, 0.44f, 0.86f, 0.8f, 0.44f},  {2.12f, 0.08f, 0.32f, 0.78f, 0.74f, 0.32f},
    };
    l.arches = {{1.38f, 0.44f, 0.42f}, {-1.3f, 0.44f, 0.42f}};
    Body(m, l);
    Glass(m, l, "Windscreen", 0.12f, 0.66f, kPi * 0.5f - 0.95f, kPi * 0.5f + 0.95f, {0, 0.76f, 0.4f});
    // This glass lies on the slope from the roof, 0.98 high at z -0.5, down to 0.74 at -1.1.
    Glass(m, l, "Rear Window", -1.05f, -0.55f, kPi * 0.5f - 0.95f, kPi * 0.5f + 0.95f, {0, 0.84f, -0.8f});
    SideWindows(m, l, -0.95f, 0.1f, 0.6f, 0.9f, {0.74f, 0.78f, -0.42f});
    Keep(m + " Bonnet", BodyMeshes::BuildPatch(l, 0.9f, 1.85f, kPi * 0.5f - 1.1f, kPi * 0.5f + 1.1f, 14, 12,
                                               0.01f, {0, 0.5f, 1.38f}));
    Keep(m + " Spoiler", BodyMeshes::RoundedBox({1.76f, 0.05f, 0.34f}, 0.02f, 2));
    Keep(m + " Spoiler Posts",
         BodyMeshes::Tubes({{{-0.6f, -0.2f, 0}, {-0.6f, 0.0f, 0}}, {{0.6f, -0.2f, 0}, {0.6f, 0.0f, 0}}},
                           0.03f));
}

void Pickup() {
    const std::string m = "Pickup";
    // The loft is the cab and the bonnet; the open bed behind it is a mesh of its own.
    BodyMeshes::Loft l;
    l.squareness = 0.3f;
    l.keys = {
        {-0.3f, 0.12f, 1.5f, 0.95f, 0.82f, 1.02f},  {-0.15f, 0.1f, 1.56f, 0.95f, 0.84f, 1.02f},
        {0.95f, 0.1f, 1.52f, 0.95f, 0.84f, 1.02f},  {1.5f, 0.1f, 1.08f, 0.95f, 0.9f, 1.0f},
        {2.55f, 0.14f, 0.98f, 0.93f, 0.88f, 0.94f}, {2.7f, 0.22f, 0.84f, 0.9f, 0.85f, 0.84f},
    };
    l.arches = {{1.65f, 0.5f, 0.55f}};
    l.endRound = 0.08f;
    Body(m, l);
    Glass(m, l, "Windscreen", 1.02f, 1.42f, kPi * 0.5f - 0.95f, kPi * 0.5f + 0.95f, {0, 1.3f, 1.22f});
    Glass(m, l, "Rear Window", -0.36f, -0.31f, kPi * 0.5f - 0.9f, kPi * 0.5f + 0.9f, {0, 1.3f, -0.36f});
    SideWindows(m, l, -0.1f, 0.95f, 0.65f, 0.92f, {0.88f, 1.28f, 0.42f});
    Keep(m + " Bonnet", BodyMeshes::BuildPatch(l, 1.6f, 2.5f, kPi * 0.5f - 1.15f, kPi * 0.5f + 1.15f, 12, 12,
                                               0.01f, {0, 1.02f, 2.05f}));
    // Bed: floor and two side walls (open at the top; the tailgate closes the back).
    Builder bed;
    bed.Append(*BodyMeshes::RoundedBox({1.9f, 0.14f, 1.95f}, 0.04f, 2), {0, 0.28f, -1.32f});
    bed.Append(*BodyMeshes::RoundedBox({0.1f, 0.62f, 1.95f}, 0.04f, 2), {-0.9f, 0.62f, -1.32f});
    bed.Append(*BodyMeshes::RoundedBox({0.1f, 0.62f, 1.95f}, 0.04f, 2), {0.9f, 0.62f, -1.32f});
    // Closes the bed towards the cab: it spans z -0.38 to -0.28 and so overlaps the cab's back end
    // at -0.3.
    bed.Append(*BodyMeshes::RoundedBox({1.9f, 0.62f, 0.1f}, 0.04f, 2), {0, 0.62f, -0.33f});
    // Lower sides below the bed down to the sills, with the rear arches left open.
    bed.Append(*BodyMeshes::RoundedBox({1.9f, 0.22f, 0.42f}, 0.04f, 2), {0, 0.26f, -2.08f});
    // The boxes arrive with outward winding and Append only shifts them, so no OrientOutward pass
    // is needed; a single reference point would not suit this hollow shape.
    auto bedMesh = bed.Finish();
    Keep(m + " Bed", bedMesh);
    Keep(m + " Tailgate", BodyMeshes::RoundedBox({1.84f, 0.6f, 0.08f}, 0.03f, 2));
}

void Offroader() {
    const std::string m = "Offroader";
    BodyMeshes::Loft l;
    l.squareness = 0.22f;
    l.keys = {
        {-2.62f, 0.3f, 1.5f, 1.0f, 0.92f, 1.12f},   {-2.5f, 0.28f, 1.58f, 1.04f, 0.94f, 1.12f},
        {0.35f, 0.28f, 1.62f, 1.04f, 0.94f, 1.12f}, {0.95f, 0.28f, 1.62f, 1.04f, 0.94f, 1.12f},
        {1.55f, 0.28f, 1.2f, 1.04f, 1.0f, 1.1f},    {2.5f, 0.32f, 1.1f, 1.02f, 0.98f, 1.04f},
        {2.62f, 0.4f, 0.98f, 0.98f, 0.94f, 0.96f},
    };
    l.arches = {{1.7f, 0.56f, 0.72f}, {0.0f, 0.56f, 0.72f}, {-1.7f, 0.56f, 0.72f}};
    l.endRound = 0.08f;
    Body(m, l);
    Glass(m, l, "Windscreen", 1.0f, 1.5f, kPi * 0.5f - 0.95f, kPi * 0.5f + 0.95f, {0, 1.4f, 1.28f});
    Glass(m, l, "Rear Window", -2.62f, -2.58f, kPi * 0.5f - 0.9f, kPi * 0.5f + 0.9f, {0, 1.4f, -2.62f});
    SideWindows(m, l, -2.2f, 0.9f, 0.62f, 0.9f, {0.98f, 1.36f, -0.65f});
    Keep(m + " Bonnet", BodyMeshes::BuildPatch(l, 1.62f, 2.45f, kPi * 0.5f - 1.2f, kPi * 0.5f + 1.2f, 12, 12,
                                               0.01f, {0, 1.18f, 2.02f}));
    // Roll cage over the roof: hoops front and back, rails along the sides, a cross brace.
    const float y0 = 1.6f, y1 = 2.02f, x = 0.9f;
    // The last three tubes are not on the roof: they form a bar ahead of the nose, where the
    // loft's last key is at z 2.62.
    Keep(m + " Cage", BodyMeshes::Tubes(
                          {
                              {{-x, y0, 1.05f}, {-x, y1, 0.8f}},
                              {{x, y0, 1.05f}, {x, y1, 0.8f}},
                              {{-x, y1, 0.8f}, {x, y1, 0.8f}},
                              {{-x, y0, -2.4f}, {-x, y1, -2.2f}},
                              {{x, y0, -2.4f}, {x, y1, -2.2f}},
                              {{-x, y1, -2.2f}, {x, y1, -2.2f}},
                              {{-x, y1, 0.8f}, {-x, y1, -2.2f}},
                              {{x, y1, 0.8f}, {x, y1, -2.2f}},
                              {{-x, y1, -0.7f}, {x, y1, -0.7f}},
                              {{-x, y1, 0.8f}, {x, y1, -2.2f}},
                              {{-x, 0.62f, 2.72f}, {x, 0.62f, 2.72f}},
                              {{-x, 0.62f, 2.72f}, {-x, 1.0f, 2.62f}},
                              {{x, 0.62f, 2.72f}, {x, 1.0f, 2.62f}},
                          },
                          0.045f));
}

void Hover() {
    const std::string m = "Hover";
    BodyMeshes::Loft l;
    l.squareness = 0.7f;
    l.keys = {
        {-2.2f, 0.22f, 0.62f, 0.82f, 0.7f, 0.58f}, {-1.6f, 0.12f, 0.72f, 1.0f, 0.78f, 0.6f},
        {0.2f, 0.1f, 0.7f, 1.0f, 0.8f, 0.6f},      {1.4f, 0.12f, 0.52f, 0.9f, 0.72f, 0.5f},
        {2.3f, 0.24f, 0.36f, 0.55f, 0.45f, 0.36f},
    };
    l.endRound = 0.2f;
    Body(m, l);
    // A bubble canopy: its own small loft, glass all round.
    BodyMeshes::Loft c;
    c.squareness = 0.9f;
    c.keys = {{-1.1f, 0.6f, 0.82f, 0.5f, 0.3f, 0.6f},
              {-0.3f, 0.6f, 1.12f, 0.62f, 0.4f, 0.6f},
              {0.7f, 0.6f, 0.9f, 0.5f, 0.3f, 0.6f}};
    c.endRound = 0.25f;
    auto canopy = BodyMeshes::BuildLoft(c, 24, 24);
    // Puts the origin in the canopy's middle: its keys run from z -1.1 to 0.7, so the centre at
    // -0.2 moves to 0.
    for (Vec3& p : canopy->EditVertices()) p -= Vec3{0, 0.85f, -0.2f};
    canopy->RecalculateNormals();
    Keep(m + " Canopy", canopy);
    // Thruster housings: short bells, their open end towards the ground along the pod's forward
    // (the hover unit turns its pod's forward down), round a glowing disc of the template's.
    Builder bell;
    Revolve(bell, {{0, 0.2f}, {0.15f, 0.2f}, {0.21f, 0.15f}, {0.25f, 0.06f}, {0.26f, 0}, {0, 0}}, 20,
            nullptr);
    bell.OrientOutward([](Vec3 p) { return Vec3{0, Clamp(p.y, 0.05f, 0.15f), 0}; });
    // A quarter turn about x takes the wide end at y 0 to face +z. It is a rotation and no mirror,
    // so the winding set above stays right, and it must precede Finish, which computes the
    // normals.
    for (Vec3& p : bell.v) p = {p.x, p.z, -p.y};
    Keep(m + " Thruster", bell.Finish());
    Keep(m + " Fin", BodyMeshes::RoundedBox({0.08f, 0.5f, 0.7f}, 0.03f, 2));
}

} // namespace

void BodyMeshes::RegisterAll() {
    // Later calls return at once. The first can come from the static initialiser below, so
    // everything used here, Mesh::Register included, must work before main.
    static bool done = false;
    if (done) return;
    done = true;
    Hatchback();
    Coupe();
    Pickup();
    Offroader();
    Hover();
    Keep("Tyre", Tyre(20));
    Keep("Rim", Rim(5));
    // Lamp and Bumper are the same unit box and differ only in their grid, 4 by 4 against 6 by 6
    // cells a face.
    Keep("Lamp", RoundedBox({1, 1, 1}, 0.3f, 2));
    Keep("Bumper", RoundedBox({1, 1, 1}, 0.3f, 3));
    Keep("Mirror", RoundedBox({0.1f, 0.12f, 0.2f}, 0.03f, 2));
}

namespace {
// Registered before any scene or template is read.
const bool kRegistered = (BodyMeshes::RegisterAll(), true);
} // namespace

} // namespace fr
