/*
 * Draws random spikes and writes them over the player's touch controls and the tilt input. Each
 * physics step runs the pedal, steering and boost channels in turn: an idle channel may start a
 * spike, a running one counts its time down and writes its value again. When the time is up,
 * pedals and boost go back to what the autopilot holds, or to the values saved at the start if
 * there is no autopilot.
 */
#include "autopilot/SoakControlSpikes.h"

#include <memory>

#include "autopilot/Autopilot.h"
#include "platform/input/Input.h"
#include "vehicle/MobileInput.h"

namespace fr {

// The chance grows with the step length, so the mean rate does not depend on it: 0.3 spikes per
// second and a 0.02 s step give 0.006.
bool SoakControlSpikes::Starts(float dt) { return random_.value() < spikesPerSecond * dt; }

MobileInput* SoakControlSpikes::Touch() {
    // Searched for only while the handle is empty, so controls that appear later in the scene are
    // still found.
    if (!touch_) touch_ = engine_.FindObjectOfType<MobileInput>();
    if (!autopilot_) autopilot_ = engine_.FindObjectOfType<Autopilot>();
    return touch_.get();
}

void SoakControlSpikes::PhysicsStep(float dt) {
    Pedals(dt);
    Steering(dt);
    Boost(dt);
}

void SoakControlSpikes::Pedals(float dt) {
    MobileInput* m = Touch();
    if (!m) return;
    if (pedals_.left <= 0) {
        if (!Starts(dt)) return;
        ++pedalSpikes;
        pedals_.left = Length();
        pedals_.kind = random_.RangeExclusive(0, kPedalKinds);
        ++pedalKinds[size_t(pedals_.kind)];
        // Saved before the first write below; on later steps the controls hold the spike's own
        // values.
        savedAccel_ = m->accel, savedBrake_ = m->brake, savedEbrake_ = m->ebrake;
    }
    pedals_.left -= dt;
    if (pedals_.left <= 0) {
        // Hand the pedals back as the driver holds them.
        const Autopilot* a = autopilot_.get();
        m->accel = a ? (a->accelHeld ? 1.0f : 0.0f) : savedAccel_;
        m->brake = a ? (a->brakeHeld ? 1.0f : 0.0f) : savedBrake_;
        m->ebrake = a ? (a->handbrakeHeld ? 1.0f : 0.0f) : savedEbrake_;
        return;
    }
    const int k = pedals_.kind;
    m->accel = k == FullThrottle || k == Burnout ? 1.0f : 0.0f;
    m->brake = k == FullBrake || k == Burnout ? 1.0f : 0.0f;
    m->ebrake = k == Handbrake ? 1.0f : 0.0f;
}

void SoakControlSpikes::Steering(float dt) {
    InputSystem* in = engine_.FindSystem<InputSystem>();
    if (!in) return;
    if (steer_.left <= 0) {
        if (!Starts(dt)) return;
        ++steerSpikes;
        steer_.left = Length();
        // Mostly a yank to full lock one way or the other, sometimes somewhere in between.
        steer_.value =
            random_.value() < 0.7f ? (random_.value() < 0.5f ? -1.0f : 1.0f) : random_.Range(-1.0f, 1.0f);
    }
    steer_.left -= dt;
    MobileInput* m = Touch();
    if (steer_.left > 0) {
        in->SetAcceleration({steer_.value, -0.98f, 0}); // the device tilted hard: tilt steering follows
        if (m) m->SetSteer(steer_.value);               // and the on-screen steering where there is no tilt
        return;
    }
    // The autopilot steers again at its next step; without one the controls go back to rest.
    if (!autopilot_) {
        in->ClearAcceleration();
        if (m) m->SetSteer(0);
    }
}

void SoakControlSpikes::Boost(float dt) {
    MobileInput* m = Touch();
    if (!m) return;
    if (boost_.left <= 0) {
        if (!Starts(dt)) return;
        ++boostSpikes;
        boost_.left = Length();
        savedBoost_ = m->boost;
    }
    boost_.left -= dt;
    if (boost_.left > 0) {
        m->boost = true;
    } else {
        const Autopilot* a = autopilot_.get();
        m->boost = a ? a->boostHeld : savedBoost_;
    }
}

std::vector<std::pair<std::string, int64_t>> SoakControlSpikes::Counts() const {
    return {{"pedal", pedalSpikes}, {"steering", steerSpikes}, {"boost", boostSpikes}};
}

void SoakControlSpikes::Register() {
    SetSoakSpikesMaker([](Engine& e, Random& random) -> SoakSpikes* {
        auto spikes = std::make_unique<SoakControlSpikes>(e, random);
        // The plain pointer is taken first because the move below gives the object to the engine.
        SoakControlSpikes* p = spikes.get();
        e.AddSystem(std::move(spikes));
        return p;
    });
}

void SoakControlSpikes::SceneUnloading() {
    // Zero time left ends a running spike without handing anything back; the next scene's controls
    // are looked up afresh.
    pedals_ = steer_ = boost_ = {};
    touch_ = {};
    autopilot_ = {};
}

} // namespace fr
