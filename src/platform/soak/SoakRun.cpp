/*
 * Runs the bookkeeping of a long soak session: it injects frame hitches, optionally reloads the
 * scene at intervals, and judges whether object counts or memory grew. FrameTime may replace a
 * frame's time step, and AfterFrame takes the baseline or drives the restarts and returns false
 * once the run should stop. Finish must come before the final verdict, because it fixes the two
 * snapshots that Failures compares. Summary and Report both build on Failures, so the text and the
 * JSON agree.
 */
#include "platform/soak/SoakRun.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Sanitizer.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/soak/StepGuard.h"

namespace fr {

namespace {

// Reads "Name:   1234 kB" from /proc/self/status; 0 where there is no such file.
int64_t StatusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon is part of the key so that a longer name with the same beginning cannot match.
    // atoll then skips the padding and stops at the unit: "VmRSS:   1234 kB" gives 1234.
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
    return 0;
}

constexpr bool kSanitized = kAddressSanitizer; // the sanitizer's quarantine grows memory by design

} // namespace

SoakCounts SoakCounts::Now(Engine& e) {
    SoakCounts c;
    c.time = e.time.time;
    c.objects = int64_t(e.objects().size());
    c.routines = int64_t(e.routineCount());
    // Without a physics world the three physics counts keep their initial values.
    if (PhysicsWorld* w = e.FindSystem<PhysicsWorld>()) {
        const PhysicsWorld::Stats s = w->stats();
        c.bodies = s.bodies;
        c.colliders = s.colliders;
        c.joints = s.joints;
    }
    c.rssKb = StatusKb("VmRSS");
    c.peakRssKb = StatusKb("VmHWM");
    return c;
}

Json SoakCounts::ToJson() const {
    return Json{{"time", time},     {"objects", objects},     {"routines", routines},
                {"bodies", bodies}, {"colliders", colliders}, {"joints", joints},
                {"rssKb", rssKb},   {"peakRssKb", peakRssKb}};
}

// Holds the one maker for the whole program. A function-local static is built on first use, so it
// is ready even if it is set during static initialisation.
SoakSpikesMaker& Maker() {
    static SoakSpikesMaker maker;
    return maker;
}

// Has to run before a SoakRun is constructed, since the constructor reads the maker once. With
// none set, spikes_ is null and the reports list frame spikes only.
void SetSoakSpikesMaker(SoakSpikesMaker maker) { Maker() = std::move(maker); }

// ---- SoakRun -----------------------------------------------------------------------------------

SoakRun::SoakRun(Engine& engine, uint64_t seed, double seconds)
    : engine_(engine), random_(seed ^ 0x50a4ull), spikes_(Maker() ? Maker()(engine, random_) : nullptr),
      guard_(engine.GetSystem<StepGuard>()) {
    // Long enough for the scene to settle (first spawns, caches, pools), short against the run.
    warmUp_ = std::clamp(seconds * 0.1, 5.0, 60.0);
}

// Draws one random number per call and a second only for a spike, so the sequence depends on how
// often it is called. A hitch replaces dt and is not added to it.
double SoakRun::FrameTime(double dt) {
    if (random_.value() >= frameSpikeChance) return dt;
    ++frameSpikes;
    const size_t kind = size_t(random_.RangeExclusive(0, int(kHitches.size())));
    ++hitchKinds[kind];
    return kHitches[kind];
}

bool SoakRun::AfterFrame() {
    if (restartEvery > 0) {
        // The finished load is handled and released first, so that the next one can start in this
        // same call if it is already due. Only a successful load adds a snapshot; a failure keeps
        // its error, which blocks further restarts and ends the run.
        if (restart_ && restart_->isDone) {
            if (restart_->failed && restartError_.empty()) restartError_ = restart_->error;
            if (!restart_->failed) afterRestarts_.push_back(SoakCounts::Now(engine_));
            restart_.reset();
        }
        // Due times are multiples of the interval, counted from completed restarts, so a slow load
        // does not shift the later ones. With an interval of 30 the first is due at 30, and if
        // that load ends at 34 the second is still due at 60.
        const double due = restartEvery * double(afterRestarts_.size() + 1);
        if (!restart_ && restartError_.empty() && engine_.time.unscaledTime >= due)
            restart_ = engine_.LoadSceneAsync(engine_.activeSceneName());
        return guard_.ok() && restartError_.empty();
    }
    // Without restarts the baseline is taken once, on the first frame past the warm-up. A 200 s
    // run warms up for 20 s, while a 30 s run is raised to the 5 s minimum.
    if (!started_ && engine_.time.time >= warmUp_) {
        start_ = SoakCounts::Now(engine_);
        started_ = true;
    }
    return guard_.ok();
}

void SoakRun::Finish() {
    end_ = SoakCounts::Now(engine_);
    // With a single completed restart the first and last snapshots are the same, so no growth can
    // show.
    if (restartEvery > 0 && !afterRestarts_.empty()) {
        // like against like: the scene just restarted, the first time and the last
        start_ = afterRestarts_.front();
        end_ = afterRestarts_.back();
        started_ = true;
    }
    if (!started_) start_ = end_; // shorter than the warm-up: nothing to compare
    finished_ = true;
}

std::vector<std::string> SoakRun::Failures() const {
    std::vector<std::string> out;
    if (!guard_.ok())
        out.push_back("bad physics step: " + guard_.firstFault() + " (" + std::to_string(guard_.faults) +
                      " failed checks)");
    if (!restartError_.empty()) out.push_back("a restart did not load: " + restartError_);
    // Step faults and failed restarts count while the run is still going, but growth needs both
    // snapshots, which are settled only in Finish.
    if (!finished_) return out;
    // After a restart the scene is what it was after the first: not one object more.
    const int64_t slack = restartEvery > 0 ? 0 : countSlack;
    const std::string when = restartEvery > 0 ? " between the first and the last of " +
                                                    std::to_string(afterRestarts_.size()) + " restarts"
                                              : "";
    // Only growth beyond the slack fails; shrinking passes. With restarts the slack is 0, so going
    // from 120 to 121 objects is already a failure.
    auto grew = [&](const char* what, int64_t a, int64_t b) {
        if (b > a + slack)
            out.push_back(std::string(what) + " grew from " + std::to_string(a) + " to " + std::to_string(b) +
                          when);
    };
    grew("objects", start_.objects, end_.objects);
    grew("routines", start_.routines, end_.routines);
    grew("rigid bodies", start_.bodies, end_.bodies);
    grew("colliders", start_.colliders, end_.colliders);
    grew("joints", start_.joints, end_.joints);
    // Memory keeps its own slack in both modes. Where /proc/self/status is absent both readings
    // are 0 and this check passes.
    if (!kSanitized && end_.rssKb > start_.rssKb + memorySlackKb)
        out.push_back("resident memory grew from " + std::to_string(start_.rssKb) + " KiB to " +
                      std::to_string(end_.rssKb) + " KiB" + when);
    return out;
}

bool SoakRun::ok() const { return Failures().empty(); }

std::string SoakRun::Summary() const {
    std::ostringstream os;
    os << "soak: " << (ok() ? "ok" : "FAILED") << ", " << engine_.time.time << " s of game time, "
       << guard_.steps << " steps, " << guard_.bodySteps << " body checks, " << guard_.faults << " faults";
    if (restartEvery > 0) os << ", " << afterRestarts_.size() << " restarts";
    os << "; spikes: ";
    if (spikes_)
        for (const auto& [channel, count] : spikes_->Counts()) os << count << " " << channel << ", ";
    // The kernel's figures are in KiB; the integer division rounds down, so 2047 KiB prints as 1
    // MiB.
    os << frameSpikes << " frame; objects " << start_.objects << " -> " << end_.objects << ", bodies "
       << start_.bodies << " -> " << end_.bodies << ", routines " << start_.routines << " -> "
       << end_.routines << "; memory " << start_.rssKb / 1024 << " -> " << end_.rssKb / 1024 << " MiB, peak "
       << end_.peakRssKb / 1024 << " MiB";
    for (const std::string& f : Failures()) os << "\nsoak: " << f;
    return os.str();
}

Json SoakRun::Report() const {
    const WorldBox& w = guard_.world;
    Json spikes{{"frame", frameSpikes}};
    // Starts as an explicit array so that a run without restarts reports [] and not null.
    Json restartCounts = Json::array();
    for (const SoakCounts& c : afterRestarts_) restartCounts.push_back(c.ToJson());
    // Channels share one object with the frame count, so a channel called "frame" would overwrite
    // it.
    if (spikes_)
        for (const auto& [channel, count] : spikes_->Counts()) spikes[channel] = count;
    return Json{
        {"ok", ok()},
        {"failures", Failures()},
        {"steps", guard_.steps},
        {"bodyChecks", guard_.bodySteps},
        {"faults", guard_.faults},
        {"firstFault", guard_.firstFault()},
        {"maxSpeed", guard_.maxSpeed},
        {"world", Json{{"min", {w.min.x, w.min.y, w.min.z}}, {"max", {w.max.x, w.max.y, w.max.z}}}},
        {"spikes", spikes},
        {"start", start_.ToJson()},
        {"end", end_.ToJson()},
        {"restartEvery", restartEvery},
        {"restarts", restartCounts},
        {"memoryChecked", !kSanitized},
    };
}

} // namespace fr
