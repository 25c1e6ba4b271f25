#pragma once
// The proving ground in-process: the scene loaded in a fresh engine with a memory store, the chosen
// garage vehicle handed to the autopilot, stepped headless at a fixed frame rate.
#include <cmath>
#include <memory>
#include <string>

#include "SilentEngine.h"
#include "autopilot/Autopilot.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/UiSystem.h"
#include "stunts/StuntDetect.h"
#include "vehicle/VehicleParent.h"

namespace fr::test {

struct ProvingGroundRig : SilentEngine {
    static constexpr double kFrame = 1.0 / 50; ///< one physics step a frame

    GameObject* player = nullptr;
    Autopilot* pilot = nullptr;
    VehicleParent* hub = nullptr;
    StuntDetect* stunts = nullptr;
    bool loaded = false;

    /// `vehicle` is the stored "VehicleIndex"; `autopilot` off leaves the vehicle to the test;
    /// `nudge` moves the start a little, for runs that must not hang on one exact history.
    explicit ProvingGroundRig(int vehicle, bool autopilot = true, Vec3 nudge = Vec3::zero()) {
        prefs.Store().SetInt("VehicleIndex", vehicle);
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        loaded = e.LoadSceneNow("ProvingGround");
        player = e.FindWithTag("Player");
        if (!player) return;
        pilot = player->GetComponent<Autopilot>();
        hub = player->GetComponent<VehicleParent>();
        stunts = player->GetComponent<StuntDetect>();
        if (pilot && autopilot) pilot->SetEnabled(true);
        // Before the first frame, so every component starts from the nudged place.
        player->transform().SetPosition(player->transform().position() + nudge);
    }

    /// Runs until `done` holds or `seconds` of game time have passed; false on the time limit.
    template <typename Done>
    bool RunUntil(double seconds, Done&& done) {
        const double end = e.time.time + seconds;
        while (e.time.time < end) {
            e.Frame(kFrame);
            if (done()) return true;
        }
        return false;
    }
    void Run(double seconds) {
        RunUntil(seconds, [] { return false; });
    }
};

} // namespace fr::test
