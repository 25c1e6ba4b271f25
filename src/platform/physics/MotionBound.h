#pragma once
// Inside the physics service only: how far a shape can have moved since a pose it was tested at.
#include <btBulletDynamicsCommon.h>

namespace fr::phys {

/// Bounds how far the points of a ball fixed to a shape have moved along each axis of the frame
/// the poses are given in since a reference pose, and how far any direction fixed to it has turned.
///
/// With R0, R1 the two turns and c0, c1 the ball's centre in the two poses, a point at offset d from
/// the centre (|d| <= radius in the shape's frame) moves by (c1 - c0) + (R1 - R0) d. Along axis k
/// that is (c1 - c0)[k] + (row k of R1 - row k of R0) . d: at most |(c1 - c0)[k]| plus the length of
/// the row's change times the radius. A unit vector u turns by |(R1 - R0) u| = |(Q - I) R0 u| with
/// Q = R1 R0^T a turn by some angle a: at most 2 sin(a / 2), which is sqrt(3 - trace Q) since
/// trace Q = 1 + 2 cos a; and 3 - trace Q = |R1 - R0|^2 / 2, summed over the entries.
class MotionBound {
  public:
    struct Moved {
        btVector3 move; ///< m, the most any point of the ball moved along each axis
        btScalar turn;  ///< the most any unit vector turned: |R1 u - R0 u|
    };

    MotionBound() = default;
    /// `centre` (in the shape's frame) and `radius` give the ball; `pose` is the reference pose.
    MotionBound(const btTransform& pose, const btVector3& centre, btScalar radius)
        : basis_(pose.getBasis()), at_(pose * centre), centre_(centre), radius_(radius) {}

    Moved Since(const btTransform& pose) const {
        const btMatrix3x3& b = pose.getBasis();
        const btVector3 rows((b[0] - basis_[0]).length2(), (b[1] - basis_[1]).length2(),
                             (b[2] - basis_[2]).length2());
        const btVector3 swing(btSqrt(rows.x()), btSqrt(rows.y()), btSqrt(rows.z()));
        const btVector3 shift = (pose * centre_ - at_).absolute();
        // 3 - trace Q is half the sum of the squared changes of the rows, which rounds far better.
        return {shift + swing * radius_, btSqrt((rows.x() + rows.y() + rows.z()) * 0.5f)};
    }

    /// Whether every point of the ball moved less than `room[k]` along each axis k and every
    /// direction turned less than `turn`: Since, without its square roots.
    bool Within(const btTransform& pose, const btVector3& room, btScalar turn) const {
        const btMatrix3x3& b = pose.getBasis();
        const btVector3 rows((b[0] - basis_[0]).length2(), (b[1] - basis_[1]).length2(),
                             (b[2] - basis_[2]).length2());
        if (!((rows.x() + rows.y() + rows.z()) * 0.5f < turn * turn)) return false;
        const btVector3 left = room - (pose * centre_ - at_).absolute();
        const btScalar r2 = radius_ * radius_;
        for (int k = 0; k < 3; ++k)
            if (!(left[k] > 0 && left[k] * left[k] > rows[k] * r2)) return false;
        return true;
    }

  private:
    btMatrix3x3 basis_;
    btVector3 at_, centre_;
    btScalar radius_ = 0;
};

} // namespace fr::phys
