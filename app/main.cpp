// The game binary: everything lives in the runner so tests and tools can drive it the same way; the
// game hands the runner its autopilot and the soak's control spikes first.
#include "platform/runner/Runner.h"

#ifndef FR_ENGINE_ONLY
#include "autopilot/RunnerHooks.h"
#endif

#if defined(__ANDROID__)
#include <SDL.h>
#include <SDL_main.h> // the phone's activity calls SDL_main, which this turns main into
#include <cstdlib>
#endif

int main(int argc, char** argv) {
#if defined(__ANDROID__)
    // Saved progress in the app's private folder: the store lives under XDG_DATA_HOME.
    if (char* dir = SDL_GetPrefPath("fuelrush", "data")) {
        setenv("XDG_DATA_HOME", dir, 1);
        SDL_free(dir);
    }
#endif
#ifndef FR_ENGINE_ONLY
    fr::InstallRunnerHooks();
#endif
    return fr::RunMain(argc, argv);
}
