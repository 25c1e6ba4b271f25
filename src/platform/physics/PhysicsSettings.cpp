#include "platform/physics/PhysicsSettings.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/Assets.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"

namespace fr {

PhysicsSettings& PhysicsSettings::Get() {
    static PhysicsSettings s;
    return s;
}

PhysicsSettings::PhysicsSettings() { Reset(); }

void PhysicsSettings::Defaults() {
    collides_.fill(~0u);
    gravity = {0, -9.81f, 0};
    fixedTimestep = 0.02f;
}

void PhysicsSettings::Reset() {
    Defaults();
    std::string path = AssetPath("settings/physics.json");
    std::string error;
    if (std::ifstream(path).good() && !Load(path, &error)) LogError("physics settings", error);
    Touch();
}

bool PhysicsSettings::Load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& where, const std::string& what) {
        if (error) *error = path + ": " + where + ": " + what;
        return false;
    };
    std::ifstream in(path);
    if (!in) return fail("", "cannot be read");
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("", "not a JSON object");

    std::array<std::string, kLayerCount> names;
    for (int i = 0; i < kLayerCount; ++i) names[size_t(i)] = fr::LayerToName(i);
    std::array<uint32_t, kLayerCount> collides;
    collides.fill(~0u);
    Vec3 g = gravity;
    float step = fixedTimestep;
    if (j.contains("layers")) {
        const auto& l = j["layers"];
        if (!l.is_array() || l.size() > size_t(kLayerCount))
            return fail("/layers", "expected a list of up to 32 names");
        for (auto& n : names) n.clear();
        for (size_t i = 0; i < l.size(); ++i) {
            if (!l[i].is_string()) return fail("/layers/" + std::to_string(i), "expected a string");
            names[i] = l[i].get<std::string>();
        }
    }
    auto index = [&](const nlohmann::json& v) -> int {
        if (v.is_number_integer()) {
            int i = v.get<int>();
            return (i >= 0 && i < kLayerCount) ? i : -1;
        }
        if (v.is_string())
            for (int i = 0; i < kLayerCount; ++i)
                if (!names[size_t(i)].empty() && names[size_t(i)] == v.get<std::string>()) return i;
        return -1;
    };
    if (j.contains("ignoreCollisions")) {
        const auto& ig = j["ignoreCollisions"];
        if (!ig.is_array()) return fail("/ignoreCollisions", "expected a list of layer pairs");
        for (size_t k = 0; k < ig.size(); ++k) {
            const auto& p = ig[k];
            std::string at = "/ignoreCollisions/" + std::to_string(k);
            if (!p.is_array() || p.size() != 2) return fail(at, "expected a pair of layer names");
            int a = index(p[0]), b = index(p[1]);
            if (a < 0 || b < 0) return fail(at, "unknown layer");
            collides[size_t(a)] &= ~(1u << b);
            collides[size_t(b)] &= ~(1u << a);
        }
    }
    if (j.contains("gravity")) {
        const auto& v = j["gravity"];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            return fail("/gravity", "expected [x, y, z]");
        g = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    }
    if (j.contains("fixedTimestep")) {
        const auto& v = j["fixedTimestep"];
        if (!v.is_number() || !(v.get<float>() > 0))
            return fail("/fixedTimestep", "expected a positive number");
        step = v.get<float>();
    }
    if (j.contains("layers")) SetLayerNames(names.data(), kLayerCount);
    collides_ = collides;
    gravity = g;
    fixedTimestep = step;
    Touch();
    return true;
}

int PhysicsSettings::NameToLayer(std::string_view name) const { return fr::NameToLayer(name); }

const std::string& PhysicsSettings::LayerToName(int layer) const { return fr::LayerToName(layer); }

void PhysicsSettings::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return;
    if (ignore) {
        collides_[size_t(a)] &= ~(1u << b);
        collides_[size_t(b)] &= ~(1u << a);
    } else {
        collides_[size_t(a)] |= 1u << b;
        collides_[size_t(b)] |= 1u << a;
    }
    Touch();
}

bool PhysicsSettings::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return !((collides_[size_t(a)] >> b) & 1u);
}

} // namespace fr
