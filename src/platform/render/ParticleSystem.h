#pragma once
// A simple CPU particle system drawn as camera-facing quads. Particles are born at the object's
// position (inside a cone around its forward axis), move in world space under gravity, and fade
// from startColor to endColor over their lifetime. Simulated in game time: it freezes while the
// time scale is 0.
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"

namespace fr {

class ParticleSystem : public Component {
  public:
    // ---- settings
    float emissionRate = 10; ///< particles per second while playing, >= 0
    float duration = 5;      ///< seconds of one emission cycle
    bool loop = true;        ///< emit again after each cycle; otherwise stop after one
    bool playOnAwake = true; ///< starts playing when created
    float startLifetime = 2; ///< seconds
    float startSpeed = 3;    ///< metres per second along the emission direction
    float startSize = 0.5f;  ///< quad edge, metres
    float endSize = 0.5f;    ///< size at the end of a particle's life
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0}; ///< colour at the end of a particle's life
    float gravityModifier = 0;  ///< multiplies (0, -9.81, 0)
    float coneAngle = 25;       ///< degrees from the forward axis, 0..90
    float shapeRadius = 0;      ///< birth points spread over a disc of this radius, metres
    int maxParticles = 500;     ///< live particles are capped here
    bool additive = false;      ///< additive blending (flames, sparks), else alpha blending
    TexturePtr texture;         ///< null: the built-in soft spot ("particle")

    // ---- control
    void Play();
    /// Stops emitting; live particles finish their lives (or vanish at once with clear).
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    /// Emits `count` particles now, playing or not.
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    bool isStopped() const { return !playing_ && particles_.empty(); }
    int particleCount() const { return int(particles_.size()); }
    /// Advances the simulation (called each frame with the frame's game time).
    void Simulate(float dt);

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age = 0;
        float lifetime = 1;
    };
    const std::vector<Particle>& particles() const { return particles_; }

    void Awake() override;
    void Update() override;

    void OnEnable() override;
    void OnDisable() override;

  private:
    float Random01();
    // Out of the per-frame path, which for most systems is only the emission clock.
    [[gnu::noinline]] void Age(float dt);
    [[gnu::noinline]] void EmitOwed(float emitTime);

    std::vector<Particle> particles_;
    bool playing_ = false;
    float cycleTime_ = 0; ///< seconds into the current emission cycle
    float emitCarry_ = 0; ///< fractional particles owed from earlier frames
    uint32_t rng_ = 0;    ///< own random stream: particles never disturb the game's sequence
};

} // namespace fr
