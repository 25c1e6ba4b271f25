#pragma once
// Project-wide physics settings from assets/settings/physics.json: the 32 layer names, which layer
// pairs collide, gravity and the default step. One copy for the process; every world follows it.
//
//   {"layers": ["Default", "TransparentFX", ...],       // index = layer, "" = unnamed, up to 32
//    "ignoreCollisions": [["Pickup", "Pickup"], ...],   // layer pairs that never collide
//    "gravity": [0, -9.81, 0], "fixedTimestep": 0.02}
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Math.h"

namespace fr {

class PhysicsSettings {
  public:
    static constexpr int kLayerCount = 32;
    static PhysicsSettings& Get();

    /// Reads a settings file; false (with `error` set, current values kept) if it cannot be used.
    bool Load(const std::string& path, std::string* error = nullptr);
    /// Back to the project file (or the built-in defaults if it is missing); for tests.
    void Reset();

    /// Index of a named layer, -1 if none has that name (the engine core's layer table).
    int NameToLayer(std::string_view name) const;
    /// Name of a layer, "" if unnamed or out of range.
    const std::string& LayerToName(int layer) const;
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    /// Layers that layer `a` collides with, one bit each.
    uint32_t CollisionMask(int a) const { return (a >= 0 && a < kLayerCount) ? collides_[size_t(a)] : 0u; }

    Vec3 gravity{0, -9.81f, 0};  ///< m/s^2
    float fixedTimestep = 0.02f; ///< s, the default physics step
    /// Bumped by every change, so worlds notice without being told.
    uint64_t revision() const { return revision_; }
    void Touch() { ++revision_; }

  private:
    PhysicsSettings();
    void Defaults();
    std::array<uint32_t, kLayerCount> collides_{};
    uint64_t revision_ = 1;
};

} // namespace fr
