/*
 * Maps quality presets to their names and to concrete renderer settings, and picks the preset for
 * a first start from the GL renderer's text.
 */
#include "platform/render/RenderQuality.h"

#include <algorithm>
#include <cctype>
#include <string>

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
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "Medium";
}

std::optional<QualityPreset> ParseQualityPreset(std::string_view name) {
    // Reuses the names above, so both directions agree; the match is exact, and "low" gives
    // nothing.
    for (QualityPreset p : {QualityPreset::Low, QualityPreset::Medium, QualityPreset::High})
        if (QualityPresetName(p) == name) return p;
    return std::nullopt;
}

RenderQuality RenderQuality::For(QualityPreset preset) {
    switch (preset) {
    case QualityPreset::Low:
        // A 0.7 scale draws 1920x1080 at 1344x756, about half the pixels.
        return {.preset = preset,
                .shadows = false,
                .msaaSamples = 0,
                .renderScale = 0.7f,
                .drawDistance = 0.6f,
                .particleScale = 0.5f,
                .shadowMapSize = 0};
    case QualityPreset::Medium:
        return {.preset = preset,
                .shadows = true,
                .msaaSamples = 0,
                .renderScale = 1.0f,
                .drawDistance = 0.8f,
                .particleScale = 0.75f,
                .shadowMapSize = 1024};
    case QualityPreset::High:
        return {.preset = preset,
                .shadows = true,
                .msaaSamples = 4,
                .renderScale = 1.0f,
                .drawDistance = 1.0f,
                .particleScale = 1.0f,
                .shadowMapSize = 2048};
    }
    // For a value outside the enum: the member defaults, which carry the Medium label but full
    // draw distance and particles.
    return {};
}

bool IsSoftwareRenderer(std::string_view glRenderer) {
    std::string lower(glRenderer);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Searched as substrings, since drivers may add version details around the name; entries must
    // be lower case to match the lowered text.
    for (std::string_view word : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast",
                                  "microsoft basic render", "gdi generic"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

QualityPreset FirstStartPreset(std::string_view glRenderer) {
    return IsSoftwareRenderer(glRenderer) ? QualityPreset::Low : QualityPreset::Medium;
}

} // namespace fr
