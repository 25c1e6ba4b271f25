#pragma once
// The race scene for a benchmark: the player's vehicle on the autopilot, the chase car, the level's
// track content and the heads-up display, with laps and fuel enough never to end while measured.
//
//   RaceRig r(0, 1);             // vehicle 0 on level 1; systems added, nothing loaded yet
//   r.e.GetSystem<RenderSystem>().Open(def);   // anything that must come before the scene
//   if (!r.Start(500)) state.SkipWithError(r.error.c_str());
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "autopilot/Autopilot.h"
#include "effects/TireMarkCreate.h"
#include "physics/VehicleDamage.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UiSystem.h"
#include "race/VehicleMenu.h"
#include "vehicle/Motor.h"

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
        for (GameObject* o : e.objects()) {
            if (auto* d = o->GetComponent<VehicleDamage>()) damage.emplace_back(d);
            if (auto* m = o->GetComponent<TireMarkCreate>()) marks.emplace_back(m);
        }
        for (int i = 0; i < warmup; ++i) {
            KeepRacing();
            e.Frame(kFrame);
        }
        return true;
    }

    /// Between frames: the player's health is topped up before it runs out, so crashes go on
    /// denting and the race never ends in a game over (a repair would undo the dents instead).
    void KeepRacing() {
        Slider* gauge = menu ? menu->healthSlider.get() : nullptr;
        if (!gauge || gauge->value() > 0.3f) return;
        if (GameObject* player = e.FindWithTag("Player"))
            if (Motor* m = player->GetComponentInChildren<Motor>()) m->health = 1;
        gauge->SetValue(gauge->maxValue);
        ++topUps;
    }

    /// Changes to the dented meshes so far, summed over every vehicle (each hit that dents counts).
    uint64_t Dents() const {
        uint64_t n = 0;
        for (const Handle<VehicleDamage>& h : damage)
            if (const VehicleDamage* d = h.get())
                for (const MeshPtr& m : d->tempMeshes)
                    if (m) n += m->version();
        return n;
    }
    /// Wheels laying a tyre mark now.
    int Marking() const {
        int n = 0;
        for (const Handle<TireMarkCreate>& h : marks)
            if (const TireMarkCreate* m = h.get()) n += m->creatingMark ? 1 : 0;
        return n;
    }

    std::vector<Handle<VehicleDamage>> damage; ///< every vehicle's damage, found at the start
    std::vector<Handle<TireMarkCreate>> marks; ///< every wheel's tyre marks
    int topUps = 0;                            ///< times KeepRacing refilled the player's health
};

} // namespace fr
