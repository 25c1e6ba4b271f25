/*
 * Rotation, matrix and curve maths with no state of its own. Angles go in and out in degrees and
 * become radians only around the trigonometry. Rotations are quaternions, blended mostly through
 * SlerpUnclamped; LookRotation gets its result from three axes through FromBasis, and TRS turns a
 * quaternion into a matrix that acts on column vectors. Inputs without a direction, such as a zero
 * axis, give the identity rotation. Curves are sorted once when built, and Evaluate depends on
 * that order.
 */
#include "platform/core/Math.h"

namespace fr {

float Angle(Vec3 from, Vec3 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    // The product of both lengths: a zero or tiny vector has no usable direction, so the angle is
    // 0.
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    return std::acos(Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

// Positive when the cross product leans along axis: from (1,0,0) to (0,1,0) about (0,0,1) is 90,
// and swapping the two gives -90.
float SignedAngle(Vec3 from, Vec3 to, Vec3 axis) {
    float a = Angle(from, to);
    return Dot(axis, Cross(from, to)) < 0.0f ? -a : a;
}

// Result is in [0, 360): 725 gives 5, and -90 stays -90 after fmod, then becomes 270.
float WrapAngle360(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a = 0.0f; // -tiny + 360 can round up to 360
    return a;
}

Quat Quat::normalized() const {
    float n = std::sqrt(Dot(*this, *this));
    // Written as a negated test so that a NaN length also ends in identity.
    if (!(n > 1e-12f) || !std::isfinite(n)) return identity();
    return {x / n, y / n, z / n, w / n};
}

// The conjugate divided by the squared length, so it also inverts quaternions that are not unit
// length.
Quat Quat::inverse() const {
    float n = Dot(*this, *this);
    if (!(n > 0.0f)) return identity();
    return {-x / n, -y / n, -z / n, w / n};
}

Quat AngleAxis(float degrees, Vec3 axis) {
    Vec3 a = axis.normalized();
    if (a == Vec3{}) return Quat::identity();
    // A quaternion holds half the angle: 90 degrees about (0,1,0) gives (0, 0.7071, 0, 0.7071).
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

// The rightmost factor acts first: roll about z, then pitch about x, then yaw about y. eulerAngles
// undoes this same order, so change both together.
Quat Euler(float x, float y, float z) {
    return AngleAxis(y, Vec3::up()) * AngleAxis(x, Vec3::right()) * AngleAxis(z, Vec3::forward());
}

Vec3 Quat::eulerAngles() const {
    Quat q = normalized();
    // Rotation matrix entries of R = Ry * Rx * Rz.
    float m02 = 2 * (q.x * q.z + q.w * q.y);
    float m10 = 2 * (q.x * q.y + q.w * q.z);
    float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    float m12 = 2 * (q.y * q.z - q.w * q.x);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    float m20 = 2 * (q.x * q.z - q.w * q.y);
    // m12 is minus the sine of the pitch; the clamp keeps rounding from taking asin out of its
    // domain.
    float sp = Clamp(-m12, -1.0f, 1.0f);
    float pitch = std::asin(sp);
    float yaw, roll;
    // Holds up to a pitch of about 89.7 degrees; beyond that the terms fed to both atan2 calls
    // shrink towards zero.
    if (std::fabs(sp) < 0.99999f) {
        yaw = std::atan2(m02, m22);
        roll = std::atan2(m10, m11);
    } else { // gimbal lock: put all the turn into yaw
        // With roll taken as 0, m00 is cos(yaw) and m20 is -sin(yaw).
        yaw = std::atan2(-m20, m00);
        roll = 0.0f;
    }
    return {WrapAngle360(pitch * kRad2Deg), WrapAngle360(yaw * kRad2Deg), WrapAngle360(roll * kRad2Deg)};
}

namespace {
// The axes must be orthonormal and right-handed. Each branch divides by four times a quaternion
// component chosen to be well away from zero. A half turn about x has diagonal 1, -1, -1 and trace
// -1, so the second branch gets s = 4 and x = 1.
Quat FromBasis(Vec3 xa, Vec3 ya, Vec3 za) {
    // Columns are the rotated axes.
    float m00 = xa.x, m01 = ya.x, m02 = za.x;
    float m10 = xa.y, m11 = ya.y, m12 = za.y;
    float m20 = xa.z, m21 = ya.z, m22 = za.z;
    float tr = m00 + m11 + m22;
    Quat q;
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}
} // namespace

Quat FromToRotation(Vec3 from, Vec3 to) {
    Vec3 f = from.normalized(), t = to.normalized();
    if (f == Vec3{} || t == Vec3{}) return Quat::identity();
    float d = Dot(f, t);
    if (d >= 1.0f - 1e-7f) return Quat::identity();
    // Here both the cross product and 1 + d vanish, leaving nothing reliable to normalize.
    if (d <= -1.0f + 1e-7f) { // opposite: turn half way round any perpendicular axis
        Vec3 axis = Cross(Vec3::right(), f);
        // f lies along the x axis, so its cross product with right is nearly zero.
        if (axis.sqrMagnitude() < 1e-6f) axis = Cross(Vec3::up(), f);
        return AngleAxis(180.0f, axis);
    }
    Vec3 c = Cross(f, t);
    // The cross product has length sin(a) and 1 + d is 1 + cos(a), which are in the ratio of
    // sin(a/2) to cos(a/2), so normalizing gives the half-angle form without trigonometry. At 90
    // degrees both are 1 and become 0.7071.
    return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat LookRotation(Vec3 forward, Vec3 up) {
    Vec3 z = forward.normalized();
    if (z == Vec3{}) return Quat::identity();
    Vec3 x = Cross(up, z);
    if (x.sqrMagnitude() < 1e-12f) return FromToRotation(Vec3::forward(), z); // up parallel to forward
    x = x.normalized();
    // Rebuilds up at right angles to forward, so the given up only needs to point roughly the
    // right way.
    Vec3 y = Cross(z, x);
    return FromBasis(x, y, z);
}

// Expects unit quaternions; a t outside 0..1 carries the turn on past either end.
Quat SlerpUnclamped(const Quat& a, const Quat& bIn, float t) {
    Quat b = bIn;
    float d = Dot(a, b);
    // q and -q are the same rotation, so flipping one makes the blend take the shorter way round.
    if (d < 0) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float wa, wb;
    // Under about 3.6 degrees of rotation sin(th) nears zero, so plain linear weights stand in.
    // This also keeps a d rounded above 1 away from acos.
    if (d > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        float th = std::acos(d);
        float s = std::sin(th);
        wa = std::sin((1 - t) * th) / s;
        wb = std::sin(t * th) / s;
    }
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .normalized();
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

// Cheaper than Slerp as it needs no trigonometry, but the turning speed is not even across t.
Quat Lerp(const Quat& a, const Quat& bIn, float t) {
    t = Clamp01(t);
    Quat b = Dot(a, bIn) < 0 ? Quat{-bIn.x, -bIn.y, -bIn.z, -bIn.w} : bIn;
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
}

float Angle(const Quat& a, const Quat& b) {
    // The dot product is the cosine of half the angle, hence the doubling below; fabs treats q and
    // -q as equal.
    float d = std::fabs(Dot(a.normalized(), b.normalized()));
    // Differences under roughly 0.16 degrees count as 0, which makes RotateTowards snap to its
    // target.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, t is 1/3. A negative limit gives a negative t and
    // turns away from the target.
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

// ---- Mat4 ---------------------------------------------------------------------------------------

Mat4 Mat4::operator*(const Mat4& o) const {
    // The product applies o first and this matrix second.
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
            r.at(rr, c) = s;
        }
    return r;
}

// Ignores the bottom row, so it suits affine matrices such as those from TRS; projections need
// MultiplyPoint.
Vec3 Mat4::MultiplyPoint3x4(Vec3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
    Vec3 r = MultiplyPoint3x4(p);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    // A point with w = 0 has no finite projection and comes back undivided.
    return w != 0.0f ? r / w : r;
}

// Leaves out the translation column, so directions turn and scale but do not move.
Vec3 Mat4::MultiplyVector(Vec3 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// Scales first, then rotates, then translates: each rotation column is multiplied by one scale
// factor.
Mat4 Mat4::TRS(Vec3 t, const Quat& rIn, Vec3 s) {
    // A quaternion off unit length would otherwise distort the matrix.
    Quat q = rIn.normalized();
    Mat4 r;
    r.at(0, 0) = (1 - 2 * (q.y * q.y + q.z * q.z)) * s.x;
    r.at(1, 0) = (2 * (q.x * q.y + q.w * q.z)) * s.x;
    r.at(2, 0) = (2 * (q.x * q.z - q.w * q.y)) * s.x;
    r.at(0, 1) = (2 * (q.x * q.y - q.w * q.z)) * s.y;
    r.at(1, 1) = (1 - 2 * (q.x * q.x + q.z * q.z)) * s.y;
    r.at(2, 1) = (2 * (q.y * q.z + q.w * q.x)) * s.y;
    r.at(0, 2) = (2 * (q.x * q.z + q.w * q.y)) * s.z;
    r.at(1, 2) = (2 * (q.y * q.z - q.w * q.x)) * s.z;
    r.at(2, 2) = (1 - 2 * (q.x * q.x + q.y * q.y)) * s.z;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

// The view looks along +z, and w takes the value of z. With n = 1 and f = 3 the depth terms are 2
// and -3, so z = 1 maps to -1 and z = 3 to 3/3 = 1. Needs n and f to differ and a nonzero aspect.
Mat4 Mat4::Perspective(float fovY, float aspect, float n, float f) {
    Mat4 r;
    float t = 1.0f / std::tan(fovY * kDeg2Rad * 0.5f);
    r.at(0, 0) = t / aspect;
    r.at(1, 1) = t;
    r.at(2, 2) = (f + n) / (f - n);
    r.at(2, 3) = -2.0f * f * n / (f - n);
    r.at(3, 2) = 1.0f;
    r.at(3, 3) = 0.0f;
    return r;
}

// Maps each range linearly to -1..1: for l = 0 and rt = 10 the scale is 0.2 and the offset -1. An
// empty range divides by zero.
Mat4 Mat4::Ortho(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    r.at(0, 0) = 2.0f / (rt - l);
    r.at(1, 1) = 2.0f / (t - b);
    r.at(2, 2) = 2.0f / (f - n);
    r.at(0, 3) = -(rt + l) / (rt - l);
    r.at(1, 3) = -(t + b) / (t - b);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
}

// Builds the adjugate from cofactors, then divides by the determinant.
Mat4 Mat4::inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // Only an exact zero counts as singular and returns a default Mat4; a tiny determinant still
    // divides and gives huge entries.
    if (det == 0.0f) return r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

// ---- curves -------------------------------------------------------------------------------------

AnimationCurve::AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {
    // Stable, so keys sharing a time keep their given order and can form a step: Evaluate gives
    // the first one's value at that time and continues from the last just after it.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

// Holds the end values outside the key range. Past those checks t is below the last key's time, so
// the scan stops inside the list.
float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // keys are few (2..8): a linear scan beats a binary search
    size_t i = 1;
    while (keys[i].time < t) ++i;
    const Keyframe& a = keys[i - 1];
    const Keyframe& b = keys[i];
    float dt = b.time - a.time;
    if (dt <= 0.0f) return b.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // Cubic Hermite weights. Tangents are value per unit of time, so they are multiplied by dt to
    // fit s running 0..1.
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Both tangents equal to the slope make the cubic a straight line; equal times get 0 to avoid
    // dividing by zero.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Flat tangents at both ends: a quarter of the way from 0 to 1 the value is only 0.15625.
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

} // namespace fr
