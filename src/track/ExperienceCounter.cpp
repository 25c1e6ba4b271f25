/*
 * Reacts to tagged objects entering the trigger, using the race controller that Start looked up
 * once. An AI vehicle raises the stored experience total and sets the stunt text; a cash pickup
 * plays a sound if the latch c allows it. The two tests are separate, and both cope with a missing
 * race controller.
 */
#include "track/ExperienceCounter.h"

#include <string>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Text.h"
#include "progress/PrefKeys.h"
#include "vehicle/RaceLink.h"

namespace fr {

FR_COMPONENT(ExperienceCounter, t) { t.Field("c", &ExperienceCounter::c); }

void ExperienceCounter::Start() {
    if (GameObject* canvas = engine().FindWithTag("Canvas")) vehicleMenu = canvas->GetComponent<RaceLink>();
}

void ExperienceCounter::OnTriggerEnter(Collider& other) {
    const GameObject& o = other.gameObject();
    if (o.CompareTag("AI")) {
        // Credited through the race controller's scratch value, as stunts are; without a race
        // controller the stored experience still grows.
        RaceLink* m = vehicleMenu.get();
        float scratch = 0;
        float& experience = m ? m->experience : scratch;
        experience = 1.0f;
        const int whole = int(experience);
        if (Text* t = m ? m->stuntText.get() : nullptr) t->text = std::to_string(whole) + " XP Experience";
        PrefStore& p = Prefs();
        p.SetInt(kTotalExp, p.GetInt(kTotalExp, 0) + whole);
        Log("Exp1: ", p.GetInt(kTotalExp, 0));
        experience = 0;
    }
    // Any other object, an AI vehicle included, arms the sound again: cash, cash, AI, cash chimes
    // on the first and the last.
    if (o.CompareTag("CashPickUp")) {
        if (c == 0) {
            if (RaceLink* m = vehicleMenu.get())
                if (AudioSource* a = m->audioSource.get()) a->PlayOneShot(m->pickupSnd);
            c = 1;
        }
    } else {
        c = 0;
    }
}

} // namespace fr
