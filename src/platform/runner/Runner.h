#pragma once
// The command line, headless runs and the game's window loop. The runner knows no game component:
// what it needs of the game (the autopilot for --autopilot and the no-display demo lap) the game
// binary hands it before RunMain (see app/main.cpp), as it hands the soak its control spikes
// (platform/soak/SoakRun.h).
#include <functional>
#include <string>
#include <vector>

namespace fr {

class Engine;

struct AutopilotHooks {
    /// Hands the vehicle tagged "Player" to the autopilot, which keeps a line for every lap and stunt
    /// when `narrate` is on; false, having said why on standard error, where it cannot. With `quiet`
    /// (every frame of an --autopilot run) it hands over a vehicle that appeared since, says nothing
    /// and leaves an autopilot that already drives alone.
    std::function<bool(Engine&, bool narrate, bool quiet)> start;
    /// Laps of the loop the autopilot has finished; 0 where none drives.
    std::function<int(Engine&)> laps;
    /// Every line the autopilot has kept so far, oldest first; null where none drives.
    std::function<const std::vector<std::string>*(Engine&)> narration;
};

/// Set once, before RunMain; without them --autopilot and the demo lap say there is no autopilot.
void SetAutopilotHooks(AutopilotHooks hooks);

/// Parses the command line and runs the game, a headless session or prints help; returns the exit status.
int RunMain(int argc, char** argv);

} // namespace fr
