#include "physics/DentCells.h"

#include <algorithm>

namespace fr {

namespace {
constexpr uint32_t kCellSize = 32; ///< vertices a cell at most: about a hundred cells on a body
} // namespace

void DentCells::Build(const std::vector<Vec3>& verts) {
    built_ = true;
    count_ = verts.size();
    order_.clear();
    for (uint32_t i = 0; i < uint32_t(count_); ++i)
        if (verts[i].isFinite()) order_.push_back(i);
    cells_.clear();
    boxes_.clear();
    if (order_.empty()) return;
    Split(verts, 0, uint32_t(order_.size()));
    cells_.push_back(uint32_t(order_.size()));
    whole_ = boxes_[0];
    for (const Box& b : boxes_) whole_.lo = Min(whole_.lo, b.lo), whole_.hi = Max(whole_.hi, b.hi);
}

// Halves at the median of the longest side until a part is small enough; each index is sorted
// within its cell so a cell reads its vertices in memory order.
void DentCells::Split(const std::vector<Vec3>& verts, uint32_t begin, uint32_t end) {
    Box b{verts[order_[begin]], verts[order_[begin]]};
    for (uint32_t k = begin; k < end; ++k)
        b.lo = Min(b.lo, verts[order_[k]]), b.hi = Max(b.hi, verts[order_[k]]);
    if (end - begin <= kCellSize) {
        std::sort(order_.begin() + begin, order_.begin() + end);
        cells_.push_back(begin);
        boxes_.push_back(b);
        return;
    }
    const Vec3 size = b.hi - b.lo;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
    const auto along = [axis](Vec3 v) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); };
    const uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                     [&](uint32_t a, uint32_t c) { return along(verts[a]) < along(verts[c]); });
    Split(verts, begin, mid);
    Split(verts, mid, end);
}

} // namespace fr
