#pragma once
// The soak's spikes on the player's controls: random throttle, brake, handbrake, steering and boost
// on top of whoever drives (the autopilot, usually). Every physics step (after every component's
// step) it may start or end one on each channel; a spike holds its value for a random time, then
// hands the controls back.
#include <array>
#include <cstdint>

#include "platform/core/Handle.h"
#include "platform/soak/SoakRun.h"

namespace fr {

class Autopilot;
class MobileInput;

class SoakControlSpikes : public SoakSpikes {
  public:
    SoakControlSpikes(Engine& engine, Random& random) : engine_(engine), random_(random) {}
    int order() const override { return 900; } ///< after the step's components: its values win
    void PhysicsStep(float dt) override;
    void SceneUnloading() override;
    std::vector<std::pair<std::string, int64_t>> Counts() const override;

    /// Makes the spikes part of every soak run of this binary.
    static void Register();

    // ---- settings
    float spikesPerSecond = 0.3f; ///< mean rate of new spikes on each channel
    float minSpike = 0.05f;       ///< s, shortest spike
    float maxSpike = 2.0f;        ///< s, longest spike

    /// Pedal spikes: what the feet do for a while.
    enum PedalKind { FullThrottle, FullBrake, Burnout, LiftOff, Handbrake };
    static constexpr int kPedalKinds = 5;

    // ---- state
    int64_t pedalSpikes = 0, steerSpikes = 0, boostSpikes = 0;
    std::array<int64_t, kPedalKinds> pedalKinds{}; ///< pedal spikes by kind

  private:
    struct Channel {
        float left = 0; ///< s of the running spike; 0 = none
        float value = 0;
        int kind = 0;
    };
    bool Starts(float dt);
    float Length() { return random_.Range(minSpike, maxSpike); }
    void Pedals(float dt);
    void Steering(float dt);
    void Boost(float dt);
    MobileInput* Touch();

    Engine& engine_;
    Random& random_;
    Handle<MobileInput> touch_;
    Handle<Autopilot> autopilot_;
    Channel pedals_, steer_, boost_;
    // What the controls held when a spike took them (used when no autopilot says what it wants).
    float savedAccel_ = 0, savedBrake_ = 0, savedEbrake_ = 0;
    bool savedBoost_ = false;
};

} // namespace fr
