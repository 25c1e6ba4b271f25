#pragma once
// The command line of the game binary.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fr {

struct RunOptions {
    bool headless = false;
    int fps = 60;          ///< fixed frame rate of headless runs
    uint64_t seed = 1;     ///< random seed
    std::string scene;     ///< scene name under assets/scenes
    std::string sceneFile; ///< or a scene file anywhere
    std::string store;     ///< "" = the per-user store, ":memory:" = nothing saved
    std::vector<std::pair<std::string, int>> sets;
    std::vector<std::pair<std::string, std::string>> setStrings;
    std::string input;   ///< input script
    double seconds = -1; ///< how long to run (game's unscaled seconds); < 0 unset
    int64_t frames = -1; ///< or how many frames; < 0 unset
    std::vector<std::string> watch;
    double trace = -1;      ///< sample interval in seconds; < 0 no trace
    std::string report;     ///< path, or "-" for standard output
    std::string screenshot; ///< PNG written after the last frame
    bool fullscreen = false;
    int width = 1280, height = 720;
    bool autopilot = false;
    bool soak = false; ///< random input and frame-time spikes, every physics step checked
    bool verbose = false;
    std::string ads; ///< ad services: "house" or a scripted mode; "" = house in a window, "never" headless
};

enum class ParseResult { Run, Exit, UsageError };

/// Reads argv into `out`. Exit: --help or --version was printed to standard output.
/// UsageError: `error` says what was wrong.
ParseResult ParseArgs(int argc, const char* const* argv, RunOptions& out, std::string& error);
const char* UsageText();

} // namespace fr
