#include "platform/render/RenderQuality.h"

namespace fr {

std::string_view QualityPresetName(QualityPreset preset) {
    switch (preset) {
    case QualityPreset::Low:
        return "Low";
    case QualityPreset::Medium:
        return "Medium";
    case QualityPreset::High:
        return "High";
    }
    return "Medium";
}

std::optional<QualityPreset> ParseQualityPreset(std::string_view name) {
    for (QualityPreset p : {QualityPreset::Low, QualityPreset::Medium, QualityPreset::High})
        if (QualityPresetName(p) == name) return p;
    return std::nullopt;
}

RenderQuality RenderQuality::For(QualityPreset preset) {
    switch (preset) {
    case QualityPreset::Low:
        return {.preset = preset,
                .shadows = false,
                .msaaSamples = 0,
                .renderScale = 0.7f,
                .drawDistance = 0.6f,
                .particleScale = 0.5f};
    case QualityPreset::Medium:
        return {.preset = preset,
                .shadows = true,
                .msaaSamples = 0,
                .renderScale = 1.0f,
                .drawDistance = 0.8f,
                .particleScale = 0.75f};
    case QualityPreset::High:
        return {.preset = preset,
                .shadows = true,
                .msaaSamples = 4,
                .renderScale = 1.0f,
                .drawDistance = 1.0f,
                .particleScale = 1.0f};
    }
    return {};
}

} // namespace fr
