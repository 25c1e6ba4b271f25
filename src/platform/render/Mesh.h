#pragma once
// Triangle meshes: vertex arrays in memory, uploaded to the GPU by the renderer when they change.
// Header-only (no GL, no link dependency), so physics mesh colliders can share the same meshes.
// Texture coordinates follow the usual 3D convention: v = 0 at the bottom of the image.
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Files.h"
#include "platform/core/Math.h"
#include "platform/render/GpuTrash.h"

namespace fr {

/// Axis-aligned box given by centre and half-size.
struct Bounds {
    Vec3 center;
    Vec3 extents; ///< half the size on each axis, >= 0
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    bool Contains(Vec3 p) const {
        Vec3 d = p - center;
        return std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y && std::fabs(d.z) <= extents.z;
    }
    static Bounds FromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    bool operator==(const Bounds&) const = default;
};

class Mesh {
  public:
    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() {
        if (gpu_.vertexArray) GpuTrash::VertexArrays().push_back({gpu_.vertexArray, gpu_.context});
        if (gpu_.vertexBuffer) GpuTrash::Buffers().push_back({gpu_.vertexBuffer, gpu_.context});
        if (gpu_.indexBuffer) GpuTrash::Buffers().push_back({gpu_.indexBuffer, gpu_.context});
    }

    std::string name; ///< how files and copies refer to it; may be empty

    // ---- arrays. Setting vertices recomputes the bounds; Edit* give write access in place (for
    // meshes changed every frame) and mark the mesh for upload.
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Vec3>& normals() const { return normals_; }
    const std::vector<Vec2>& uv() const { return uv_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<int>& triangles() const { return triangles_; } ///< 3 vertex indices a triangle
    int vertexCount() const { return int(vertices_.size()); }

    void SetVertices(std::vector<Vec3> v) {
        vertices_ = std::move(v);
        boundsDirty_ = true;
        Touch();
    }
    void SetNormals(std::vector<Vec3> n) {
        normals_ = std::move(n);
        Touch();
    }
    void SetUV(std::vector<Vec2> t) {
        uv_ = std::move(t);
        Touch();
    }
    void SetColors(std::vector<Color> c) {
        colors_ = std::move(c);
        Touch();
    }
    void SetTriangles(std::vector<int> t) {
        triangles_ = std::move(t);
        Touch();
    }
    std::vector<Vec3>& EditVertices() {
        boundsDirty_ = true;
        Touch();
        return vertices_;
    }
    std::vector<Vec3>& EditNormals() {
        Touch();
        return normals_;
    }
    std::vector<Vec2>& EditUV() {
        Touch();
        return uv_;
    }
    std::vector<Color>& EditColors() {
        Touch();
        return colors_;
    }
    std::vector<int>& EditTriangles() {
        Touch();
        return triangles_;
    }
    void Clear() {
        vertices_.clear(), normals_.clear(), uv_.clear(), colors_.clear(), triangles_.clear();
        boundsDirty_ = true;
        Touch();
    }

    /// Smooth normals: each vertex gets the area-weighted sum of the faces that use it (vertices
    /// not shared between faces, as on a cube's sides, give flat faces). Unused vertices get up.
    /// Written in place: a dented body recomputes its normals after every hit without allocating.
    void RecalculateNormals() {
        std::vector<Vec3>& n = normals_;
        n.assign(vertices_.size(), Vec3{});
        const size_t count = triangles_.size() / 3 * 3;
        for (size_t i = 0; i < count; i += 3) {
            size_t a = size_t(triangles_[i]), b = size_t(triangles_[i + 1]), c = size_t(triangles_[i + 2]);
            if (a >= n.size() || b >= n.size() || c >= n.size()) continue;
            // Left-handed, clockwise front faces seen from outside: (b - a) x (c - a) points out.
            Vec3 f = Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += f, n[b] += f, n[c] += f;
        }
        for (Vec3& v : n) {
            Vec3 u = v.normalized();
            v = u == Vec3{} ? Vec3::up() : u;
        }
        Touch();
    }
    void RecalculateBounds() { boundsDirty_ = true; }
    /// Bounds of the vertices in mesh space; kept up to date with every vertex change.
    const Bounds& bounds() const {
        if (boundsDirty_) {
            if (vertices_.empty()) {
                bounds_ = {};
            } else {
                Vec3 lo = vertices_[0], hi = vertices_[0];
                for (const Vec3& v : vertices_) lo = Min(lo, v), hi = Max(hi, v);
                bounds_ = Bounds::FromMinMax(lo, hi);
            }
            boundsDirty_ = false;
        }
        return bounds_;
    }

    /// The first triangle index that names a missing vertex, or -1 when every index is valid.
    int FirstBadIndex() const {
        for (size_t i = 0; i < triangles_.size(); ++i)
            if (triangles_[i] < 0 || triangles_[i] >= vertexCount()) return int(i);
        return -1;
    }

    /// A separate copy of the arrays (not of the name), e.g. for a per-object editable mesh.
    std::shared_ptr<Mesh> Clone() const {
        auto m = std::make_shared<Mesh>();
        m->vertices_ = vertices_, m->normals_ = normals_, m->uv_ = uv_, m->colors_ = colors_;
        m->triangles_ = triangles_;
        m->dynamic_ = dynamic_;
        return m;
    }

    /// A mesh rewritten most frames (tyre marks, particles): kept in a buffer meant for updates.
    void MarkDynamic() { dynamic_ = true; }
    bool dynamic() const { return dynamic_; }

    /// Bumped by every change; the renderer re-uploads when it differs from what it sent.
    uint64_t version() const { return version_; }

    /// Renderer side: the GL objects and what they hold.
    struct Gpu {
        uint32_t vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
        uint32_t context = 0; ///< GL context generation
        uint64_t version = 0;
        size_t vertexBytes = 0, indexBytes = 0; ///< allocated sizes
        int indexCount = 0;
        bool valid = false; ///< the uploaded data can be drawn
    };
    Gpu& gpu() const { return gpu_; }

    // ---- named meshes
    /// A built-in ("cube", "sphere", "quad", "plane", "cylinder"), a registered mesh, or a file
    /// "NAME.obj" under assets/meshes (loaded once); null if none. Shared: edit a Clone().
    static std::shared_ptr<Mesh> Find(std::string_view name, std::string* error = nullptr);
    /// Reads a Wavefront OBJ file: v, vt, vn and f (polygons fanned into triangles, negative
    /// indices allowed). OBJ files are right-handed: x is mirrored and the winding reversed.
    static std::shared_ptr<Mesh> LoadObj(const std::string& path, std::string* error = nullptr);
    /// Makes a mesh made in code findable by name (scene files, copies of objects).
    static void Register(const std::string& name, const std::shared_ptr<Mesh>& mesh) {
        if (mesh) mesh->name = name;
        Registered()[name] = mesh;
    }

    // ---- primitives (new meshes each call)
    static std::shared_ptr<Mesh> Cube(float size = 1);
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int slices = 24, int stacks = 16);
    static std::shared_ptr<Mesh> Quad(float size = 1);                   ///< in the xy plane, facing -z
    static std::shared_ptr<Mesh> Plane(float size = 10, int cells = 10); ///< in the xz plane, facing +y
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2, int slices = 24);

  private:
    void Touch() { ++version_; }
    static std::map<std::string, std::weak_ptr<Mesh>, std::less<>>& Registered() {
        static auto* m = new std::map<std::string, std::weak_ptr<Mesh>, std::less<>>;
        return *m;
    }

    std::vector<Vec3> vertices_;
    std::vector<Vec3> normals_;
    std::vector<Vec2> uv_;
    std::vector<Color> colors_;
    std::vector<int> triangles_;
    mutable Bounds bounds_;
    mutable bool boundsDirty_ = false;
    bool dynamic_ = false;
    uint64_t version_ = 1;
    mutable Gpu gpu_;
};

using MeshPtr = std::shared_ptr<Mesh>;

// ---- primitives ----------------------------------------------------------------------------------
// Front faces are clockwise seen from outside (left-handed space, as the renderer culls).

inline std::shared_ptr<Mesh> Mesh::Cube(float size) {
    auto m = std::make_shared<Mesh>();
    const float h = size * 0.5f;
    std::vector<Vec3> v, n;
    std::vector<Vec2> t;
    std::vector<int> tri;
    // Each face: normal, and two axes (right, up) as seen from outside.
    const Vec3 faces[6][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (auto& f : faces) {
        int base = int(v.size());
        const Vec2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (Vec2 c : corners) {
            v.push_back((f[0] + f[1] * (c.x * 2 - 1) + f[2] * (c.y * 2 - 1)) * h);
            n.push_back(f[0]);
            t.push_back(c);
        }
        tri.insert(tri.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(t));
    m->SetTriangles(std::move(tri));
    return m;
}

inline std::shared_ptr<Mesh> Mesh::Sphere(float radius, int slices, int stacks) {
    auto m = std::make_shared<Mesh>();
    slices = std::max(slices, 3), stacks = std::max(stacks, 2);
    std::vector<Vec3> v, n;
    std::vector<Vec2> t;
    std::vector<int> tri;
    for (int i = 0; i <= stacks; ++i) {
        float lat = kPi * float(i) / float(stacks); // 0 at the top
        for (int j = 0; j <= slices; ++j) {
            float lon = 2 * kPi * float(j) / float(slices);
            Vec3 d{std::sin(lat) * std::sin(lon), std::cos(lat), std::sin(lat) * std::cos(lon)};
            v.push_back(d * radius);
            n.push_back(d);
            t.push_back({float(j) / float(slices), 1.0f - float(i) / float(stacks)});
        }
    }
    const int row = slices + 1;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            int a = i * row + j, b = a + row;
            tri.insert(tri.end(), {a, b + 1, a + 1, a, b, b + 1});
        }
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(t));
    m->SetTriangles(std::move(tri));
    return m;
}

inline std::shared_ptr<Mesh> Mesh::Quad(float size) {
    auto m = std::make_shared<Mesh>();
    const float h = size * 0.5f;
    m->SetVertices({{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}});
    m->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    m->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    return m;
}

inline std::shared_ptr<Mesh> Mesh::Plane(float size, int cells) {
    auto m = std::make_shared<Mesh>();
    cells = std::max(cells, 1);
    std::vector<Vec3> v, n;
    std::vector<Vec2> t;
    std::vector<int> tri;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            float u = float(x) / float(cells), w = float(z) / float(cells);
            v.push_back({(u - 0.5f) * size, 0, (w - 0.5f) * size});
            n.push_back(Vec3::up());
            t.push_back({u, w});
        }
    const int row = cells + 1;
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            int a = z * row + x, b = a + row;
            tri.insert(tri.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(t));
    m->SetTriangles(std::move(tri));
    return m;
}

inline std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int slices) {
    auto m = std::make_shared<Mesh>();
    slices = std::max(slices, 3);
    std::vector<Vec3> v, n;
    std::vector<Vec2> t;
    std::vector<int> tri;
    const float h = height * 0.5f;
    for (int j = 0; j <= slices; ++j) { // side: pairs of bottom/top vertices
        float a = 2 * kPi * float(j) / float(slices);
        Vec3 d{std::sin(a), 0, std::cos(a)};
        v.push_back({d.x * radius, -h, d.z * radius});
        v.push_back({d.x * radius, h, d.z * radius});
        n.push_back(d), n.push_back(d);
        t.push_back({float(j) / float(slices), 0}), t.push_back({float(j) / float(slices), 1});
    }
    for (int j = 0; j < slices; ++j) {
        int a = j * 2;
        tri.insert(tri.end(), {a, a + 3, a + 1, a, a + 2, a + 3});
    }
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap ? h : -h;
        Vec3 nn{0, cap ? 1.0f : -1.0f, 0};
        int centre = int(v.size());
        v.push_back({0, y, 0}), n.push_back(nn), t.push_back({0.5f, 0.5f});
        for (int j = 0; j <= slices; ++j) {
            float a = 2 * kPi * float(j) / float(slices);
            v.push_back({std::sin(a) * radius, y, std::cos(a) * radius});
            n.push_back(nn);
            t.push_back({0.5f + std::sin(a) * 0.5f, 0.5f + std::cos(a) * 0.5f});
        }
        for (int j = 0; j < slices; ++j) {
            int a = centre + 1 + j;
            if (cap)
                tri.insert(tri.end(), {centre, a, a + 1});
            else
                tri.insert(tri.end(), {centre, a + 1, a});
        }
    }
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(t));
    m->SetTriangles(std::move(tri));
    return m;
}

inline std::shared_ptr<Mesh> Mesh::LoadObj(const std::string& path, std::string* error) {
    std::string text, why;
    if (!ReadDataFile(path, text, why)) {
        if (error) *error = why;
        return nullptr;
    }
    std::istringstream in(text);
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> tex;
    std::vector<Vec3> outPos, outNrm;
    std::vector<Vec2> outTex;
    std::vector<int> tri;
    std::map<std::tuple<int, int, int>, int> corners; ///< (v, vt, vn) -> output vertex
    bool anyNormal = false;
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = path + ":" + std::to_string(lineNo) + ": " + what;
        return nullptr;
    };
    // 1-based, or negative from the end; 0 means absent.
    auto resolve = [](int i, size_t n) { return i > 0 ? i - 1 : (i < 0 ? int(n) + i : -1); };
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "v" || tag == "vn") {
            Vec3 v;
            if (!(ls >> v.x >> v.y >> v.z)) return fail("expected three numbers");
            (tag == "v" ? pos : nrm).push_back({-v.x, v.y, v.z});
        } else if (tag == "vt") {
            Vec2 t;
            if (!(ls >> t.x >> t.y)) return fail("expected two numbers");
            tex.push_back(t);
        } else if (tag == "f") {
            std::vector<int> face;
            std::string c;
            while (ls >> c) {
                int idx[3] = {0, 0, 0};
                size_t start = 0;
                for (int k = 0; k < 3 && start <= c.size(); ++k) {
                    size_t slash = c.find('/', start);
                    std::string part =
                        c.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                    if (!part.empty()) {
                        try {
                            idx[k] = std::stoi(part);
                        } catch (...) {
                            return fail("bad face index \"" + c + "\"");
                        }
                    }
                    if (slash == std::string::npos) break;
                    start = slash + 1;
                }
                int v = resolve(idx[0], pos.size()), t = resolve(idx[1], tex.size()),
                    n = resolve(idx[2], nrm.size());
                if (v < 0 || v >= int(pos.size()) || t >= int(tex.size()) || n >= int(nrm.size()) ||
                    (idx[1] && t < 0) || (idx[2] && n < 0))
                    return fail("face index out of range \"" + c + "\"");
                auto key = std::make_tuple(v, t, n);
                auto it = corners.find(key);
                if (it == corners.end()) {
                    it = corners.emplace(key, int(outPos.size())).first;
                    outPos.push_back(pos[size_t(v)]);
                    outTex.push_back(t >= 0 ? tex[size_t(t)] : Vec2{});
                    outNrm.push_back(n >= 0 ? nrm[size_t(n)] : Vec3{});
                    anyNormal |= n >= 0;
                }
                face.push_back(it->second);
            }
            if (face.size() < 3) return fail("a face needs three corners");
            for (size_t k = 1; k + 1 < face.size(); ++k)
                tri.insert(tri.end(), {face[0], face[k + 1], face[k]});
        }
    }
    if (tri.empty()) {
        if (error) *error = path + ": no faces";
        return nullptr;
    }
    auto m = std::make_shared<Mesh>();
    m->SetVertices(std::move(outPos));
    m->SetUV(std::move(outTex));
    m->SetTriangles(std::move(tri));
    if (anyNormal)
        m->SetNormals(std::move(outNrm));
    else
        m->RecalculateNormals();
    return m;
}

inline std::shared_ptr<Mesh> Mesh::Find(std::string_view name, std::string* error) {
    auto& reg = Registered();
    if (auto it = reg.find(name); it != reg.end())
        if (auto m = it->second.lock()) return m;
    // Built-ins live for the whole run once asked for.
    static auto* builtins = new std::map<std::string, std::shared_ptr<Mesh>, std::less<>>;
    if (auto it = builtins->find(name); it != builtins->end()) return it->second;
    std::shared_ptr<Mesh> m;
    if (name == "cube")
        m = Cube();
    else if (name == "sphere")
        m = Sphere();
    else if (name == "quad")
        m = Quad();
    else if (name == "plane")
        m = Plane();
    else if (name == "cylinder")
        m = Cylinder();
    else if (name.size() > 4 && name.substr(name.size() - 4) == ".obj") {
        // Mesh files stay inside assets/meshes.
        if (name.find("..") != std::string_view::npos || name.front() == '/' ||
            name.find('\\') != std::string_view::npos) {
            if (error) *error = "bad mesh name \"" + std::string(name) + "\"";
            return nullptr;
        }
        m = LoadObj(AssetPath("meshes/" + std::string(name)), error);
    } else if (error) {
        *error = "unknown mesh \"" + std::string(name) + "\"";
    }
    if (!m) return nullptr;
    m->name = std::string(name);
    builtins->emplace(std::string(name), m);
    return m;
}

/// A mesh setting; defined in platform/render/MeshCodec.h, for the files that register one.
template <>
struct FieldCodec<MeshPtr>;

} // namespace fr
