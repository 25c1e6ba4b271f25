// The settings files: each key takes its default when missing, and its default with one error
// naming the key and its range when it cannot be used; the frame loop takes the file's step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/core/Engine.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/ProjectSettings.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

// A row with an empty error expects a clean parse, the others exactly one error. The remaining
// columns are checked either way, which shows that a bad key falls back to its default and leaves
// the other keys as the file gave them.
TEST(PhysicsSettingsFile, EachKeyHasOneDefaultOneRangeAndOneError) {
    struct Row {
        const char* text;
        const char* error; ///< a piece of the one error, or "" for none
        float step;
        float gravityY;
        const char* layer8;
        size_t ignoredPairs;
        const char* why;
    } rows[] = {
        {R"({})", "", 0.02f, -9.81f, "", 0, "every key missing: the defaults"},
        {R"({"fixedTimestep": 0.01, "gravity": [0, -3, 0], "layers": ["Default", "", "", "", "", "", "", "", "Car"],
             "ignoreCollisions": [["Car", "Default"]]})",
         "", 0.01f, -3, "Car", 1, "every key used"},
        {R"({"fixedTimestep": 0.0001})", "/fixedTimestep: expected 0.0005..0.5 s", 0.02f, -9.81f, "", 0,
         "a step too short for the frame loop"},
        {R"({"fixedTimestep": 2})", "/fixedTimestep", 0.02f, -9.81f, "", 0, "a step too long"},
        {R"({"fixedTimestep": "fast"})", "/fixedTimestep", 0.02f, -9.81f, "", 0, "a step that is no number"},
        {R"({"gravity": [0, -9.81]})", "/gravity: expected [x, y, z]", 0.02f, -9.81f, "", 0, "two numbers"},
        {R"({"layers": "Default", "fixedTimestep": 0.01})", "/layers", 0.01f, -9.81f, "", 0,
         "a bad key leaves the others alone"},
        {R"({"layers": ["Default"], "ignoreCollisions": [["Default", "Nope"], ["Default", "Default"]]})",
         "/ignoreCollisions/0", 0.02f, -9.81f, "", 1,
         "a pair with an unknown layer is left out, not the rest"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<std::string> errors;
        // The text is parsed before the call, so these rows test keys and values; text that is not
        // JSON is covered by the last test of this file.
        PhysicsFileSettings s = ParsePhysicsSettings(Json::parse(r.text), errors);
        // The first character is zero for "", which marks a row without an error.
        if (*r.error) {
            // ASSERT stops here if the count is wrong, so errors[0] below exists.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(r.error), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
        EXPECT_EQ(s.fixedTimestep, r.step);
        EXPECT_EQ(s.gravity.y, r.gravityY);
        EXPECT_EQ(s.layers[0], "Default");
        // Slot 8 can be read even when the file lists one name or none: slots without a name hold
        // an empty string.
        EXPECT_EQ(s.layers[8], r.layer8);
        EXPECT_EQ(s.ignoreCollisions.size(), r.ignoredPairs);
    }
}

// A scene's place in the list is its build index. In the last row the 3 becomes an empty name, so
// Scene1 stays at index 2; dropping the bad entry would move it to 1.
TEST(BuildSettingsFile, ScenesKeepTheirIndexAndBadEntriesAreNamed) {
    struct Row {
        const char* text;
        std::vector<std::string> scenes;
        const char* error;
        const char* why;
    } rows[] = {
        {R"({"scenes": ["MainMenu", "VehicleSelection", "LevelSelection", "Scene1"]})",
         {"MainMenu", "VehicleSelection", "LevelSelection", "Scene1"},
         "",
         "the game's list"},
        {R"({})", {}, "", "no list: no scene has an index"},
        {R"({"scenes": "MainMenu"})", {}, "/scenes: expected a list", "not a list"},
        {R"({"scenes": ["MainMenu", 3, "Scene1"]})",
         {"MainMenu", "", "Scene1"},
         "/scenes/1",
         "a bad entry keeps its place, so later scenes keep their index"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<std::string> errors;
        BuildSettings s = ParseBuildSettings(Json::parse(r.text), errors);
        EXPECT_EQ(s.scenes, r.scenes);
        if (*r.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(r.error), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

// The project files are read once a folder; a broken one says where, and the engine uses the file.
TEST(ProjectSettingsFiles, ReadOnceUsedByTheFrameLoopAndBrokenFilesSayWhere) {
    // The process id keeps runs that happen at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("fr_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir / "settings");
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before an engine reads it.
    std::ofstream(dir / "settings/physics.json")
        << R"({"fixedTimestep": 0.01, "layers": ["Default", "Car"]})";
    std::ofstream(dir / "settings/build.json") << "{\"scenes\": [\"MainMenu\",\n \"Scene1\"";
    // Has to come before the engine is made: the engine takes its step and its scene list from the
    // folder this names.
    setenv("FUELRUSH_ASSETS", dir.c_str(), 1);
    log::Clear();
    {
        Engine e;
        EXPECT_EQ(e.time.fixedDeltaTime, 0.01f) << "the frame loop's step is the file's";
        EXPECT_EQ(NameToLayer("Car"), 1);
        EXPECT_TRUE(e.buildScenes().empty()) << "a build list that is not JSON gives none";
        bool named = false;
        for (const auto& l : log::Lines())
            named |= l.level == LogLevel::Error && l.value.find("build.json:line 2") != std::string::npos;
        EXPECT_TRUE(named) << "the error names the file and the line";
        // Counted after the first engine has logged its error; a second engine on the same folder
        // must add no line.
        const size_t lines = log::Lines().size();
        Engine again;
        EXPECT_EQ(log::Lines().size(), lines) << "read once: the error is not repeated";
    }
    // The checks above are all EXPECT, so a failed one still reaches this point and the variable
    // does not leak into later tests.
    unsetenv("FUELRUSH_ASSETS");
    fs::remove_all(dir);
    EXPECT_EQ(Engine().time.fixedDeltaTime, ProjectPhysicsSettings().fixedTimestep);
    // The name must come from the project's own physics file, because a file without layers leaves
    // slot 8 empty. Renaming that layer there breaks this line.
    EXPECT_EQ(NameToLayer("Vehicle"), 8) << "back to the project's names with the project's folder";
}

} // namespace
