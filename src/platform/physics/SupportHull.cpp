#include "platform/physics/SupportHull.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace fr::phys {

namespace {

constexpr int kFaces = 6;
// Directions with their largest component in [2^-40, 2^40] and points within 2^40 of the origin
// keep every product and sum of a dot finite (under 2^82) and the error of an underflowing product
// (2^-150 each) below kAbsSlack once divided by that component.
constexpr float kMinDir = 0x1p-40f;
constexpr float kMaxDir = 0x1p40f;
constexpr float kMaxCoord = 0x1p40f;
constexpr double kAbsSlack = 1e-30;
// Twice gamma_3 = 3u / (1 - 3u), u = 2^-24 (1.79e-7): the float dots' rounding, with room for the
// table's own double arithmetic (below 1e-15 of the same sums).
constexpr double kRelSlack = 2 * (3 * 0x1p-24 / (1 - 3 * 0x1p-24));
// The cells are widened by this on every side, far above the rounding of picking a cell (a
// division, an add and a multiply near 1: below 1e-6).
constexpr double kWiden = 1e-5;

inline float Dot(const btVector3& p, const btVector3& v) {
    return p.x() * v.x() + p.y() * v.y() + p.z() * v.z();
}

/// The cell of `v`, or -1 where `v` takes the full scan.
[[gnu::always_inline]] inline int CellOf(const btVector3& v) {
    const float ax = std::fabs(v.x()), ay = std::fabs(v.y()), az = std::fabs(v.z());
    if (!(ax <= kMaxDir && ay <= kMaxDir && az <= kMaxDir)) return -1; // also NaN
    // The largest component m picks the face; the next two (m + 1, m + 2 round the axes) place it.
    float big, a, b;
    int face;
    if (ax >= ay && ax >= az) {
        big = ax, a = v.y(), b = v.z(), face = v.x() < 0 ? 1 : 0;
    } else if (ay >= az) {
        big = ay, a = v.z(), b = v.x(), face = v.y() < 0 ? 3 : 2;
    } else {
        big = az, a = v.x(), b = v.y(), face = v.z() < 0 ? 5 : 4;
    }
    if (!(big >= kMinDir)) return -1; // zero or too small
    // |a|, |b| <= big, so the rounded quotients are in [-1, 1] and the cells in [0, kCells].
    constexpr int k = SupportHull::kCells;
    constexpr float half = 0.5f * float(k);
    int i = int((a / big + 1.0f) * half), j = int((b / big + 1.0f) * half);
    if (i >= k) i = k - 1;
    if (j >= k) j = k - 1;
    return (face * k + i) * k + j;
}

} // namespace

SupportHull::SupportHull() { m_shapeType = kSupportHullType; }

void SupportHull::addPoint(const btVector3& point, bool recalculateLocalAabb) {
    btConvexHullShape::addPoint(point, recalculateLocalAabb);
    Forget();
}

void SupportHull::Forget() {
    calls_ = 0;
    cells_.clear();
    tablePoints_ = 0;
    ready_ = -1;
}

int SupportHull::FullScan(const btVector3& v) const {
    const btVector3* p = getUnscaledPoints();
    const int n = getNumPoints();
    float best = -FLT_MAX;
    int index = -1;
    for (int i = 0; i < n; ++i) {
        const float d = Dot(p[i], v);
        if (d > best) {
            best = d;
            index = i;
        }
    }
    return index;
}

void SupportHull::Reserve() const {
    const int n = getNumPoints();
    if (n < kMinPoints || n > kMaxPoints) return;
    const size_t count = size_t(n);
    l1_.reserve(count);
    for (Buffer<double>& axis : coords_) axis.reserve(count);
    scratch_.reserve(count);
    survivors_.reserve(count);
    kept_.reserve(count);
    all_.reserve(count);
    cells_.reserve(size_t(kFaces * kCells * kCells));
    coarse_.reserve(size_t(kFaces * kCoarse * kCoarse));
    // Room for four points a cell and half the points a coarse cell, far above what hulls use (two
    // or three, and a sixth); a cell that finds no room is scanned whole.
    candidates_.reserve(size_t(kFaces * kCells * kCells) * 4);
    coarsePoints_.reserve(size_t(kFaces * kCoarse * kCoarse) * std::max<size_t>(count / 2, 1));
}

void SupportHull::MakeTable() const {
    const int n = getNumPoints();
    tablePoints_ = n;
    ready_ = -1;
    cells_.clear();
    if (n < kMinPoints || n > kMaxPoints) return;
    Reserve(); // nothing left to do where HullFrom reserved
    const btVector3* p = getUnscaledPoints();
    l1_.resize(size_t(n));
    for (Buffer<double>& axis : coords_) axis.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const float ax = std::fabs(p[i].x()), ay = std::fabs(p[i].y()), az = std::fabs(p[i].z());
        if (!(ax <= kMaxCoord && ay <= kMaxCoord && az <= kMaxCoord)) return; // scanned whole
        l1_[size_t(i)] = double(ax) + double(ay) + double(az);
        for (int k = 0; k < 3; ++k) coords_[size_t(k)][size_t(i)] = double(p[i][k]);
    }
    scratch_.resize(size_t(n));
    all_.resize(size_t(n));
    for (int i = 0; i < n; ++i) all_[size_t(i)] = uint16_t(i);
    cells_.assign(size_t(kFaces * kCells * kCells), Cell{});
    coarse_.assign(size_t(kFaces * kCoarse * kCoarse), Cell{});
    candidates_.clear();
    coarsePoints_.clear();
    ready_ = n;
}

void SupportHull::Filter(int face, int ci, int cj, int cells, const uint16_t* from, uint32_t count,
                         bool pairwise) const {
    const int m = face / 2, u = (m + 1) % 3, w = (m + 2) % 3;
    const double s = face % 2 ? -1.0 : 1.0;
    // The cell's centre and half width in face coordinates (v / |v[m]|, so v[m] is s).
    const double ac = -1.0 + (2.0 * ci + 1.0) / cells, bc = -1.0 + (2.0 * cj + 1.0) / cells;
    const double h = 1.0 / cells + kWiden;
    const double* pm = coords_[size_t(m)].data();
    const double* pu = coords_[size_t(u)].data();
    const double* pw = coords_[size_t(w)].data();
    const double* l1 = l1_.data();
    double* c = scratch_.data(); // by point index
    int top = from[0];
    for (uint32_t x = 0; x < count; ++x) {
        const int k = from[x];
        c[k] = s * pm[k] + ac * pu[k] + bc * pw[k];
        if (c[k] > c[top]) top = k;
    }
    // Point k never holds the largest float dot in the cell if point j's exact dot beats it
    // everywhere in the cell by more than both can round. Over the cell's rectangle the least of
    // (p_j - p_k) . (s, a, b) is its value at the centre less h times the sum of |u| and |w| parts.
    auto beats = [&](int j, int k) {
        const double gap = c[j] - c[k] - h * (std::fabs(pu[j] - pu[k]) + std::fabs(pw[j] - pw[k]));
        return gap > kRelSlack * (l1[j] + l1[k]) + kAbsSlack;
    };
    survivors_.clear();
    for (uint32_t x = 0; x < count; ++x)
        if (!beats(top, from[x])) survivors_.push_back(from[x]);
    if (!pairwise) return;
    // Those the best at the centre cannot rule out, against each other (only a point ahead at the
    // centre can beat another over the whole cell).
    kept_.clear();
    for (uint16_t k : survivors_) {
        bool beaten = false;
        for (size_t y = 0; y < survivors_.size() && !beaten; ++y) {
            const int j = survivors_[y];
            beaten = c[j] > c[k] && beats(j, k);
        }
        if (!beaten) kept_.push_back(k);
    }
    survivors_.swap(kept_);
}

const SupportHull::Cell& SupportHull::Built(int index) const {
    Cell& cell = cells_[size_t(index)];
    if (cell.count > 0 || cell.first == kNoRoom) return cell;
    const int face = index / (kCells * kCells), ci = index / kCells % kCells, cj = index % kCells;
    // The fine cells sort the points of the coarse cell they lie in, which sorted them all: a point
    // the coarse cell rules out can hold the largest dot nowhere in it.
    constexpr int kPer = kCells / kCoarse;
    Cell& outer = coarse_[size_t((face * kCoarse + ci / kPer) * kCoarse + cj / kPer)];
    if (outer.count == 0 && outer.first != kNoRoom) {
        Filter(face, ci / kPer, cj / kPer, kCoarse, all_.data(), uint32_t(all_.size()), false);
        // Within the room reserved, so a running step never allocates.
        if (coarsePoints_.size() + survivors_.size() > coarsePoints_.capacity()) {
            outer.first = kNoRoom;
        } else {
            outer.first = uint32_t(coarsePoints_.size());
            outer.count = uint32_t(survivors_.size());
            coarsePoints_.append(survivors_.begin(), survivors_.end());
        }
    }
    if (outer.count > 0) Filter(face, ci, cj, kCells, coarsePoints_.data() + outer.first, outer.count, true);
    if (outer.count == 0 || candidates_.size() + survivors_.size() > candidates_.capacity()) {
        cell.first = kNoRoom;
        return cell;
    }
    const btVector3* p = getUnscaledPoints();
    cell.first = uint32_t(candidates_.size());
    cell.count = uint32_t(survivors_.size());
    for (uint16_t k : survivors_) candidates_.push_back({p[k].x(), p[k].y(), p[k].z(), k});
    return cell;
}

int SupportHull::CandidatesFor(const btVector3& v) const {
    if (tablePoints_ != getNumPoints()) MakeTable();
    if (ready_ != getNumPoints()) return 0;
    const int cell = CellOf(v);
    return cell < 0 ? 0 : int(Built(cell).count);
}

btVector3 SupportHull::localGetSupportingVertexWithoutMargin(const btVector3& dir) const {
    const int n = getNumPoints();
    if (n <= 0) return btVector3(0, 0, 0);
    const btVector3* p = getUnscaledPoints();
    const btVector3 v = dir * m_localScaling;
    int index = -1;
    int cell = -1;
    if (ready_ == n)
        cell = CellOf(v);
    else if (tablePoints_ != n && ++calls_ > kWarmCalls)
        MakeTable();
    const Cell* found = cell < 0 ? nullptr : &cells_[size_t(cell)];
    if (found && found->count == 0) found = &Built(cell);
    if (found && found->count > 0) {
        const Cell& c = *found;
        const Candidate* k = candidates_.data() + c.first;
        // The first candidate's dot is finite here, so it beats -FLT_MAX: a lone one needs none.
        index = int(k[0].index);
        if (c.count > 1) {
            float best = k[0].x * v.x() + k[0].y * v.y() + k[0].z * v.z();
            for (uint32_t x = 1; x < c.count; ++x) {
                const float d = k[x].x * v.x() + k[x].y * v.y() + k[x].z * v.z();
                if (d > best) {
                    best = d;
                    index = int(k[x].index);
                }
            }
        }
    } else {
        index = FullScan(v);
    }
    if (index < 0) index = 0;
    return p[index] * m_localScaling;
}

} // namespace fr::phys
