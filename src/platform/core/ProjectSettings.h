#pragma once
// The project's settings files under assets/settings/, one struct a file. Each is read once (again
// only when the assets folder changes) through the scene files' JSON reader. A missing file or key
// takes the default below; a value of the wrong kind or outside its range takes its default with one
// error line that names the file, the key and what it must be; a file that is not JSON takes every
// default with one error line that names the line and column.
//
//   physics.json  {"layers": ["Default", ...],                 // up to 32 names, index = layer, "" unused
//                  "ignoreCollisions": [["Pickup", "Road"]],   // layer pairs that never collide
//                  "gravity": [0, -9.81, 0],                   // m/s^2
//                  "fixedTimestep": 0.02}                      // s, the physics step, 0.0005..0.5
//   build.json    {"scenes": ["MainMenu", ...]}                // scene names by build index
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

namespace fr {

using Json = nlohmann::json;

struct PhysicsFileSettings {
    static constexpr int kLayerCount = 32;
    static constexpr float kMinStep = 0.0005f; ///< s
    static constexpr float kMaxStep = 0.5f;    ///< s

    std::array<std::string, kLayerCount> layers{"Default"}; ///< without a list only "Default" is named
    std::vector<std::pair<int, int>> ignoreCollisions;      ///< layer pairs that never collide
    Vec3 gravity{0, -9.81f, 0};                             ///< m/s^2
    float fixedTimestep = 0.02f; ///< s: the frame loop's physics step, which every world steps by
};

struct BuildSettings {
    std::vector<std::string> scenes; ///< by build index
};

/// Reads a settings document; every problem is added to `errors` as "at /key: what it must be", and
/// the value it concerns keeps its default.
PhysicsFileSettings ParsePhysicsSettings(const Json& doc, std::vector<std::string>& errors);
BuildSettings ParseBuildSettings(const Json& doc, std::vector<std::string>& errors);

/// assets/settings/physics.json and build.json; problems are logged (tag "settings") when read.
const PhysicsFileSettings& ProjectPhysicsSettings();
const BuildSettings& ProjectBuildSettings();

} // namespace fr
