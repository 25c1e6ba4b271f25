#include "platform/core/Layers.h"

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/Assets.h"
#include "platform/core/Log.h"

namespace fr {
namespace {

struct LayerTable {
    std::array<std::string, 32> names;
    bool loaded = false;
};

LayerTable& Table() {
    static LayerTable t;
    if (!t.loaded) {
        t.loaded = true;
        t.names[0] = "Default";
        std::ifstream in(AssetPath("settings/physics.json"));
        if (!in) return t;
        Json j = Json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.contains("layers") || !j["layers"].is_array()) {
            LogWarning("layers", "settings/physics.json has no \"layers\" list; only \"Default\" is known");
            return t;
        }
        for (size_t i = 0; i < j["layers"].size() && i < 32; ++i)
            if (j["layers"][i].is_string()) t.names[i] = j["layers"][i].get<std::string>();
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
    auto& t = Table();
    for (int i = 0; i < 32; ++i) t.names[size_t(i)] = i < count ? names[i] : std::string();
}

} // namespace fr
