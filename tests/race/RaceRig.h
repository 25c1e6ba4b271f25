#pragma once
// The race scene in-process: "Scene1" loaded in a fresh engine over a memory store that the test
// fills first, stepped headless at one physics step a frame.
#include <functional>
#include <memory>
#include <string>

#include "SilentEngine.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "race/VehicleMenu.h"
#include "vehicle/MobileInput.h"
#include "vehicle/VehicleParent.h"

namespace fr::test {

struct RaceRig : SilentEngine {
    static constexpr double kFrame = 1.0 / 50; ///< one physics step a frame

    VehicleMenu* menu = nullptr;
    bool loaded = false;

    /// `setup` writes the saved progress the race starts from; the first frame (start-up) has run.
    explicit RaceRig(const std::function<void(PrefStore&)>& setup = {}) {
        if (setup) setup(prefs.Store());
        e.GetSystem<InputSystem>();
        e.GetSystem<UiSystem>();
        loaded = e.LoadSceneNow("Scene1");
        Refind();
        Frame();
    }

    /// The controller of the scene now loaded (a restart brings a new one).
    VehicleMenu* Refind() {
        GameObject* canvas = e.FindWithTag("Canvas");
        menu = canvas ? canvas->GetComponent<VehicleMenu>() : nullptr;
        return menu;
    }

    void Frame() { e.Frame(kFrame); }
    void Frames(int n) {
        for (int k = 0; k < n; ++k) Frame();
    }
    /// Frames until `seconds` of game time have passed (or, at time scale 0, as many frames).
    void Run(double seconds) { Frames(int(seconds / kFrame + 0.5)); }
    /// The start countdown over: every body released, the race running.
    void PastCountdown() { Run(4.1); }

    bool Panel(int index) const { return menu->PanelVisible(index); }
    float Health() const { return menu->healthSlider->value(); }
    int Stored(std::string_view key) const { return Prefs().GetInt(key, 0); }
    VehicleParent* Hub() const { return menu->vp.get(); }
};

} // namespace fr::test
