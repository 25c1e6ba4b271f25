/*
 * Ties the runner to the game by handing it three callbacks and registering the soak's control
 * spikes. The start callback finds the object tagged "Player", gives it an autopilot if it has
 * none and switches it on. The other two read laps and narration from that same component,
 * answering 0 or null while there is no player or no autopilot.
 */
#include "autopilot/RunnerHooks.h"

#include <cstdio>

#include "autopilot/Autopilot.h"
#include "autopilot/SoakControlSpikes.h"
#include "platform/core/Engine.h"
#include "platform/runner/Runner.h"

namespace fr {

namespace {

Autopilot* PlayersAutopilot(Engine& e) {
    GameObject* player = e.FindWithTag("Player");
    return player ? player->GetComponent<Autopilot>() : nullptr;
}

} // namespace

void InstallRunnerHooks() {
    AutopilotHooks hooks;
    hooks.start = [](Engine& e, bool narrate, bool quiet) {
        GameObject* player = e.FindWithTag("Player");
        if (!player) {
            // A scene with a race interface (the object tagged "Canvas") spawns its vehicle when it starts.
            if (!quiet && !e.FindWithTag("Canvas"))
                std::fprintf(stderr, "fuelrush: --autopilot: no object tagged \"Player\" in the scene\n");
            return false;
        }
        Autopilot* a = player->GetComponent<Autopilot>();
        // A quiet call that finds the autopilot already running leaves it alone, so its narrate
        // flag keeps the earlier value.
        if (quiet && a && a->enabled()) return true;
        if (!a) a = player->AddComponent<Autopilot>();
        a->narrate = narrate;
        a->SetEnabled(true);
        return true;
    };
    hooks.laps = [](Engine& e) {
        const Autopilot* a = PlayersAutopilot(e);
        return a ? a->laps : 0;
    };
    hooks.narration = [](Engine& e) -> const std::vector<std::string>* {
        const Autopilot* a = PlayersAutopilot(e);
        return a ? &a->narration : nullptr;
    };
    SetAutopilotHooks(std::move(hooks));
    SoakControlSpikes::Register();
}

} // namespace fr
