#pragma once
// The vertices of a deformable mesh sorted into small cells, each with a box around where its
// vertices are now, so a dent visits only the cells within its reach instead of the whole body.
//
// Why a skipped cell holds no vertex the dent would move: a dent moves a vertex v only when
// d2 = (v - q).sqrMagnitude() < r2, that is fl(fl(fl(dx * dx) + fl(dy * dy)) + fl(dz * dz)) with
// dx = fl(v.x - q.x) and so on, every operation rounded on its own (the build never fuses them).
// A cell's box [lo, hi] holds all its vertices. Per axis its gap is lo - q when q < lo, hi - q when
// q > hi, and 0 otherwise. When q < lo <= v, v - q >= lo - q > 0, and rounding never reverses an
// order, so fl(v - q) >= fl(lo - q) >= 0; when q > hi >= v, likewise |fl(v - q)| >= |fl(hi - q)|;
// otherwise the gap is 0. Squaring and adding terms that are not negative keep that order too, so
// the gap's own sqrMagnitude is at most d2 of every vertex in the cell: when it is not below r2,
// none of them is. The gap is never NaN (each component is 0 or a difference of two ordered
// numbers). A vertex gone NaN in some coordinate may fall outside its box, but its d2 is NaN and
// never below r2 either. The order cells are visited in is not the order of the vertices; nothing
// a dent does to one vertex depends on another.
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"

namespace fr {

class DentCells {
  public:
    /// Sorts these vertices into cells of a few dozen, each with its tight box. A vertex that is not
    /// finite is left out: its d2 is NaN or infinite, never below r2, so no dent moves it.
    void Build(const std::vector<Vec3>& verts);
    /// Made for a vertex array of this size (Build again otherwise).
    bool Fits(const std::vector<Vec3>& verts) const { return verts.size() == count_ && built_; }

    /// Calls fn(vertex, index) for every vertex of every cell whose box comes within r2 (squared)
    /// of q; fn returns whether it moved the vertex, and the cell's box is widened to its new place.
    template <class Fn>
    void ForEachNear(std::vector<Vec3>& verts, Vec3 q, float r2, Fn&& fn) {
        if (cells_.size() < 2 || !Near(whole_, q, r2)) return;
        for (size_t c = 0; c + 1 < cells_.size(); ++c) {
            if (!Near(boxes_[c], q, r2)) continue;
            Box box = boxes_[c];
            bool moved = false;
            for (uint32_t k = cells_[c]; k < cells_[c + 1]; ++k) {
                const uint32_t i = order_[k];
                Vec3& v = verts[i];
                if (!fn(v, size_t(i))) continue;
                moved = true;
                box.lo = Min(box.lo, v), box.hi = Max(box.hi, v);
            }
            if (!moved) continue;
            boxes_[c] = box;
            whole_.lo = Min(whole_.lo, box.lo), whole_.hi = Max(whole_.hi, box.hi);
        }
    }

  private:
    struct Box {
        Vec3 lo, hi;
    };
    static float Gap(float q, float lo, float hi) { return q < lo ? lo - q : (q > hi ? hi - q : 0.0f); }
    static bool Near(const Box& b, Vec3 q, float r2) {
        const Vec3 gap{Gap(q.x, b.lo.x, b.hi.x), Gap(q.y, b.lo.y, b.hi.y), Gap(q.z, b.lo.z, b.hi.z)};
        return gap.sqrMagnitude() < r2;
    }
    void Split(const std::vector<Vec3>& verts, uint32_t begin, uint32_t end);

    size_t count_ = 0;
    std::vector<uint32_t> order_; ///< vertex indices, cell by cell
    std::vector<uint32_t> cells_; ///< where each cell starts in order_, and the end
    std::vector<Box> boxes_;      ///< per cell: around its vertices as they are now
    Box whole_{};                 ///< around every cell
    bool built_ = false;
};

} // namespace fr
