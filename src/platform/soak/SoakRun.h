#pragma once
// A long headless run under abuse: random frame-time spikes, the game's random control spikes on top
// of whoever drives (see SoakSpikes), and every physics step checked by StepGuard. Object counts and memory
// are taken after a warm-up and at the end; the run fails on a bad step or on growth.
//
//   fuelrush --headless --scene ProvingGround --autopilot --soak --seconds 3600 --report soak.json
//
// With `restartEvery` the scene is restarted that often, as its Restart button does; the counts are
// then taken just after each restart, when a fresh scene holds exactly what the first one held, and
// the last restart's must equal the first's.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Random.h"

namespace fr {

class StepGuard;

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

/// Spikes on the game's controls (pedals, steering, boost): an engine system the game adds to a
/// soak run through the maker it registers (SetSoakSpikesMaker). It draws from the run's random
/// stream, shared with the frame-time spikes, so one seed gives one run.
class SoakSpikes : public EngineSystem {
  public:
    /// Spikes started so far, by channel, in the order the summary names them.
    virtual std::vector<std::pair<std::string, int64_t>> Counts() const = 0;
};

/// Adds the game's SoakSpikes to `engine` (as a system it owns) and returns it; `random` outlives it.
using SoakSpikesMaker = std::function<SoakSpikes*(Engine& engine, Random& random)>;
/// Set once by the game binary; without one a soak run has only frame-time spikes.
void SetSoakSpikesMaker(SoakSpikesMaker maker);

/// One soak run: owns the set-up, the warm-up and end counts and the verdict.
class SoakRun {
  public:
    /// Adds the driver and the step guard to `engine` (after its scene is loaded); `seconds` is the
    /// planned length of the run in real seconds, which sets the warm-up.
    SoakRun(Engine& engine, uint64_t seed, double seconds);

    // ---- settings
    int64_t countSlack = 8;        ///< objects, routines or bodies the end may hold beyond the start
    int64_t memorySlackKb = 65536; ///< resident memory the end may hold beyond the start
    double restartEvery = 0;       ///< s of unscaled time between restarts of the scene; 0: none

    // ---- frame-time spikes
    float frameSpikeChance = 0.02f; ///< chance that a frame takes a spike time instead of its own
    int64_t frameSpikes = 0;
    /// The frame times a spike takes, s: a slow phone, slower, the cap, past it, a stall, near zero.
    static constexpr std::array<double, 6> kHitches{1.0 / 15, 1.0 / 8, 1.0 / 3, 0.75, 2.5, 1e-4};
    std::array<int64_t, kHitches.size()> hitchKinds{}; ///< frame spikes by kHitches entry
    /// The real time of the next frame: `dt`, or now and then a hitch (a slow phone's 1/15 s, a
    /// stall past the 1/3 s cap, a near-zero frame).
    double FrameTime(double dt);
    /// The game's control spikes; null where the game registered none.
    SoakSpikes* spikes() const { return spikes_; }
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
    Random random_; ///< every spike's draws, in the order they happen
    SoakSpikes* spikes_ = nullptr;
    StepGuard& guard_;
    double warmUp_; ///< s of game time before the start counts are taken
    bool started_ = false;
    bool finished_ = false;
    SoakCounts start_, end_;
    std::shared_ptr<AsyncOperation> restart_; ///< the restart under way
    std::vector<SoakCounts> afterRestarts_;   ///< taken as each restart's scene came in
    std::string restartError_;                ///< why a restart did not load
};

} // namespace fr
