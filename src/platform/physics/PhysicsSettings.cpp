/*
 * Keeps the process-wide layer collision masks and gravity that the physics worlds copy from.
 * Reset and Load both pass a parsed settings file to Take, then call Touch, so the revision moves
 * only after the new values are in place. Worlds compare that revision with their own copy to find
 * out that something changed.
 */
#include "platform/physics/PhysicsSettings.h"

#include <nlohmann/json.hpp>

#include "platform/core/Layers.h"
#include "platform/core/SceneLoader.h"

namespace fr {

PhysicsSettings& PhysicsSettings::Get() {
    static PhysicsSettings s;
    return s;
}

PhysicsSettings::PhysicsSettings() { Reset(); }

// Starts from "everything collides" and clears both directions of each listed pair, so the matrix
// stays symmetric: the pair 3, 5 clears bit 5 of row 3 and bit 3 of row 5. Expects layers in
// 0..31.
void PhysicsSettings::Take(const PhysicsFileSettings& file) {
    collides_.fill(~0u);
    for (auto [a, b] : file.ignoreCollisions) {
        collides_[size_t(a)] &= ~(1u << b);
        collides_[size_t(b)] &= ~(1u << a);
    }
    gravity = file.gravity;
}

void PhysicsSettings::Reset() {
    const PhysicsFileSettings& file = ProjectPhysicsSettings();
    SetLayerNames(file.layers.data(), kLayerCount);
    Take(file);
    Touch();
}

bool PhysicsSettings::Load(const std::string& path, std::string* error) {
    Json doc;
    std::string readError;
    if (!ReadJsonFile(path, doc, readError)) {
        if (error) *error = readError;
        return false;
    }
    // Without a list of its own the file's pairs name the layers in use.
    const bool hasLayers = doc.is_object() && doc.contains("layers");
    if (doc.is_object() && !hasLayers) {
        doc["layers"] = Json::array();
        for (int i = 0; i < kLayerCount; ++i) doc["layers"].push_back(fr::LayerToName(i));
    }
    std::vector<std::string> errors;
    const PhysicsFileSettings file = ParsePhysicsSettings(doc, errors);
    // Nothing has been stored up to here, so a failed load leaves the old values and revision.
    if (!errors.empty()) {
        if (error) *error = path + ": " + errors.front();
        return false;
    }
    if (hasLayers) SetLayerNames(file.layers.data(), kLayerCount);
    Take(file);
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
    // An out-of-range layer counts as "not ignored" here, although CollisionMask gives 0 for it.
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return !((collides_[size_t(a)] >> b) & 1u);
}

} // namespace fr
