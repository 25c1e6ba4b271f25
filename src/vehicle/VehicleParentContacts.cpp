// The hub's contact handlers: health drain, crash test and resting crash, and the follow distance
// of AI cars named "Real..." while they touch something.
#include <string>

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"
#include "vehicle/FollowAI.h"
#include "vehicle/RaceLink.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"

namespace fr {

namespace {

constexpr float kContactDrain = 0.0025f; ///< health per contact at 1 m/s or more: 400 empty the gauge

bool IsPlayerVehicle(Transform* t) { return t && t->root().gameObject().CompareTag("Player"); }

} // namespace

void VehicleParent::OnCollisionEnter(const Collision& col) {
    DrainHealth(col);
    CrashTest(col);
    AdjustFollowDistance(5.0f);
}

void VehicleParent::OnCollisionStay(const Collision& col) {
    RestingCrash(col);
    AdjustFollowDistance(10.0f);
}

void VehicleParent::OnCollisionExit(const Collision&) { AdjustFollowDistance(0); }

void VehicleParent::DrainHealth(const Collision& col) {
    const int index = Prefs().GetInt(kVehicleIndex, 0);
    if (index == 0 || index == 1) return; // their engine health is the gauge (VehicleDamage)
    // Only contacts of the player's own vehicle cost the player health: an AI car scraping a barrier
    // far away does not. A player-AI contact still drains from both hubs.
    Transform* other = col.gameObject ? &col.gameObject->transform() : col.transform;
    if (!IsPlayerVehicle(tr ? tr : &transform()) && !IsPlayerVehicle(other)) return;
    const float speed = col.relativeVelocity.magnitude();
    if (!IsFinite(speed)) return;
    if (RaceLink* menu = vehicleMenu.get())
        if (Slider* slider = menu->healthSlider.get())
            slider->SetValue(slider->value() - kContactDrain * Clamp01(speed));
}

// The vehicle's own collider at the point must not be its underside nor ignored by wheel casts, and
// the other collider must not belong to the towed vehicle.
bool VehicleParent::CountsForCrash(const Collision& col, const ContactPoint& cp) const {
    if (const Collider* own = cp.thisCollider) {
        const GameObject& o = own->gameObject();
        if (o.CompareTag("Underside") || o.layer == GlobalControl::ignoreWheelCastLayer) return false;
    }
    if (const GameObject* tow = newTow.get()) {
        const Transform* other =
            col.transform ? col.transform : (col.gameObject ? &col.gameObject->transform() : nullptr);
        if (other && other->IsChildOf(tow->transform())) return false;
    }
    return true;
}

void VehicleParent::CrashTest(const Collision& col) {
    if (col.contacts.empty() || groundedWheels != 0) return;
    const Vec3 v = col.relativeVelocity;
    if (!v.isFinite()) return;
    const Vec3 dir = v.normalized();
    for (const ContactPoint& cp : col.contacts) {
        if (!(Dot(cp.normal, dir) > 0.2f && v.sqrMagnitude() > 20)) continue;
        if (!CountsForCrash(col, cp)) continue;
        crashing = canCrash;
        AudioSource* snd = crashSnd.get();
        if (snd && !crashClips.empty() && playCrashSounds) {
            const auto& clip =
                crashClips[size_t(Component::engine().random.RangeExclusive(0, int(crashClips.size())))];
            snd->PlayOneShot(clip, Clamp01(v.magnitude() * 0.1f));
        }
        if (ParticleSystem* s = sparks.get(); s && playCrashSparks) {
            s->transform().SetPositionAndRotation(cp.point, LookRotation(dir, cp.normal));
            s->Play();
        }
    }
}

void VehicleParent::RestingCrash(const Collision& col) {
    if (col.contacts.empty() || groundedWheels != 0) return;
    if (!(col.relativeVelocity.sqrMagnitude() < 5)) return;
    for (const ContactPoint& cp : col.contacts)
        if (CountsForCrash(col, cp)) crashing = canCrash;
}

void VehicleParent::AdjustFollowDistance(float distance) {
    if (gameObject().name.find("Real") == std::string::npos) return;
    if (FollowAI* ai = GetComponent<FollowAI>()) ai->followDistance = distance;
}

} // namespace fr
