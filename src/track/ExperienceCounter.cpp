#include "track/ExperienceCounter.h"

#include <cmath>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Text.h"
#include "progress/PrefKeys.h"

// The race controller lives in the race folder; until it exists the trigger only counts experience.
#if __has_include("race/VehicleMenu.h")
#include "race/VehicleMenu.h"
#define FR_HAVE_VEHICLE_MENU 1
#endif

namespace fr {

FR_COMPONENT(ExperienceCounter, t) { t.Field("c", &ExperienceCounter::c); }

void ExperienceCounter::Start() {
#ifdef FR_HAVE_VEHICLE_MENU
    if (GameObject* canvas = engine().FindWithTag("Canvas"))
        vehicleMenu = canvas->GetComponent<VehicleMenu>();
#endif
}

void ExperienceCounter::OnTriggerEnter(Collider& other) {
    const GameObject& o = other.gameObject();
    if (o.CompareTag("AI")) {
        float experience = 1.0f;
#ifdef FR_HAVE_VEHICLE_MENU
        VehicleMenu* m = vehicleMenu.get();
        if (m) m->experience = experience;
#endif
        const int whole = int(std::trunc(experience));
#ifdef FR_HAVE_VEHICLE_MENU
        if (m)
            if (Text* t = m->stuntText.get()) t->text = std::to_string(whole) + " XP Experience";
#endif
        PrefStore& p = Prefs();
        p.SetInt(kTotalExp, p.GetInt(kTotalExp, 0) + whole);
        Log("Exp1: ", p.GetInt(kTotalExp, 0));
#ifdef FR_HAVE_VEHICLE_MENU
        if (m) m->experience = 0;
#endif
    }
    if (o.CompareTag("CashPickUp")) {
        if (c == 0) {
#ifdef FR_HAVE_VEHICLE_MENU
            if (VehicleMenu* m = vehicleMenu.get())
                if (AudioSource* a = m->audioSource.get()) a->PlayOneShot(m->pickupSnd);
#endif
            c = 1;
        }
    } else {
        c = 0;
    }
}

} // namespace fr
