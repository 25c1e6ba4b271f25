// The game binary: everything lives in the runner so tests and tools can drive it the same way; the
// game hands the runner its autopilot and the soak's control spikes first.
#include "platform/runner/Runner.h"

#ifndef FR_ENGINE_ONLY
#include "autopilot/RunnerHooks.h"
#endif

int main(int argc, char** argv) {
#ifndef FR_ENGINE_ONLY
    fr::InstallRunnerHooks();
#endif
    return fr::RunMain(argc, argv);
}
