/*
 * Common engine behaviour: boost, sound, boost particles and damage smoke. FixedUpdate burns the
 * reserve and decides whether boost is on, and Update shows that state in sound and particles.
 * Derived engines call these from their own overrides; one that sets targetPitch must do so before
 * calling Update here, which applies it.
 */
#include "vehicle/Motor.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"
#include "vehicle/F.h"
#include "vehicle/GasMotor.h"
#include "vehicle/HoverMotor.h"
#include "vehicle/VehicleParent.h"
#include "world/TimeMaster.h"

namespace fr {

// Lists the shared fields for any engine type, so a derived class registers them under its own
// type along with its own fields.
template <typename T>
void MotorFields(FieldList<T>& t) {
    t.Field("vp", &T::vp);
    t.Field("ignition", &T::ignition);
    t.Field("power", &T::power);
    t.Field("inputCurve", &T::inputCurve);
    t.Field("actualInput", &T::actualInput);
    t.Field("snd", &T::snd);
    t.Field("minPitch", &T::minPitch);
    t.Field("maxPitch", &T::maxPitch);
    t.Field("targetPitch", &T::targetPitch);
    t.Field("pitchFactor", &T::pitchFactor);
    t.Field("airPitch", &T::airPitch);
    t.Field("canBoost", &T::canBoost);
    t.Field("boosting", &T::boosting);
    t.Field("boost", &T::boost);
    t.Field("boostReleased", &T::boostReleased);
    t.Field("boostPrev", &T::boostPrev);
    t.Field("boostPowerCurve", &T::boostPowerCurve);
    t.Field("maxBoost", &T::maxBoost);
    t.Field("boostBurnRate", &T::boostBurnRate);
    t.Field("boostLoopSnd", &T::boostLoopSnd);
    t.Field("boostSnd", &T::boostSnd);
    t.Field("boostStart", &T::boostStart);
    t.Field("boostEnd", &T::boostEnd);
    t.Field("boostParticles", &T::boostParticles);
    t.Field("strength", &T::strength);
    t.Field("health", &T::health);
    t.Field("damagePitchWiggle", &T::damagePitchWiggle);
    t.Field("smoke", &T::smoke);
    t.Field("initialSmokeEmission", &T::initialSmokeEmission);
}
// The template body lives in this source file, so each engine type that uses it from another one
// needs an instantiation here, or linking fails.
template void MotorFields(FieldList<GasMotor>&);
template void MotorFields(FieldList<HoverMotor>&);

FR_COMPONENT(Motor, t) { MotorFields(t); }

void Motor::Start() {
    vp = F::GetTopmostParentComponent<VehicleParent>(transform());

    snd = GetComponent<AudioSource>();
    if (AudioSource* s = snd.get()) s->pitch = minPitch;

    if (AudioSource* loopSrc = boostLoopSnd.get()) {
        Transform& lt = loopSrc->transform();
        // The copy of the loop source plays the one-off start and end sounds, so they can overlap
        // the loop. It hangs under the original at zero offset and moves with it.
        GameObject* copy = engine().Instantiate(loopSrc->gameObject(), lt.position(), lt.rotation());
        if (copy) {
            boostSnd = copy->GetComponent<AudioSource>();
            copy->transform().SetParent(&lt, false);
            copy->transform().SetLocalPosition(Vec3::zero());
            copy->transform().SetLocalRotation(Quat::identity());
            if (AudioSource* one = boostSnd.get()) one->loop = false;
        }
    }

    // Saved before Update starts to overwrite the emission rate; the smoke is scaled from this
    // value.
    if (ParticleSystem* s = smoke.get()) initialSmokeEmission = s->emissionRate;
}

void Motor::FixedUpdate() {
    VehicleParent* h = vp.get();
    if (!h) return; // an engine needs its hub

    health = Clamp01(health);
    const Time& time = engine().time;
    // Hundredths of a second of game time this step, halved: defaults burn a full reserve in 2 s.
    if (boosting) boost -= boostBurnRate * time.timeScale * 0.5f * TimeMaster::inverseFixedTimeFactor;
    boost = Clamp(boost, 0.0f, maxBoost);
    boostPrev = boosting;

    // A hover vehicle may boost in either direction; a wheeled one needs throttle or more than 1
    // m/s forward.
    const float fwd = h->localVelocity.z;
    const bool drivingForward =
        h->hover ? (h->accelInput != 0 || std::fabs(fwd) > 1) : (h->accelInput > 0 || fwd > 1);
    const bool allowed = canBoost && ignition && health > 0 && !h->crashing && boost > 0 && drivingForward;

    // A boost that ends while the button is held, for example on an empty reserve, cannot start
    // again until the button is released. The boosting term lets a running one carry on.
    if (allowed && h->boostButton && (boostReleased || boosting)) {
        // A push along world z every boosting step, on top of the engine's own boost power.
        if (RigidBody* body = h->rb.get()) {
            Vec3 v = body->velocity();
            v.z += BoostPush(Prefs().GetInt(kVehicleIndex, 0));
            body->SetVelocity(v);
        }
        boosting = true;
        boostReleased = false;
    } else {
        boosting = false;
    }
    if (!h->boostButton) boostReleased = true;

    AudioSource* loopSrc = boostLoopSnd.get();
    AudioSource* oneShot = boostSnd.get();
    if (loopSrc && oneShot) {
        if (boosting && !loopSrc->isPlaying()) loopSrc->Play();
        if (!boosting && loopSrc->isPlaying()) loopSrc->Stop();
        // Compares with the previous step, so each clip starts once, when boost begins or ends.
        if (boosting && !boostPrev) {
            oneShot->clip = boostStart;
            oneShot->Play();
        } else if (!boosting && boostPrev) {
            oneShot->clip = boostEnd;
            oneShot->Play();
        }
    }
}

void Motor::Update() {
    if (!ignition) targetPitch = 0;
    const Time& time = engine().time;

    if (AudioSource* s = snd.get()) {
        if (ignition && health > 0) {
            s->SetEnabled(true);
            const float damage = 1 - health;
            // Grows with damage in both strength and frequency, and is 0 at full health.
            const float wiggle =
                damagePitchWiggle * std::sin(float(time.time) * 200 * damage) * damage * 0.1f;
            // Moves a share of the remaining gap each frame: at 0.02 s that is 0.4 of it. Volume
            // goes the same way towards 0.3 at target pitch 0 and 1.0 at target pitch 1.
            s->pitch = Lerp(s->pitch, Lerp(minPitch, maxPitch, targetPitch), time.deltaTime * 20) + wiggle;
            s->volume = Lerp(s->volume, targetPitch * 0.7f + 0.3f, time.deltaTime * 20);
        } else {
            s->SetEnabled(false);
        }
    }

    // Play and Stop are called only when the state differs, so a running effect is not restarted
    // each frame.
    for (auto& h : boostParticles) {
        ParticleSystem* p = h.get();
        if (!p) continue;
        if (boosting && !p->isPlaying())
            p->Play();
        else if (!boosting && p->isPlaying())
            p->Stop();
    }

    // No smoke at 70 % health or more; below that from 30 % of the authored rate up to all of it.
    if (ParticleSystem* s = smoke.get())
        s->emissionRate = health < 0.7f ? (1 - health) * initialSmokeEmission : 0;
}

} // namespace fr
