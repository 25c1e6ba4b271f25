#pragma once
// Inside the physics service only: a convex hull whose support search (the point farthest along a
// direction) scans a short list of candidate points kept per direction cell, with the very result of
// Bullet's scan over every point.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <utility>

namespace fr::phys {

/// The shape type of a SupportHull. Bullet's support, margin and box switches have no case for it,
/// so they call the virtual functions (the same figures as their hull case); the dispatcher meets it
/// as a polyhedral convex shape, as it meets a hull.
inline constexpr BroadphaseNativeTypes kSupportHullType = CUSTOM_POLYHEDRAL_SHAPE_TYPE;

/// Whether a shape type is a point hull: Bullet's own or ours.
inline bool IsHullType(int type) { return type == CONVEX_HULL_SHAPE_PROXYTYPE || type == kSupportHullType; }

/// A btConvexHullShape whose support search returns, bit for bit, what Bullet's scan returns: the
/// first point with the largest float dot `(p.x * v.x + p.y * v.y) + p.z * v.z` with
/// `v = dir * localScaling`, point 0 when no dot beats -FLT_MAX (NaN), scaled by the local scaling.
///
/// Directions are sorted into a cube map (6 faces of kCells x kCells cells of v / |largest
/// component|). Each cell keeps, in ascending order, every point that can hold the largest float dot
/// for some direction in the cell (the cell widened for the rounding of picking it): a point is left
/// out only when some other point beats it over the whole cell by more than both dots can round
/// (|fl(dot) - dot| <= gamma_3 * |v|_inf * |p|_1). The query scans the cell's list with the same
/// formula and the same strict `>`, so it ends at the same first index. Directions that are zero,
/// not finite, or too small or large for that bound (underflow, overflow) take the full scan.
///
/// The table is made lazily: after kWarmCalls searches since the points last changed, and each
/// cell's list on the first search that lands in it, from the list of the coarse cell (3 x 3 cells)
/// around it, itself made from all points on its first need (each costs about one full scan). The
/// warm-up spares hulls that are searched a few times and dropped. The points
/// must not be changed behind addPoint's back once the shape is in use; a dented car gets a new hull.
/// Not safe for concurrent searches (the lazy table), as Bullet's single-threaded world never does.
class SupportHull : public btConvexHullShape {
  public:
    static constexpr int kCells = 9;      ///< cells along a face's edge; odd, so an axis is a cell centre
    static constexpr int kCoarse = 3;     ///< coarse cells along a face's edge, 3 x 3 cells each
    static constexpr int kWarmCalls = 16; ///< full scans before the table is made
    static constexpr int kMinPoints = 16; ///< fewer points are always scanned whole
    static constexpr int kMaxPoints = 65535;

    SupportHull();

    /// Adds a point and drops the table (it is made again when searches call for it).
    void addPoint(const btVector3& point, bool recalculateLocalAabb = true);
    /// Sets aside the table's memory for the points added so far, so that making the table during a
    /// physics step takes no more (a cell that finds no room left is scanned whole).
    void ReserveTable() { Reserve(); }

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& dir) const override;

    /// Index Bullet's scan would pick for the scaled direction `v` (-1 when no dot beats -FLT_MAX).
    int FullScan(const btVector3& v) const;
    /// Candidate count of the cell `v` falls in, building it; 0 where `v` takes the full scan.
    int CandidatesFor(const btVector3& v) const;
    bool HasTable() const { return !cells_.empty(); }

  private:
    /// A growable array of plain values on Bullet's aligned heap, where the hull keeps its points: the
    /// table's memory is set aside with the shape (ReserveTable) and goes with it.
    template <class T>
    class Buffer {
      public:
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() { btAlignedFree(data_); }

        T* data() { return data_; }
        const T* data() const { return data_; }
        size_t size() const { return size_; }
        size_t capacity() const { return capacity_; }
        bool empty() const { return size_ == 0; }
        T& operator[](size_t i) { return data_[i]; }
        const T& operator[](size_t i) const { return data_[i]; }
        T* begin() { return data_; }
        T* end() { return data_ + size_; }
        const T* begin() const { return data_; }
        const T* end() const { return data_ + size_; }

        void reserve(size_t n) {
            if (n <= capacity_) return;
            T* d = static_cast<T*>(btAlignedAlloc(int(n * sizeof(T)), 16));
            for (size_t i = 0; i < size_; ++i) d[i] = data_[i];
            btAlignedFree(data_);
            data_ = d;
            capacity_ = n;
        }
        void resize(size_t n) {
            reserve(n);
            for (size_t i = size_; i < n; ++i) data_[i] = T{};
            size_ = n;
        }
        void assign(size_t n, const T& v) {
            reserve(n);
            for (size_t i = 0; i < n; ++i) data_[i] = v;
            size_ = n;
        }
        void clear() { size_ = 0; } ///< keeps the memory
        void push_back(const T& v) {
            if (size_ == capacity_) reserve(capacity_ ? 2 * capacity_ : 8);
            data_[size_++] = v;
        }
        void append(const T* first, const T* last) {
            for (; first != last; ++first) push_back(*first);
        }
        void swap(Buffer& o) {
            std::swap(data_, o.data_);
            std::swap(size_, o.size_);
            std::swap(capacity_, o.capacity_);
        }

      private:
        T* data_ = nullptr;
        size_t size_ = 0, capacity_ = 0;
    };

    struct Cell {
        uint32_t first = 0; ///< into candidates_ (coarsePoints_ for a coarse cell)
        uint32_t count = 0; ///< 0 until built; a built cell holds at least one point
    };
    static constexpr uint32_t kNoRoom = ~0u; ///< `first` of a cell with no room left: scanned whole

    const Cell& Built(int cell) const;
    /// Leaves in survivors_ the points of `from` that may hold the largest dot somewhere in cell
    /// (ci, cj) of a face cut into `cells` x `cells`; with `pairwise`, tried on each other too.
    void Filter(int face, int ci, int cj, int cells, const uint16_t* from, uint32_t count,
                bool pairwise) const;
    void Reserve() const;
    void MakeTable() const;
    void Forget();

    mutable int calls_ = 0;
    mutable Buffer<Cell> cells_;
    /// A point of a cell's list, copied beside its index so the search reads one line.
    struct Candidate {
        float x, y, z;
        uint32_t index;
    };
    mutable Buffer<Candidate> candidates_;
    mutable Buffer<uint16_t> coarsePoints_;
    mutable Buffer<Cell> coarse_;
    mutable Buffer<uint16_t> all_;                 ///< 0, 1, ..., n - 1
    mutable std::array<Buffer<double>, 3> coords_; ///< the points, axis by axis
    mutable Buffer<double> l1_;                    ///< |p|_1 of each point
    mutable Buffer<double> scratch_;               ///< a dot per point, while a cell is built
    mutable Buffer<uint16_t> survivors_, kept_;
    mutable int tablePoints_ = 0; ///< point count the table was last made (or refused) for
    mutable int ready_ = -1;      ///< that count where the table was made, else -1
};

} // namespace fr::phys
