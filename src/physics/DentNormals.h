#pragma once
// The smooth normals of a dented mesh, kept up to date around the vertices a dent moved instead of
// over the whole body. A hit moves a few hundred of a body's thousands of vertices; only the faces
// touching them and the normals of their corners are worked out again, in the same order as a full
// recalculation, so the normals come out bit for bit the same as Mesh::RecalculateNormals().
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace fr {

class DentNormals {
  public:
    /// Makes room for a mesh of this shape (at set-up, so a dent allocates nothing).
    void Reserve(const Mesh& m);
    /// Reserve, and works out now what a full recalculation gives for the mesh as it stands, so its
    /// first dent (and the first after Restore) only works around the moved vertices.
    void Prepare(const Mesh& m);
    /// After a repair put the prepared vertices back: the prepared normals, as a full recalculation
    /// would give them. False (nothing done) when nothing matching was prepared.
    bool Restore(Mesh& m);
    /// Notes that vertex i has moved since the last Update.
    void Moved(size_t i) {
        if (i < marks_.size() && !(marks_[i] & kMoved)) {
            marks_[i] |= kMoved;
            moved_.push_back(int(i));
        }
    }
    /// The mesh's normals for its current vertices. Only the moved vertices' surroundings are worked
    /// out when this object wrote the normals last and nothing else has changed the mesh since its
    /// vertices were set; otherwise the whole mesh is recalculated.
    void Update(Mesh& m, bool meshUntouched);
    /// The mesh has not been changed by anyone else since the last Update.
    bool Untouched(const Mesh& m) const { return (valid_ || prepared_) && m.version() == version_; }
    /// The next Update recalculates everything (the normals were left stale or rewritten elsewhere).
    void Forget();

  private:
    static constexpr uint8_t kMoved = 1, kCorner = 2;
    static bool Valid(const std::vector<int>& t, size_t tri, size_t n) {
        return size_t(t[3 * tri]) < n && size_t(t[3 * tri + 1]) < n && size_t(t[3 * tri + 2]) < n;
    }
    void Corners(const std::vector<int>& triangles, size_t vertexCount);
    void Full(Mesh& m);
    void Faces(const std::vector<Vec3>& v, const std::vector<int>& t, std::vector<Vec3>& normals);
    void ClearMoved();

    bool valid_ = false;           ///< faces_ and the mesh's normals match its vertices
    bool prepared_ = false;        ///< faces_ and fresh_ match its vertices; its normals are its own
    uint64_t version_ = 0;         ///< the mesh's version right after our last write
    size_t vertexCount_ = 0;       ///< the mesh the corner lists were made for
    std::vector<int> triangles_;   ///< and its triangles
    std::vector<int> cornerStart_; ///< per vertex: where its triangles start in cornerTris_
    std::vector<int> cornerTris_;  ///< triangles by corner vertex, in triangle order
    std::vector<Vec3> faces_;      ///< per triangle: (b - a) x (c - a)
    std::vector<Vec3> freshVerts_, fresh_, freshFaces_; ///< the prepared vertices, their normals, faces
    std::vector<uint8_t> marks_;                        ///< per vertex: kMoved, kCorner
    std::vector<uint8_t> triMarks_;                     ///< per triangle: its face is due
    std::vector<int> moved_, dueTris_, corners_;
};

} // namespace fr
