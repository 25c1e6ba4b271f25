#pragma once
// The world the vehicle parts are tuned for: a fixed 0.02 s physics step, the step factor F = 2
// (TimeMaster) and world up along +y, on a silent engine.
#include "SilentEngine.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

namespace fr::test {

struct VehicleWorld : SilentEngine {
    static constexpr double kStep = 0.02; ///< s

    VehicleWorld() {
        e.time.fixedDeltaTime = float(kStep);
        TimeMaster::inverseFixedTimeFactor = 2;
        TimeMaster::fixedTimeFactor = 0.5f;
        GlobalControl::worldUpDir = Vec3::up();
    }

    /// One frame of one physics step.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) e.Frame(kStep);
    }
};

} // namespace fr::test
