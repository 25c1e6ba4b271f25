#pragma once
// Hands the runner what it needs of the game: the autopilot for --autopilot and the no-display demo
// lap, and the soak's spikes on the player's controls. The game binary calls it before RunMain.
namespace fr {

void InstallRunnerHooks();

} // namespace fr
