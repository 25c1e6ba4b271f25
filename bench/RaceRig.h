#pragma once
// The race scene for a benchmark: the player's vehicle on the autopilot, the chase car, the level's
// track content and the heads-up display, with laps and fuel enough never to end while measured.
//
//   RaceRig r(0, 1);             // vehicle 0 on level 1; systems added, nothing loaded yet
//   r.e.GetSystem<RenderSystem>().Open(def);   // anything that must come before the scene
//   if (!r.Start(500)) state.SkipWithError(r.error.c_str());
#include <memory>
#include <string>

#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "race/VehicleMenu.h"

namespace fr {

struct RaceRig {
    static constexpr double kFrame = 1.0 / 50;

    ScopedPrefs prefs;
    Engine e;
    VehicleMenu* menu = nullptr;
    Autopilot* pilot = nullptr;
    std::string error = "the race scene did not load";

    RaceRig(int vehicle, int level) {
        prefs.Store().SetInt("VehicleIndex", vehicle);
        prefs.Store().SetInt("Level", level);
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Null}));
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
    }

    /// Loads the race, hands the player's vehicle to the autopilot and runs `warmup` frames (past
    /// the countdown and the chase car's arrival); false with `error` set when it cannot.
    bool Start(int warmup) {
        if (!e.LoadSceneNow("Scene1", &error)) return false;
        e.Frame(kFrame); // the race controller spawns the player's vehicle
        GameObject* canvas = e.FindWithTag("Canvas");
        menu = canvas ? canvas->GetComponent<VehicleMenu>() : nullptr;
        GameObject* player = e.FindWithTag("Player");
        pilot = player ? player->GetComponent<Autopilot>() : nullptr;
        if (!menu || !pilot) return false;
        pilot->SetEnabled(true);
        menu->totalLaps = 1 << 20;
        menu->timeLeft = menu->totalTime = 1e9f;
        for (int i = 0; i < warmup; ++i) e.Frame(kFrame);
        return true;
    }
};

} // namespace fr
