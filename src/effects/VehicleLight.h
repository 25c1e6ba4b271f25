#pragma once
// A lamp that follows the hub: brake lights glow while braking (or on the handbrake), reverse
// lights while reversing. Changes its renderer's own material colour; a shattered lamp stays dark.
#include <array>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class VehicleParent;
class MeshRenderer;

enum class LightKind { Brake, Reverse };

template <>
struct EnumNames<LightKind> {
    static constexpr std::array<std::pair<LightKind, const char*>, 2> names{{
        {LightKind::Brake, "Brake"},
        {LightKind::Reverse, "Reverse"},
    }};
};

class VehicleLight : public Component {
  public:
    LightKind kind = LightKind::Brake;      ///< setting
    Color offColor{0.35f, 0.03f, 0.03f, 1}; ///< setting: colour while off
    Color onColor{1, 0.15f, 0.1f, 1};       ///< setting: colour while lit
    bool lit = false;                       ///< state
    Handle<VehicleParent> vp;               ///< the hub above, found at start

    void Start() override;
    void Update() override;

  private:
    Handle<MeshRenderer> rend_;
    bool applied_ = false;
};

} // namespace fr
