#pragma once
// Vectors, quaternions and scalar helpers. Left-handed, metres: x right, y up, z forward.
// Quaternions are (x, y, z, w); q * v rotates v; q1 * q2 applies q2 first. Euler angles are
// degrees (x pitch, y yaw, z roll) composed as yaw * pitch * roll (roll applied first).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace fr {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kEpsilon = 1e-5f;

// ---- scalar helpers ----------------------------------------------------------------------------

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
/// a + (b - a) * t with t clamped to 0..1.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
/// Where v lies between a and b, clamped to 0..1; 0 when a == b.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
/// 1 for zero and positive values, -1 for negative ones.
inline float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
inline float MoveTowards(float cur, float target, float maxDelta) {
    return std::fabs(target - cur) <= maxDelta ? target : cur + Sign(target - cur) * maxDelta;
}
/// v wrapped into [0, length).
inline float Repeat(float v, float length) {
    return Clamp(v - std::floor(v / length) * length, 0.0f, length);
}
inline float PingPong(float v, float length) {
    v = Repeat(v, length * 2.0f);
    return length - std::fabs(v - length);
}
/// Shortest signed difference between two angles in degrees, in (-180, 180].
inline float DeltaAngle(float cur, float target) {
    float d = Repeat(target - cur, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-30f);
}
inline bool IsFinite(float v) { return std::isfinite(v); }
/// The value of the two with the larger magnitude, keeping its sign.
inline float MaxAbs(float a, float b) { return std::fabs(a) >= std::fabs(b) ? a : b; }

// ---- vectors -----------------------------------------------------------------------------------

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { return *this = *this + o; }
    Vec2& operator-=(Vec2 o) { return *this = *this - o; }
    bool operator==(const Vec2&) const = default;
    float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }

    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    Vec3& operator/=(float s) { return *this = *this / s; }
    bool operator==(const Vec3&) const = default;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    /// Unit vector, or zero for vectors shorter than 1e-5.
    Vec3 normalized() const {
        float m = magnitude();
        return m > kEpsilon ? *this / m : Vec3{};
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

inline Vec3 operator*(float s, Vec3 v) { return v * s; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
/// The part of `v` in the ground plane: its height (y) dropped.
inline Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }
inline float Distance(Vec3 a, Vec3 b) { return (a - b).magnitude(); }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }
inline Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Vec3 Min(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
inline Vec3 Max(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
inline Vec3 Project(Vec3 v, Vec3 onNormal) {
    float d = Dot(onNormal, onNormal);
    return d < kEpsilon * kEpsilon ? Vec3{} : onNormal * (Dot(v, onNormal) / d);
}
inline Vec3 ProjectOnPlane(Vec3 v, Vec3 planeNormal) { return v - Project(v, planeNormal); }
inline Vec3 Reflect(Vec3 dir, Vec3 normal) { return dir - normal * (2.0f * Dot(normal, dir)); }
inline Vec3 ClampMagnitude(Vec3 v, float maxLength) {
    float m2 = v.sqrMagnitude();
    return m2 > maxLength * maxLength ? v * (maxLength / std::sqrt(m2)) : v;
}
inline Vec3 MoveTowards(Vec3 cur, Vec3 target, float maxDelta) {
    Vec3 d = target - cur;
    float m = d.magnitude();
    return (m <= maxDelta || m == 0.0f) ? target : cur + d / m * maxDelta;
}
/// Unsigned angle between two vectors in degrees.
float Angle(Vec3 from, Vec3 to);
/// Signed angle from `from` to `to` about `axis`, in degrees.
float SignedAngle(Vec3 from, Vec3 to, Vec3 axis);

inline std::ostream& operator<<(std::ostream& os, Vec3 v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const Vec4&) const = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};
inline Color Lerp(Color a, Color b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// ---- quaternions -------------------------------------------------------------------------------

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat identity() { return {0, 0, 0, 1}; }
    bool operator==(const Quat&) const = default;

    Quat operator*(const Quat& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vec3 operator*(Vec3 v) const {
        // v' = v + 2w(u x v) + 2(u x (u x v)), u = (x, y, z)
        Vec3 u{x, y, z};
        Vec3 t = Cross(u, v) * 2.0f;
        return v + t * w + Cross(u, t);
    }
    Quat& operator*=(const Quat& q) { return *this = *this * q; }

    bool isZero() const { return x == 0 && y == 0 && z == 0 && w == 0; }
    bool isFinite() const {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
    }
    /// Unit quaternion; the zero quaternion (and any degenerate one) gives identity.
    Quat normalized() const;
    Quat inverse() const;
    /// Euler angles in degrees, each in [0, 360).
    Vec3 eulerAngles() const;
};

inline float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
/// Rotation by x pitch, y yaw, z roll (degrees), roll applied first, then pitch, then yaw.
Quat Euler(float x, float y, float z);
inline Quat Euler(Vec3 e) { return Euler(e.x, e.y, e.z); }
Quat AngleAxis(float degrees, Vec3 axis);
/// Rotation whose z axis is `forward` and whose y axis is `up` made perpendicular to it;
/// a zero forward gives identity.
Quat LookRotation(Vec3 forward, Vec3 up = Vec3::up());
Quat FromToRotation(Vec3 from, Vec3 to);
Quat Slerp(const Quat& a, const Quat& b, float t);
Quat SlerpUnclamped(const Quat& a, const Quat& b, float t);
/// Normalised linear interpolation, t clamped.
Quat Lerp(const Quat& a, const Quat& b, float t);
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);
/// Angle between two rotations in degrees.
float Angle(const Quat& a, const Quat& b);
/// Wraps an angle in degrees into [0, 360).
float WrapAngle360(float degrees);

inline std::ostream& operator<<(std::ostream& os, const Quat& q) {
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}

// ---- 4x4 matrices (column-major, for drawing) ----------------------------------------------------

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; ///< m[col * 4 + row]
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    Mat4 operator*(const Mat4& o) const;
    Vec3 MultiplyPoint(Vec3 p) const; ///< with perspective divide
    Vec3 MultiplyPoint3x4(Vec3 p) const;
    Vec3 MultiplyVector(Vec3 v) const;
    Mat4 inverse() const;
    static Mat4 TRS(Vec3 t, const Quat& r, Vec3 s);
    /// Left-handed perspective projection looking down +z, depth mapped to -1..1 (GL clip space).
    static Mat4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
    static Mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
};

// ---- float curves --------------------------------------------------------------------------------

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    bool operator==(const Keyframe&) const = default;
};

/// Keyed curve: cubic Hermite between keys, constant outside them.
struct AnimationCurve {
    std::vector<Keyframe> keys; ///< sorted by time

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> k);
    float Evaluate(float t) const;
    /// Two keys with tangents equal to the slope: a straight line between them.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    /// Two keys with flat tangents.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);
    bool operator==(const AnimationCurve&) const = default;
};

} // namespace fr
