#include "physics/DentNormals.h"

#include <cstring>

namespace fr {

void DentNormals::Reserve(const Mesh& m) {
    const size_t n = m.vertices().size(), tris = m.triangles().size() / 3;
    triangles_.reserve(3 * tris);
    cornerStart_.reserve(n + 1);
    cornerTris_.reserve(3 * tris);
    faces_.reserve(tris);
    triMarks_.reserve(tris);
    dueTris_.reserve(tris);
    moved_.reserve(n);
    corners_.reserve(n);
    marks_.assign(n, 0);
}

void DentNormals::Prepare(const Mesh& m) {
    Reserve(m);
    const std::vector<Vec3>& v = m.vertices();
    const std::vector<int>& t = m.triangles();
    Corners(t, v.size());
    fresh_.assign(v.size(), Vec3{});
    Faces(v, t, fresh_);
    freshFaces_ = faces_;
    freshVerts_ = v;
    prepared_ = true;
    valid_ = false;
    version_ = m.version();
}

bool DentNormals::Restore(Mesh& m) {
    const std::vector<Vec3>& v = m.vertices();
    if (fresh_.empty() || v.size() != vertexCount_ || fresh_.size() != vertexCount_ ||
        freshVerts_.size() != v.size() || m.triangles() != triangles_ ||
        std::memcmp(v.data(), freshVerts_.data(), v.size() * sizeof(Vec3)) != 0)
        return false;
    m.EditNormals() = fresh_;
    faces_ = freshFaces_;
    ClearMoved();
    valid_ = true;
    version_ = m.version();
    return true;
}

void DentNormals::Forget() {
    valid_ = false;
    prepared_ = false;
    ClearMoved();
}

void DentNormals::ClearMoved() {
    for (int i : moved_) marks_[size_t(i)] = 0;
    moved_.clear();
}

// The corner lists by counting: each vertex's triangles in triangle order, a triangle once for each
// corner it has there, just as the full recalculation adds the faces up. Triangles naming a missing
// vertex are left out there, so here too.
void DentNormals::Corners(const std::vector<int>& t, size_t n) {
    const size_t count = t.size() / 3;
    vertexCount_ = n;
    triangles_ = t;
    marks_.assign(n, 0);
    moved_.clear();
    faces_.assign(count, Vec3{});
    triMarks_.assign(count, 0);
    cornerStart_.assign(n + 1, 0);
    for (size_t tri = 0; tri < count; ++tri)
        if (Valid(t, tri, n))
            for (size_t k = 0; k < 3; ++k) ++cornerStart_[size_t(t[3 * tri + k]) + 1];
    for (size_t i = 0; i < n; ++i) cornerStart_[i + 1] += cornerStart_[i];
    cornerTris_.assign(size_t(cornerStart_[n]), 0);
    corners_.assign(cornerStart_.begin(), cornerStart_.end() - 1); // next free slot per vertex
    for (size_t tri = 0; tri < count; ++tri)
        if (Valid(t, tri, n))
            for (size_t k = 0; k < 3; ++k) cornerTris_[size_t(corners_[size_t(t[3 * tri + k])]++)] = int(tri);
    corners_.clear();
}

// Everything again, in the order Mesh::RecalculateNormals() takes (the test holds the two to the bit),
// keeping each face for the next dent.
void DentNormals::Full(Mesh& m) {
    const std::vector<Vec3>& v = m.vertices();
    const std::vector<int>& t = m.triangles();
    const size_t n = v.size();
    if (n != vertexCount_ || t != triangles_) Corners(t, n);
    std::vector<Vec3>& normals = m.EditNormals();
    normals.assign(n, Vec3{});
    Faces(v, t, normals);
    ClearMoved();
    valid_ = true;
}

// Every face, kept, and the normals (zeroed, one a vertex) summed from them and made unit.
void DentNormals::Faces(const std::vector<Vec3>& v, const std::vector<int>& t, std::vector<Vec3>& normals) {
    const size_t n = v.size(), count = t.size() / 3;
    for (size_t tri = 0; tri < count; ++tri) {
        if (!Valid(t, tri, n)) continue;
        const size_t a = size_t(t[3 * tri]), b = size_t(t[3 * tri + 1]), c = size_t(t[3 * tri + 2]);
        const Vec3 f = Cross(v[b] - v[a], v[c] - v[a]);
        faces_[tri] = f;
        normals[a] += f, normals[b] += f, normals[c] += f;
    }
    for (Vec3& x : normals) {
        const Vec3 u = x.normalized();
        x = u == Vec3{} ? Vec3::up() : u;
    }
}

void DentNormals::Update(Mesh& m, bool meshUntouched) {
    // The first dent on prepared vertices: the normals a full recalculation gives before the dent,
    // and then only the moved vertices' surroundings.
    if (!valid_ && prepared_ && meshUntouched && m.vertices().size() == vertexCount_ &&
        fresh_.size() == vertexCount_ && m.triangles().size() / 3 == faces_.size()) {
        m.EditNormals() = fresh_;
        valid_ = true;
    }
    prepared_ = false;
    // A normal worked out around the moved vertices costs about twice what it costs in a full pass:
    // a dent moving more than half of the mesh is done whole.
    if (!meshUntouched || !valid_ || m.vertices().size() != vertexCount_ ||
        m.normals().size() != vertexCount_ || m.triangles().size() / 3 != faces_.size() ||
        moved_.size() * 2 > vertexCount_) {
        Full(m);
        version_ = m.version();
        return;
    }
    const std::vector<Vec3>& v = m.vertices();
    const std::vector<int>& t = m.triangles();
    // The faces around each moved vertex, and the corners of those faces.
    for (int i : moved_)
        for (int k = cornerStart_[size_t(i)]; k < cornerStart_[size_t(i) + 1]; ++k) {
            const size_t tri = size_t(cornerTris_[size_t(k)]);
            if (triMarks_[tri]) continue;
            triMarks_[tri] = 1;
            dueTris_.push_back(int(tri));
        }
    for (int tri : dueTris_) {
        const size_t at = 3 * size_t(tri);
        const size_t a = size_t(t[at]), b = size_t(t[at + 1]), c = size_t(t[at + 2]);
        faces_[size_t(tri)] = Cross(v[b] - v[a], v[c] - v[a]);
        triMarks_[size_t(tri)] = 0;
        for (size_t corner : {a, b, c})
            if (!(marks_[corner] & kCorner)) {
                marks_[corner] |= kCorner;
                corners_.push_back(int(corner));
            }
    }
    dueTris_.clear();
    // Each corner's normal summed again from nothing, in triangle order.
    std::vector<Vec3>& normals = m.EditNormals();
    for (int i : corners_) {
        Vec3 sum{};
        for (int k = cornerStart_[size_t(i)]; k < cornerStart_[size_t(i) + 1]; ++k)
            sum += faces_[size_t(cornerTris_[size_t(k)])];
        const Vec3 u = sum.normalized();
        normals[size_t(i)] = u == Vec3{} ? Vec3::up() : u;
        marks_[size_t(i)] &= uint8_t(~kCorner);
    }
    corners_.clear();
    ClearMoved();
    version_ = m.version();
}

} // namespace fr
