/*
 * Turns the physics and build settings documents into structs, with a default behind each key and
 * one error text for each problem found. The two parsers depend only on the document handed to
 * them, so they work on any JSON without a file. The project accessors pass them to ReadOnce,
 * which finds the file, parses it, logs the collected errors and keeps the result. Layer names are
 * parsed before the collision pairs, because the pairs are looked up in the names just read.
 */
#include "platform/core/ProjectSettings.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/Assets.h"
#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"

namespace fr {

namespace {

// Checks the count and the kinds only; whether the numbers are finite is left to the caller.
bool IsNumberList(const Json& j, size_t n) {
    if (!j.is_array() || j.size() != n) return false;
    for (const Json& v : j)
        if (!v.is_number()) return false;
    return true;
}

// Takes a layer by number or by name and gives -1 for one that is out of range or unknown. A
// number need not have a name, and of two equal names the lower index wins.
int LayerIndex(const PhysicsFileSettings& s, const Json& name) {
    if (name.is_number_integer()) {
        const int64_t i = name.get<int64_t>();
        return i >= 0 && i < PhysicsFileSettings::kLayerCount ? int(i) : -1;
    }
    // Unused layers are stored as "", so an empty name would match the first of them: index 1 when
    // only "Default" is named.
    if (name.is_string() && !name.get<std::string>().empty())
        for (int i = 0; i < PhysicsFileSettings::kLayerCount; ++i)
            if (s.layers[size_t(i)] == name.get<std::string>()) return i;
    return -1;
}

// Reads the file under AssetsDir() once a folder; a missing file gives the defaults.
template <typename Settings, typename Parse>
const Settings& ReadOnce(const char* relative, Parse parse) {
    // Each Settings type instantiates its own copy of these statics, so the physics and build
    // caches are separate.
    static Settings settings;
    static std::string readFrom;
    static bool read = false;
    const std::string path = AssetPath(relative);
    // The whole path is the cache key, so edits to a file under the same path are not picked up.
    if (read && readFrom == path) return settings;
    // Set before the read, so a bad file logs its errors once and is not tried again on each call.
    read = true;
    readFrom = path;
    std::vector<std::string> errors;
    Json doc = Json::object();
    std::string error;
    if (std::filesystem::exists(path) && !ReadJsonFile(path, doc, error)) {
        errors.push_back(error);
        // Drops whatever the failed read left behind; an empty object parses to all defaults
        // without adding a second error.
        doc = Json::object();
    }
    // Overwrites in place: references returned earlier stay valid but show the new folder's
    // values.
    settings = parse(doc, errors);
    for (const std::string& e : errors) LogError("settings", e.starts_with(path) ? e : path + ": " + e);
    return settings;
}

} // namespace

PhysicsFileSettings ParsePhysicsSettings(const Json& doc, std::vector<std::string>& errors) {
    PhysicsFileSettings s;
    if (!doc.is_object()) {
        errors.push_back("at /: expected an object of settings");
        return s;
    }
    if (doc.contains("layers")) {
        const Json& l = doc["layers"];
        std::string at = "/layers";
        bool ok = l.is_array() && l.size() <= size_t(PhysicsFileSettings::kLayerCount);
        // Stops at the first entry that is not a string, so the error names it, as in /layers/2.
        for (size_t i = 0; ok && i < l.size(); ++i)
            if (!l[i].is_string()) {
                ok = false;
                at += '/';
                at += std::to_string(i);
            }
        if (!ok) {
            errors.push_back("at " + at +
                             ": expected a list of up to 32 layer names; only \"Default\" is named");
        } else {
            // Runs only once the whole list has passed. The list replaces the default names, so
            // even "Default" is gone unless listed, and layers past its end stay unnamed.
            for (auto& n : s.layers) n.clear();
            for (size_t i = 0; i < l.size(); ++i) s.layers[i] = l[i].get<std::string>();
        }
    }
    if (doc.contains("ignoreCollisions")) {
        const Json& ig = doc["ignoreCollisions"];
        if (!ig.is_array()) errors.push_back("at /ignoreCollisions: expected a list of layer pairs");
        for (size_t k = 0; ig.is_array() && k < ig.size(); ++k) {
            const Json& p = ig[k];
            // Anything but a two-element list becomes -1 and shares the error for unknown names.
            const int a = p.is_array() && p.size() == 2 ? LayerIndex(s, p[0]) : -1;
            const int b = p.is_array() && p.size() == 2 ? LayerIndex(s, p[1]) : -1;
            if (a < 0 || b < 0)
                errors.push_back("at /ignoreCollisions/" + std::to_string(k) +
                                 ": expected a pair of known layer names; the pair is left out");
            else
                s.ignoreCollisions.emplace_back(a, b);
        }
    }
    if (doc.contains("gravity")) {
        const Json& g = doc["gravity"];
        if (IsNumberList(g, 3) && std::isfinite(g[0].get<double>()) && std::isfinite(g[1].get<double>()) &&
            std::isfinite(g[2].get<double>()))
            s.gravity = {g[0].get<float>(), g[1].get<float>(), g[2].get<float>()};
        else
            errors.push_back("at /gravity: expected [x, y, z] in m/s^2; [0, -9.81, 0] is used");
    }
    if (doc.contains("fixedTimestep")) {
        const Json& v = doc["fixedTimestep"];
        // A value of the wrong kind becomes -1, which fails the range check and so shares its
        // error.
        const double step = v.is_number() ? v.get<double>() : -1;
        if (step >= PhysicsFileSettings::kMinStep && step <= PhysicsFileSettings::kMaxStep)
            s.fixedTimestep = float(step);
        else
            errors.push_back("at /fixedTimestep: expected 0.0005..0.5 s; 0.02 is used");
    }
    return s;
}

BuildSettings ParseBuildSettings(const Json& doc, std::vector<std::string>& errors) {
    BuildSettings s;
    if (!doc.is_object()) {
        errors.push_back("at /: expected an object of settings");
        return s;
    }
    if (!doc.contains("scenes")) return s;
    const Json& list = doc["scenes"];
    if (!list.is_array()) {
        errors.push_back("at /scenes: expected a list of scene names; no scene has a build index");
        return s;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].is_string() && !list[i].get<std::string>().empty()) {
            s.scenes.push_back(list[i].get<std::string>());
        } else {
            // Later scenes keep their places: an unusable entry holds its index with no name.
            errors.push_back("at /scenes/" + std::to_string(i) + ": expected a scene name");
            s.scenes.emplace_back();
        }
    }
    return s;
}

// The reference points at the cache in ReadOnce, so callers need not copy or free it.
const PhysicsFileSettings& ProjectPhysicsSettings() {
    return ReadOnce<PhysicsFileSettings>("settings/physics.json", ParsePhysicsSettings);
}

const BuildSettings& ProjectBuildSettings() {
    return ReadOnce<BuildSettings>("settings/build.json", ParseBuildSettings);
}

} // namespace fr
