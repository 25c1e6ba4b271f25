/*
 * Keeps one process-wide table of layer names and answers lookups both ways, by linear scan or by
 * index. The table is reloaded whenever the resolved settings path differs from the one last
 * loaded.
 */
#include "platform/core/Layers.h"

#include <array>

#include "platform/core/Assets.h"
#include "platform/core/ProjectSettings.h"

namespace fr {
namespace {

struct LayerTable {
    std::array<std::string, 32> names;
    std::string from; ///< the settings file the names came from
};

LayerTable& Table() {
    static LayerTable t;
    if (std::string path = AssetPath("settings/physics.json"); t.from != path) {
        t.names = ProjectPhysicsSettings().layers;
        t.from = std::move(path);
    }
    return t;
}

} // namespace

int NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    auto& t = Table();
    for (int i = 0; i < 32; ++i)
        if (t.names[size_t(i)] == name) return i;
    return -1;
}

const std::string& LayerToName(int layer) {
    static const std::string empty;
    if (layer < 0 || layer >= 32) return empty;
    return Table().names[size_t(layer)];
}

void SetLayerNames(const std::string* names, int count) {
    // Table() runs any due load first, so the next lookup does not overwrite the names set here.
    auto& t = Table();
    for (int i = 0; i < 32; ++i) t.names[size_t(i)] = i < count ? names[i] : std::string();
}

} // namespace fr
