#pragma once
// A long headless run under abuse: random throttle, brake, handbrake, steering and boost spikes on
// top of whoever drives (the autopilot, usually), random frame-time spikes, and every physics step
// checked by StepGuard. Object counts and memory are taken after a warm-up and at the end; the run
// fails on a bad step or on growth.
//
//   fuelrush --headless --scene ProvingGround --autopilot --soak --seconds 3600 --report soak.json
#include <cstdint>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Handle.h"
#include "platform/core/Random.h"

namespace fr {

class StepGuard;
class MobileInput;
class Autopilot;

/// What a run holds at one moment: engine objects, physics objects, routines and memory.
struct SoakCounts {
    double time = 0;       ///< s of game time
    int64_t objects = 0;   ///< live scene objects
    int64_t routines = 0;  ///< running timed routines
    int64_t bodies = 0;    ///< rigid bodies in the simulation
    int64_t colliders = 0; ///< colliders in the simulation
    int64_t joints = 0;    ///< joints in the simulation
    int64_t rssKb = 0;     ///< resident memory now, KiB
    int64_t peakRssKb = 0; ///< highest resident memory so far, KiB
    static SoakCounts Now(Engine& e);
    Json ToJson() const;
};

/// The spikes: every physics step (after every component's step) it may start or end one on each
/// channel; a spike holds its value for a random time, then hands the controls back.
class SoakDriver : public EngineSystem {
  public:
    explicit SoakDriver(Engine& engine) : engine_(engine) {}
    int order() const override { return 900; } ///< after the step's components: its values win
    void PhysicsStep(float dt) override;
    void SceneUnloading() override;

    // ---- settings
    float spikesPerSecond = 0.3f;   ///< mean rate of new spikes on each channel
    float minSpike = 0.05f;         ///< s, shortest spike
    float maxSpike = 2.0f;          ///< s, longest spike
    float frameSpikeChance = 0.02f; ///< chance that a frame takes a spike time instead of its own

    // ---- state
    int64_t pedalSpikes = 0, steerSpikes = 0, boostSpikes = 0, frameSpikes = 0;

    void Seed(uint64_t seed) { random_.Seed(seed); }
    /// The real time of the next frame: `dt`, or now and then a hitch (a slow phone's 1/15 s, a
    /// stall past the 1/3 s cap, a near-zero frame).
    double FrameTime(double dt);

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
    void HandBack();

    Engine& engine_;
    Random random_;
    Handle<MobileInput> touch_;
    Handle<Autopilot> autopilot_;
    Channel pedals_, steer_, boost_;
    // What the controls held when a spike took them (used when no autopilot says what it wants).
    float savedAccel_ = 0, savedBrake_ = 0, savedEbrake_ = 0;
    bool savedBoost_ = false;
};

/// One soak run: owns the set-up, the warm-up and end counts and the verdict.
class SoakRun {
  public:
    /// Adds the driver and the step guard to `engine` (after its scene is loaded); `seconds` is the
    /// planned length of the run in real seconds, which sets the warm-up.
    SoakRun(Engine& engine, uint64_t seed, double seconds);

    // ---- settings
    int64_t countSlack = 8;        ///< objects, routines or bodies the end may hold beyond the start
    int64_t memorySlackKb = 65536; ///< resident memory the end may hold beyond the start

    double FrameTime(double dt) { return driver_.FrameTime(dt); }
    /// After every frame: takes the warm-up counts when due; false once the run has failed.
    bool AfterFrame();
    /// Takes the end counts and judges growth.
    void Finish();
    bool ok() const;
    /// One line for the console: steps, faults, counts at start and end, peak memory.
    std::string Summary() const;
    Json Report() const;
    /// Why the run failed, one entry a reason.
    std::vector<std::string> Failures() const;

  private:
    Engine& engine_;
    SoakDriver& driver_;
    StepGuard& guard_;
    double warmUp_; ///< s of game time before the start counts are taken
    bool started_ = false;
    bool finished_ = false;
    SoakCounts start_, end_;
};

} // namespace fr
