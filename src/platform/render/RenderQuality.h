#pragma once
// How much the renderer draws: shadows, multisampling, the render scale and how far it looks.
// The presets are the player's three choices; the settings screen may change the render scale
// on its own afterwards.
//
//   render.SetQuality(RenderQuality::For(QualityPreset::Low));
//   RenderQuality q = render.quality();  q.renderScale = 0.5f;  render.SetQuality(q);
#include <optional>
#include <string_view>

namespace fr {

enum class QualityPreset { Low, Medium, High };

/// "Low", "Medium", "High".
std::string_view QualityPresetName(QualityPreset preset);
/// The preset with that name; nothing for anything else.
std::optional<QualityPreset> ParseQualityPreset(std::string_view name);

struct RenderQuality {
    QualityPreset preset = QualityPreset::Medium;
    bool shadows = true;
    int msaaSamples = 0;        ///< 0 or 1: none; the context may offer fewer than asked
    float renderScale = 1.0f;   ///< 0.5 .. 1, of the surface's pixel size in each direction
    float drawDistance = 1.0f;  ///< a factor on the cameras' far planes
    float particleScale = 1.0f; ///< a factor on the particles emitted
    int shadowMapSize = 2048;   ///< texels along each side of the sun's shadow map

    static RenderQuality For(QualityPreset preset);
};

/// True for GL renderers that draw on the CPU (Mesa's llvmpipe and softpipe, SwiftShader, ...),
/// judged by the GL_RENDERER text.
bool IsSoftwareRenderer(std::string_view glRenderer);
/// What a first start picks before the player has chosen: Low on a software renderer, else Medium.
QualityPreset FirstStartPreset(std::string_view glRenderer);

} // namespace fr
