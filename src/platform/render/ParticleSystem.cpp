#include "platform/render/ParticleSystem.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/RenderSystem.h"

namespace fr {

FR_COMPONENT(ParticleSystem, t) {
    t.Field("emissionRate", &ParticleSystem::emissionRate);
    t.Field("duration", &ParticleSystem::duration);
    t.Field("loop", &ParticleSystem::loop);
    t.Field("playOnAwake", &ParticleSystem::playOnAwake);
    t.Field("startLifetime", &ParticleSystem::startLifetime);
    t.Field("startSpeed", &ParticleSystem::startSpeed);
    t.Field("startSize", &ParticleSystem::startSize);
    t.Field("endSize", &ParticleSystem::endSize);
    t.Field("startColor", &ParticleSystem::startColor);
    t.Field("endColor", &ParticleSystem::endColor);
    t.Field("gravityModifier", &ParticleSystem::gravityModifier);
    t.Field("coneAngle", &ParticleSystem::coneAngle);
    t.Field("shapeRadius", &ParticleSystem::shapeRadius);
    t.Field("maxParticles", &ParticleSystem::maxParticles);
    t.Field("additive", &ParticleSystem::additive);
    t.Field("texture", &ParticleSystem::texture);
}

namespace {
constexpr float kGravity = -9.81f;
constexpr int kMaxEmitPerFrame = 10000; ///< guards against absurd rates from a file
constexpr int kMaxReserved = 1024;      ///< particles made room for up front; more grow on demand
} // namespace

void ParticleSystem::Awake() {
    // A fixed seed per system: the same scene gives the same particles every run.
    rng_ = 0x9e3779b9u ^ uint32_t(instanceId() * 2654435761u);
    if (rng_ == 0) rng_ = 1;
    // Room for every live particle now, while the scene loads: emitting in a race allocates nothing.
    particles_.reserve(size_t(std::clamp(maxParticles, 0, kMaxReserved)));
    if (playOnAwake) Play();
}

float ParticleSystem::Random01() {
    // xorshift32
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return float(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::Play() {
    if (!playing_) {
        cycleTime_ = 0;
        emitCarry_ = 0;
    }
    playing_ = true;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Emit(int count) {
    const Transform& tr = transform();
    const Vec3 origin = tr.position();
    const Quat rot = tr.rotation();
    const float cone = Clamp(coneAngle, 0.0f, 90.0f) * kDeg2Rad;
    const int cap = std::max(maxParticles, 0);
    for (int i = 0; i < count && int(particles_.size()) < cap; ++i) {
        // Direction uniformly inside the cone around +z; birth point on a disc across it.
        float cosT = 1.0f - Random01() * (1.0f - std::cos(cone));
        float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
        float phi = Random01() * 2 * kPi;
        Vec3 dir{sinT * std::cos(phi), sinT * std::sin(phi), cosT};
        float r = shapeRadius * std::sqrt(Random01());
        float phi2 = Random01() * 2 * kPi;
        Particle p;
        p.position = origin + rot * Vec3{r * std::cos(phi2), r * std::sin(phi2), 0};
        p.velocity = rot * dir * startSpeed;
        p.lifetime = std::max(startLifetime, 1e-3f);
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (!(dt > 0)) return;
    if (!particles_.empty()) Age(dt);
    if (!playing_) return;
    float emitTime = dt;
    if (!loop && cycleTime_ + dt >= duration) {
        emitTime = std::max(0.0f, duration - cycleTime_);
        playing_ = false;
    }
    cycleTime_ += dt;
    if (loop && duration > 0) cycleTime_ = Repeat(cycleTime_, duration);
    // Most systems idle at rate 0 (a wheel's debris for the other surfaces): nothing is owed then.
    if (emissionRate > 0) EmitOwed(emitTime);
}

// Ages and moves the live particles; drops the ones past their lifetime.
void ParticleSystem::Age(float dt) {
    const Vec3 g{0, kGravity * gravityModifier, 0};
    size_t out = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        particles_[out++] = p;
    }
    particles_.resize(out);
}

void ParticleSystem::EmitOwed(float emitTime) {
    // Fewer particles on a lower drawing quality (only while something is drawn).
    const RenderSystem* render = engine().FindSystem<RenderSystem>();
    const float factor = render ? render->particleFactor() : 1.0f;
    emitCarry_ += std::max(emissionRate, 0.0f) * factor * emitTime;
    int n = int(std::floor(emitCarry_));
    if (n > 0) {
        emitCarry_ -= float(n);
        Emit(std::min(n, kMaxEmitPerFrame));
    }
    if (!std::isfinite(emitCarry_) || emitCarry_ > float(kMaxEmitPerFrame)) emitCarry_ = 0;
}

void ParticleSystem::Update() { Simulate(engine().time.deltaTime); }

void ParticleSystem::OnEnable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().particles.Join(*this);
}

void ParticleSystem::OnDisable() {
    if (auto* r = engine().FindSystem<RenderSystem>()) r->drawables().particles.Leave(*this);
}

} // namespace fr
