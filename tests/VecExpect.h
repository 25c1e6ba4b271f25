#pragma once
// Vectors compared in tests, each axis within a tolerance.
#include <gtest/gtest.h>

#include "platform/core/Math.h"

namespace fr::test {

inline void ExpectVec(Vec3 got, Vec3 want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

} // namespace fr::test
