#pragma once
// Project-wide physics settings in use: which layer pairs collide and gravity, from
// assets/settings/physics.json (read once, see platform/core/ProjectSettings.h), changeable at run
// time. One copy for the process; every world follows it. The physics step is the frame loop's
// (Time::fixedDeltaTime, which starts at the file's "fixedTimestep").
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/core/ProjectSettings.h"

namespace fr {

class PhysicsSettings {
  public:
    static constexpr int kLayerCount = 32;
    static PhysicsSettings& Get();

    /// Reads another settings file (same format); false (with `error` set, current values kept) if
    /// any of it cannot be used.
    bool Load(const std::string& path, std::string* error = nullptr);
    /// Back to the project file's values (or the defaults if it is missing); for tests.
    void Reset();

    /// Index of a named layer, -1 if none has that name (the engine core's layer table).
    int NameToLayer(std::string_view name) const;
    /// Name of a layer, "" if unnamed or out of range.
    const std::string& LayerToName(int layer) const;
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    /// Layers that layer `a` collides with, one bit each.
    uint32_t CollisionMask(int a) const { return (a >= 0 && a < kLayerCount) ? collides_[size_t(a)] : 0u; }

    Vec3 gravity{0, -9.81f, 0}; ///< m/s^2
    /// Bumped by every change, so worlds notice without being told.
    uint64_t revision() const { return revision_; }
    void Touch() { ++revision_; }

  private:
    PhysicsSettings();
    void Take(const PhysicsFileSettings& file);
    std::array<uint32_t, kLayerCount> collides_{};
    uint64_t revision_ = 1;
};

} // namespace fr
