#pragma once
// Inside the physics service only: a convex hull whose support search (the point farthest along a
// direction) scans a short list of candidate points kept per direction cell, with the very result of
// Bullet's scan over every point.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <vector>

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

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& dir) const override;

    /// Index Bullet's scan would pick for the scaled direction `v` (-1 when no dot beats -FLT_MAX).
    int FullScan(const btVector3& v) const;
    /// Candidate count of the cell `v` falls in, building it; 0 where `v` takes the full scan.
    int CandidatesFor(const btVector3& v) const;
    bool HasTable() const { return !cells_.empty(); }

  private:
    struct Cell {
        uint32_t first = 0; ///< into candidates_ (coarsePoints_ for a coarse cell)
        uint32_t count = 0; ///< 0 until built; a built cell holds at least one point
    };

    const Cell& Built(int cell) const;
    /// Leaves in survivors_ the points of `from` that may hold the largest dot somewhere in cell
    /// (ci, cj) of a face cut into `cells` x `cells`; with `pairwise`, tried on each other too.
    void Filter(int face, int ci, int cj, int cells, const uint16_t* from, uint32_t count,
                bool pairwise) const;
    void MakeTable() const;
    void Forget();

    mutable int calls_ = 0;
    mutable std::vector<Cell> cells_;
    /// A point of a cell's list, copied beside its index so the search reads one line.
    struct Candidate {
        float x, y, z;
        uint32_t index;
    };
    mutable std::vector<Candidate> candidates_;
    mutable std::vector<uint16_t> coarsePoints_;
    mutable std::vector<Cell> coarse_;
    mutable std::vector<uint16_t> all_;                 ///< 0, 1, ..., n - 1
    mutable std::array<std::vector<double>, 3> coords_; ///< the points, axis by axis
    mutable std::vector<double> l1_;                    ///< |p|_1 of each point
    mutable std::vector<double> scratch_;               ///< a dot per point, while a cell is built
    mutable std::vector<uint16_t> survivors_, kept_;
    mutable int tablePoints_ = 0; ///< point count the table was last made (or refused) for
    mutable int ready_ = -1;      ///< that count where the table was made, else -1
};

} // namespace fr::phys
