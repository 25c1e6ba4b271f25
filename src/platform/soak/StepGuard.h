#pragma once
// Checks every rigid body after every physics step: position, rotation and velocities finite, and
// the body inside the world (the box around the scene's static geometry, with a margin). The first
// fault is kept with where and when it happened; later ones are only counted.
//
//   StepGuard& guard = engine.GetSystem<StepGuard>();   // fits the world box at its first step
//   ... run ...
//   if (!guard.ok()) puts(guard.firstFault().c_str());
#include <cstdint>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

namespace fr {

/// An axis-aligned box, metres.
struct WorldBox {
    Vec3 min{1e30f, 1e30f, 1e30f};
    Vec3 max{-1e30f, -1e30f, -1e30f};
    bool empty() const { return min.x > max.x; }
    bool Contains(Vec3 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    void Add(Vec3 p);
};

class StepGuard : public EngineSystem {
  public:
    explicit StepGuard(Engine& engine) : engine_(engine) {}
    int order() const override { return 1000; } ///< after the simulation step has written the poses
    void PhysicsStep(float dt) override;
    void SceneLoaded() override { fitted_ = false; }

    // ---- settings
    float sideMargin = 50;  ///< m the world box reaches past the static geometry sideways and below
    float topMargin = 500;  ///< m it reaches above (jumps)
    float fallback = 10000; ///< m half size of the world box when the scene has no static geometry
    bool fitToScene = true; ///< false: `world` is used as set

    // ---- state
    WorldBox world;        ///< where every body must stay
    int64_t steps = 0;     ///< physics steps checked
    int64_t bodySteps = 0; ///< body checks made (bodies x steps)
    int64_t faults = 0;    ///< checks that failed
    int bodies = 0;        ///< bodies seen at the last step
    float maxSpeed = 0;    ///< m/s, the fastest body seen
    bool ok() const { return faults == 0; }
    /// "step N (t = T s): Object: what (value)" for the first failed check; empty while none failed.
    const std::string& firstFault() const { return firstFault_; }

    /// The box around every enabled collider without a rigid body, grown by the margins.
    WorldBox FitWorld() const;

  private:
    void Fault(const std::string& object, const std::string& what);

    Engine& engine_;
    bool fitted_ = false;
    std::string firstFault_;
};

} // namespace fr
