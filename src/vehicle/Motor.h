#pragma once
// Engine base: throttle response, the boost reserve with its burn, push, sounds and particles, the
// engine sound's pitch and volume, the pitch wobble of a damaged engine and its smoke. GasMotor and
// HoverMotor derive from it; their Start/FixedUpdate/Update call these first (Start after own setup).
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/render/ParticleSystem.h"
#include "vehicle/F.h"

namespace fr {

class VehicleParent;

class Motor : public Component {
  public:
    Handle<VehicleParent> vp; ///< the hub above, found at start
    bool ignition = false;    ///< setting: runs; without it no drive, no boost, no sound
    float power = 1;          ///< setting: torque multiplier
    AnimationCurve inputCurve = AnimationCurve::EaseInOut(0, 0, 1, 1); ///< setting: |throttle| -> input
    float actualInput = 0; ///< signed engine input after the curve (set by the subclass each step)

    Handle<AudioSource> snd; ///< engine sound on this object
    float minPitch = 0;      ///< setting: pitch at idle
    float maxPitch = 0;      ///< setting: pitch at full revs
    float targetPitch = 0;   ///< revs indicator, 0..1 (also the rpm meter)
    float pitchFactor = 0;   ///< gas motor's pitch multiplier
    float airPitch = 0;      ///< gas motor's airborne pitch fall-off

    bool canBoost = true;       ///< setting
    bool boosting = false;      ///< boost active this physics step
    float boost = 1;            ///< reserve, 0..maxBoost
    bool boostReleased = false; ///< the button was released since the last boost
    bool boostPrev = false;     ///< boosting of the previous step
    AnimationCurve boostPowerCurve =
        AnimationCurve::EaseInOut(0, 0.1f, 50, 0.2f); ///< setting: extra power by m/s
    float maxBoost = 1;                               ///< setting: size of the reserve
    float boostBurnRate = 0.01f; ///< setting: reserve burnt per 1/100 s of boosting, before the factor 0.5
    Handle<AudioSource> boostLoopSnd;      ///< setting: looping boost sound
    Handle<AudioSource> boostSnd;          ///< one-shot source, a copy of boostLoopSnd's object made at start
    std::shared_ptr<AudioClip> boostStart; ///< setting: played when boost starts
    std::shared_ptr<AudioClip> boostEnd;   ///< setting: played when boost ends
    std::vector<Handle<ParticleSystem>> boostParticles; ///< setting: playing while boosting

    float strength = 0.75f;         ///< resistance to damage
    float health = 1;               ///< 0..1; 0 is a dead engine
    float damagePitchWiggle = 0;    ///< setting: depth of the damaged engine's pitch wobble
    Handle<ParticleSystem> smoke;   ///< setting: engine smoke
    float initialSmokeEmission = 0; ///< particles/s of the smoke as authored, captured at start

    void Start() override;
    /// Boost burn, push, and boost sounds.
    void FixedUpdate() override;
    /// Engine sound pitch and volume, boost particles, smoke.
    void Update() override;

  protected:
    /// Hub velocity push while boosting, m/s per step, for the saved vehicle index.
    static float BoostPush(int vehicleIndex) { return vehicleIndex >= 2 ? 0.35f : 0.1f; }
};

/// The Motor fields, for the registration of every engine type (Motor.cpp).
template <typename T>
void MotorFields(FieldList<T>& t);

} // namespace fr
