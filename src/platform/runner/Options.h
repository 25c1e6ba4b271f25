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
    struct StoreSet {
        std::string key;
        bool isInt = true;
        int number = 0;
        std::string text;
    };
    std::vector<StoreSet> sets; ///< --set and --set-string, in command-line order
    std::string input;          ///< input script
    double seconds = -1;        ///< how long to run (game's unscaled seconds); < 0 unset
    int64_t frames = -1;        ///< or how many frames; < 0 unset
    std::vector<std::string> watch;
    double trace = -1;      ///< sample interval in seconds; < 0 no trace
    std::string report;     ///< path, or "-" for standard output
    std::string screenshot; ///< PNG written after the last frame
    bool fullscreen = false;
    int width = 1280, height = 720;
    std::string quality; ///< drawing preset named on the command line; "" = the first start's pick
    bool autopilot = false;
    bool soak = false;        ///< random input and frame-time spikes, every physics step checked
    double soakRestarts = -1; ///< a soak that restarts the scene this often (unscaled s); < 0 none
    bool verbose = false;
    std::string ads; ///< ad services: "house" or a scripted mode; "" = house in a window, "never" headless
};

enum class ParseResult { Run, Exit, UsageError };

/// Exit statuses of the game binary.
enum ExitStatus : int {
    kExitDone = 0,     ///< everything asked for was done
    kExitFailed = 1,   ///< the run itself failed (a soak check, the demo lap)
    kExitUsage = 2,    ///< bad usage: nothing was changed
    kExitBadFile = 3,  ///< a scene, template or input script that cannot be used
    kExitNoOutput = 4, ///< a report or screenshot not written, or a value that could not be saved
};
inline constexpr int64_t kMaxFrames = 1'000'000'000;

/// Reads argv into `out`. Exit: --help or --version was printed to standard output.
/// UsageError: `error` says what was wrong.
ParseResult ParseArgs(int argc, const char* const* argv, RunOptions& out, std::string& error);
const char* UsageText();

} // namespace fr
