#include "platform/soak/SoakRun.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "autopilot/Autopilot.h"
#include "platform/core/Sanitizer.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/soak/StepGuard.h"
#include "vehicle/MobileInput.h"

namespace fr {

namespace {

// Reads "Name:   1234 kB" from /proc/self/status; 0 where there is no such file.
int64_t StatusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
    return 0;
}

constexpr bool kSanitized = kAddressSanitizer; // the sanitizer's quarantine grows memory by design

// Pedal spikes: what the feet do for a while.
enum PedalKind { FullThrottle, FullBrake, Burnout, LiftOff, Handbrake, kPedalKinds };

} // namespace

SoakCounts SoakCounts::Now(Engine& e) {
    SoakCounts c;
    c.time = e.time.time;
    c.objects = int64_t(e.objects().size());
    c.routines = int64_t(e.routineCount());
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

// ---- SoakDriver --------------------------------------------------------------------------------

double SoakDriver::FrameTime(double dt) {
    if (random_.value() >= frameSpikeChance) return dt;
    ++frameSpikes;
    static constexpr double kHitches[] = {1.0 / 15, 1.0 / 8, 1.0 / 3, 0.75, 2.5, 1e-4};
    return kHitches[size_t(random_.Range(0, int(std::size(kHitches)) - 1))];
}

bool SoakDriver::Starts(float dt) { return random_.value() < spikesPerSecond * dt; }

MobileInput* SoakDriver::Touch() {
    if (!touch_) touch_ = engine_.FindObjectOfType<MobileInput>();
    if (!autopilot_) autopilot_ = engine_.FindObjectOfType<Autopilot>();
    return touch_.get();
}

void SoakDriver::PhysicsStep(float dt) {
    Pedals(dt);
    Steering(dt);
    Boost(dt);
}

void SoakDriver::Pedals(float dt) {
    MobileInput* m = Touch();
    if (!m) return;
    if (pedals_.left <= 0) {
        if (!Starts(dt)) return;
        ++pedalSpikes;
        pedals_.left = Length();
        pedals_.kind = random_.Range(0, kPedalKinds - 1);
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

void SoakDriver::Steering(float dt) {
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

void SoakDriver::Boost(float dt) {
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

void SoakDriver::SceneUnloading() {
    pedals_ = steer_ = boost_ = {};
    touch_ = {};
    autopilot_ = {};
}

// ---- SoakRun -----------------------------------------------------------------------------------

SoakRun::SoakRun(Engine& engine, uint64_t seed, double seconds)
    : engine_(engine), driver_(engine.GetSystem<SoakDriver>()), guard_(engine.GetSystem<StepGuard>()) {
    driver_.Seed(seed ^ 0x50a4ull);
    // Long enough for the scene to settle (first spawns, caches, pools), short against the run.
    warmUp_ = std::clamp(seconds * 0.1, 5.0, 60.0);
}

bool SoakRun::AfterFrame() {
    if (!started_ && engine_.time.time >= warmUp_) {
        start_ = SoakCounts::Now(engine_);
        started_ = true;
    }
    return guard_.ok();
}

void SoakRun::Finish() {
    end_ = SoakCounts::Now(engine_);
    if (!started_) start_ = end_; // shorter than the warm-up: nothing to compare
    finished_ = true;
}

std::vector<std::string> SoakRun::Failures() const {
    std::vector<std::string> out;
    if (!guard_.ok())
        out.push_back("bad physics step: " + guard_.firstFault() + " (" + std::to_string(guard_.faults) +
                      " failed checks)");
    if (!finished_) return out;
    auto grew = [&](const char* what, int64_t a, int64_t b) {
        if (b > a + countSlack)
            out.push_back(std::string(what) + " grew from " + std::to_string(a) + " to " + std::to_string(b));
    };
    grew("objects", start_.objects, end_.objects);
    grew("routines", start_.routines, end_.routines);
    grew("rigid bodies", start_.bodies, end_.bodies);
    grew("colliders", start_.colliders, end_.colliders);
    grew("joints", start_.joints, end_.joints);
    if (!kSanitized && end_.rssKb > start_.rssKb + memorySlackKb)
        out.push_back("resident memory grew from " + std::to_string(start_.rssKb) + " KiB to " +
                      std::to_string(end_.rssKb) + " KiB");
    return out;
}

bool SoakRun::ok() const { return Failures().empty(); }

std::string SoakRun::Summary() const {
    std::ostringstream os;
    os << "soak: " << (ok() ? "ok" : "FAILED") << ", " << engine_.time.time << " s of game time, "
       << guard_.steps << " steps, " << guard_.bodySteps << " body checks, " << guard_.faults
       << " faults; spikes: " << driver_.pedalSpikes << " pedal, " << driver_.steerSpikes << " steering, "
       << driver_.boostSpikes << " boost, " << driver_.frameSpikes << " frame; objects " << start_.objects
       << " -> " << end_.objects << ", bodies " << start_.bodies << " -> " << end_.bodies << ", routines "
       << start_.routines << " -> " << end_.routines << "; memory " << start_.rssKb / 1024 << " -> "
       << end_.rssKb / 1024 << " MiB, peak " << end_.peakRssKb / 1024 << " MiB";
    for (const std::string& f : Failures()) os << "\nsoak: " << f;
    return os.str();
}

Json SoakRun::Report() const {
    const WorldBox& w = guard_.world;
    return Json{
        {"ok", ok()},
        {"failures", Failures()},
        {"steps", guard_.steps},
        {"bodyChecks", guard_.bodySteps},
        {"faults", guard_.faults},
        {"firstFault", guard_.firstFault()},
        {"maxSpeed", guard_.maxSpeed},
        {"world", Json{{"min", {w.min.x, w.min.y, w.min.z}}, {"max", {w.max.x, w.max.y, w.max.z}}}},
        {"spikes", Json{{"pedal", driver_.pedalSpikes},
                        {"steering", driver_.steerSpikes},
                        {"boost", driver_.boostSpikes},
                        {"frame", driver_.frameSpikes}}},
        {"start", start_.ToJson()},
        {"end", end_.ToJson()},
        {"memoryChecked", !kSanitized},
    };
}

} // namespace fr
