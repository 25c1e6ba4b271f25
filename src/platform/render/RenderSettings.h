#pragma once
// Scene-wide lighting settings: the ambient colour, distance fog and the sky. Put one on any object
// of the scene; without one the defaults below apply.
#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Math.h"

namespace fr {

enum class FogMode { Linear, Exponential, ExponentialSquared };
template <>
struct EnumNames<FogMode> {
    static constexpr std::array<std::pair<FogMode, const char*>, 3> names{{
        {FogMode::Linear, "Linear"},
        {FogMode::Exponential, "Exponential"},
        {FogMode::ExponentialSquared, "ExponentialSquared"},
    }};
};

/// The values the renderer uses; RenderSettings components copy theirs in.
struct SceneLighting {
    Color ambientLight{0.35f, 0.37f, 0.42f, 1};
    bool fog = false;
    FogMode fogMode = FogMode::Linear;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogDensity = 0.01f;   ///< exponential modes, per metre
    float fogStartDistance = 0; ///< linear mode, metres from the camera
    float fogEndDistance = 300; ///< linear mode, full fog from here
    /// A sky dome behind everything: the fog colour (or the camera's background without fog) at
    /// the horizon, deeper overhead, with the sun's disc, and stars when the sky is dark.
    bool sky = false;
};

class RenderSettings : public Component {
  public:
    Color ambientLight = SceneLighting{}.ambientLight;
    bool fog = false;
    FogMode fogMode = FogMode::Linear;
    Color fogColor = SceneLighting{}.fogColor;
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    bool sky = false;

    SceneLighting lighting() const {
        return {ambientLight, fog, fogMode, fogColor, fogDensity, fogStartDistance, fogEndDistance, sky};
    }

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace fr
