// The body loft: a wheel arch draws the sides up over the wheel and leaves the glasshouse alone, so
// windows cut from the surface keep straight lines along the car.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/BodyMeshes.h"

namespace fr {
namespace {

BodyMeshes::Loft Box(bool withArch) {
    BodyMeshes::Loft l;
    l.squareness = 0.3f;
    l.keys = {{-2, 0, 1.4f, 0.9f, 0.8f, 0.7f}, {2, 0, 1.4f, 0.9f, 0.8f, 0.7f}};
    if (withArch) l.arches = {{1.2f, 0.45f, 0.5f}};
    return l;
}

TEST(BodyMeshes, AnArchLiftsTheSidesOverTheWheelAndLeavesTheGlasshouse) {
    const BodyMeshes::Loft plain = Box(false), arched = Box(true);
    struct Row {
        const char* why;
        float z, h;
        bool moved;
    };
    const Row rows[] = {
        {"window line over the wheel", 1.2f, 0.8f, false},
        {"roof over the wheel", 1.2f, 1.0f, false},
        {"window line at the arch's edge", 1.5f, 0.75f, false},
        {"sill over the wheel", 1.2f, 0.0f, true},
        {"door bottom over the wheel", 1.2f, 0.2f, true},
        {"sill away from the wheel", -1.0f, 0.0f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const float theta = plain.ThetaAt(r.h, false);
        const Vec3 a = plain.Surface(r.z, theta), b = arched.Surface(r.z, theta);
        if (r.moved)
            EXPECT_GT(b.y, a.y + 0.05f);
        else
            EXPECT_NEAR(Distance(a, b), 0, 1e-5f);
    }
    // Right over the wheel the sill sits at the arch's top.
    EXPECT_NEAR(arched.Surface(1.2f, arched.ThetaAt(0, false)).y, 0.5f, 1e-4f);
}

TEST(BodyMeshes, ArchedSidesStayInOrderFromSillToRoof) {
    const BodyMeshes::Loft arched = Box(true);
    for (float z : {0.8f, 1.0f, 1.2f, 1.4f, 1.6f}) {
        SCOPED_TRACE(z);
        float last = -1;
        for (int i = 0; i <= 20; ++i) {
            const float y = arched.Surface(z, arched.ThetaAt(float(i) / 20, false)).y;
            EXPECT_TRUE(std::isfinite(y));
            EXPECT_GE(y, last) << "the side folds over itself at h " << float(i) / 20;
            last = y;
        }
    }
}

} // namespace
} // namespace fr
