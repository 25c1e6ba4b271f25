// The vehicle hub's trigger handlers: pickups when the player's vehicle drives into one, and the
// chain of finish gates, counted as the vehicle leaves each gate.
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"
#include "progress/ProgressRules.h"
#include "vehicle/RaceLink.h"
#include "vehicle/VehicleParent.h"

namespace fr {

namespace {
constexpr float kFuelPickupSeconds = 15;

// Stays silent when the menu, the clip or the audio source is missing, so a pickup still takes
// effect without sound.
void PlayOnRace(RaceLink* menu, const std::shared_ptr<AudioClip>& clip) {
    if (!menu || !clip) return;
    if (AudioSource* src = menu->audioSource.get()) src->PlayOneShot(clip);
}
} // namespace

void VehicleParent::OnTriggerEnter(Collider& other) {
    if (!gameObject().CompareTag("Player")) return;
    GameObject& pickup = other.gameObject();
    RaceLink* menu = vehicleMenu.get();
    PrefStore& store = Prefs();
    // The latch b goes up with the first boost taken and neither handler lowers it, so a later
    // boost pickup matches no branch and stays in the world. The gem and repair branches use g and
    // r the same way.
    if (pickup.CompareTag("BoostPickUp") && b == 0) {
        if (menu) {
            PlayOnRace(menu, menu->boostCollectSnd);
            if (GameObject* button = menu->boostButton.get()) button->SetActive(true);
        }
        Log("b1:", store.GetInt(kBoostRemaining, 0));
        // The AddBoostPickup call is an argument of this log line, so deleting the line would also
        // drop the call. The gem and repair branches are built alike.
        Log("b2:", AddBoostPickup(store));
        Component::engine().Destroy(&pickup);
        ++b;
        if (menu)
            if (Slider* meter = menu->boostMeter.get()) meter->SetValue(meter->maxValue);
    } else if (pickup.CompareTag("RevivePickUp") && g == 0) {
        if (menu) PlayOnRace(menu, menu->pickupSnd);
        Log("g1:", store.GetInt(kGemPickUp, 0));
        Log("g2:", AddGemPickup(store));
        Component::engine().Destroy(&pickup);
        ++g;
    } else if (pickup.CompareTag("HealthPickUp") && r == 0) {
        if (menu) PlayOnRace(menu, menu->repairKitSnd);
        Log("r1:", store.GetInt(kRepairPickUp, 0));
        Log("r2:", AddRepairPickup(store));
        Component::engine().Destroy(&pickup);
        ++r;
    } else if (pickup.CompareTag("FuelPickUp")) {
        if (menu) {
            PlayOnRace(menu, menu->pickupSnd);
            // The gain is capped at totalTime: with a total of 60, 40 left becomes 55, while 50
            // left would reach 65 and becomes 60.
            if (menu->timeLeft + kFuelPickupSeconds <= menu->totalTime)
                menu->timeLeft += kFuelPickupSeconds;
            else
                menu->timeLeft = menu->totalTime;
        }
        Component::engine().Destroy(&pickup);
    }
}

// finishCounter advances only when the gate left is the next one due; any other gate leaves it
// unchanged. Leaving Finish1, Finish3 and Finish keeps it at 1, so no lap counts until Finish2,
// Finish3 and Finish follow in order.
void VehicleParent::OnTriggerExit(Collider& other) {
    if (!gameObject().CompareTag("Player")) return;
    const GameObject& gate = other.gameObject();
    if (gate.CompareTag("Finish1")) {
        if (finishCounter == 0) finishCounter = 1;
    } else if (gate.CompareTag("Finish2")) {
        if (finishCounter == 1) finishCounter = 2;
    } else if (gate.CompareTag("Finish3")) {
        if (finishCounter == 2) finishCounter = 3;
    } else if (gate.CompareTag("Finish")) {
        if (finishCounter == 3) {
            if (RaceLink* menu = vehicleMenu.get()) ++menu->lapsCount;
            // Reset even without a menu, so the next lap starts again from Finish1.
            finishCounter = 0;
        }
    }
}

} // namespace fr
