/*
 * Checks the vector, quaternion, curve and matrix maths against values worked out by hand.
 * Rotations are mostly judged by where they send a direction, not by their four components,
 * because q and -q are the same rotation. The larger tests walk a table whose rows say in words
 * what they stand for. No state is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "VecExpect.h"
#include "platform/core/Math.h"

using namespace fr;

namespace {

using test::ExpectVec;

// The two-angle rows pin the order. With yaw and roll of 90, rolling first sends right to up, and
// yaw leaves up alone; yawing first would send right to back, which a roll about the forward axis
// cannot move. In the same way pitch has to come before yaw for forward to end up down.
TEST(Math, EulerRotatesAxesAsYawPitchRoll) {
    struct Row {
        Vec3 euler, in, out;
        const char* why;
    } rows[] = {
        {{0, 90, 0}, Vec3::forward(), Vec3::right(), "yaw right turns forward to the right"},
        {{90, 0, 0}, Vec3::forward(), Vec3::down(), "pitch down turns forward down"},
        {{0, 0, 90}, Vec3::right(), Vec3::up(), "roll turns right to up"},
        {{0, 90, 90}, Vec3::right(), Vec3::up(), "roll first, then yaw: right rolls to up and stays up"},
        {{90, 90, 0}, Vec3::forward(), Vec3::down(), "pitch first, then yaw keeps down"},
        {{0, 180, 0}, Vec3::forward(), Vec3::back(), "half turn"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.why);
        ExpectVec(Euler(r.euler) * r.in, r.out);
    }
}

// Each angle comes back within 0 to 360, so -10 reads as 350 and 400 as 40. The pitches 89 and 271
// sit one degree from straight down and straight up, where yaw and roll begin to turn about the
// same axis and the angles are hardest to tell apart.
TEST(Math, EulerRoundTripsIntoZeroTo360) {
    struct Row {
        Vec3 in, out;
    } rows[] = {
        {{10, 20, 30}, {10, 20, 30}},     {{-10, 0, 0}, {350, 0, 0}},   {{0, -90, 0}, {0, 270, 0}},
        {{45, 135, 270}, {45, 135, 270}}, {{0, 0, 0}, {0, 0, 0}},       {{30, 400, 0}, {30, 40, 0}},
        {{89, 10, 0}, {89, 10, 0}},       {{271, 10, 0}, {271, 10, 0}},
    };
    for (auto& r : rows) {
        Vec3 e = Euler(r.in).eulerAngles();
        SCOPED_TRACE(testing::Message() << r.in << " -> " << e);
        // compare as rotations: a different but equal triple would still be right
        EXPECT_LT(Angle(Euler(e), Euler(r.in)), 0.05f);
        ExpectVec(e, r.out, 0.05f);
        EXPECT_GE(e.x, 0);
        EXPECT_LT(e.x, 360);
    }
}

TEST(Math, LookRotationAndZeroQuaternion) {
    ExpectVec(LookRotation(Vec3::right()) * Vec3::forward(), Vec3::right());
    // The up hint is neither of unit length nor square to forward; the part of it that leans along
    // forward must drop out, which leaves plain up.
    ExpectVec(LookRotation({0, 0, 5}, {0, 3, 1}) * Vec3::up(), Vec3::up());
    Quat q = LookRotation({1, 0, 1}, Vec3::up());
    ExpectVec(q * Vec3::forward(), Vec3{1, 0, 1}.normalized());
    ExpectVec(q * Vec3::up(), Vec3::up());
    EXPECT_EQ(LookRotation(Vec3::zero()), Quat::identity()) << "zero forward gives identity";
    ExpectVec(LookRotation(Vec3::up(), Vec3::up()) * Vec3::forward(), Vec3::up()); // up parallel to forward
    EXPECT_EQ(Quat(0, 0, 0, 0).normalized(), Quat::identity()) << "the zero quaternion is identity";
}

TEST(Math, ScalarHelpers) {
    EXPECT_EQ(Sign(0.0f), 1.0f);
    // Zero counts as positive above, so Sign gives 1 or -1 for these inputs and callers can
    // multiply by it without losing the value.
    EXPECT_EQ(Sign(-0.5f), -1.0f);
    EXPECT_EQ(Lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_EQ(Lerp(0.0f, 10.0f, -1.0f), 0.0f);
    EXPECT_EQ(Clamp01(2.0f), 1.0f);
    // The short way from 350 to 10 passes through 0 and is +20, not -340.
    EXPECT_FLOAT_EQ(DeltaAngle(350, 10), 20);
    // The number farther from zero is returned with its own sign.
    EXPECT_EQ(MaxAbs(-3.0f, 2.0f), -3.0f);
    ExpectVec(Lerp(Vec3{0, 0, 0}, Vec3{2, 2, 2}, 3.0f), {2, 2, 2});
    Quat a = Euler(0, 0, 0), b = Euler(0, 90, 0);
    ExpectVec(Slerp(a, b, 0.5f) * Vec3::forward(), Euler(0, 45, 0) * Vec3::forward());
    ExpectVec(Slerp(a, b, 2.0f) * Vec3::forward(), Vec3::right()); // Slerp clamps t
}

TEST(Math, CurvesEvaluateHermiteAndHoldOutside) {
    AnimationCurve lin = AnimationCurve::Linear(0, 0, 2, 10);
    // With flat ends the curve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    AnimationCurve three({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}});
    struct Row {
        const AnimationCurve* c;
        float t, v;
        const char* why;
    } rows[] = {
        {&lin, 1, 5, "linear midpoint"},
        {&lin, 0.5f, 2.5f, "linear quarter"},
        {&lin, -1, 0, "before the first key"},
        {&lin, 5, 10, "after the last key"},
        {&ease, 0.5f, 0.5f, "ease midpoint"},
        {&ease, 0.25f, 0.15625f, "ease is slow at the start"},
        {&three, 1.5f, 0.5f, "between inner keys"},
    };
    for (auto& r : rows) EXPECT_NEAR(r.c->Evaluate(r.t), r.v, 1e-5f) << r.why;
}

TEST(Math, PerspectiveMapsNearAndFarToClipRange) {
    // Depth runs from -1 at the near plane to 1 at the far one, which holds only if MultiplyPoint
    // divides by w.
    Mat4 p = Mat4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 0.3f}).z, -1, 1e-4);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 1000}).z, 1, 1e-3);
    Mat4 m = Mat4::TRS({1, 2, 3}, Euler(0, 90, 0), {2, 2, 2});
    // Scale, then rotation, then translation: (0, 0, 1) grows to (0, 0, 2), turns to (2, 0, 0) and
    // moves to (3, 2, 3).
    ExpectVec(m.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3});
    ExpectVec((m.inverse() * m).MultiplyPoint3x4({4, 5, 6}), {4, 5, 6});
}

} // namespace
