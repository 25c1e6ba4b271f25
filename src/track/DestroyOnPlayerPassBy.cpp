/*
 * Finds the object tagged Player, then compares distances on later updates until the car is near
 * enough to schedule this object's removal.
 */
#include "track/DestroyOnPlayerPassBy.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(DestroyOnPlayerPassBy, t) {
    t.Field("CarLAne", &DestroyOnPlayerPassBy::CarLAne);
    t.Field("DestroyTime", &DestroyOnPlayerPassBy::DestroyTime);
    t.Field("once", &DestroyOnPlayerPassBy::once);
}

void DestroyOnPlayerPassBy::Update() {
    GameObject* car = CarLAne.get();
    if (!car) {
        CarLAne = engine().FindWithTag("Player");
        return;
    }
    // Updates go on during the delay, so this stops the removal from being scheduled again.
    if (once) return;
    if (Distance(transform().position(), car->transform().position()) <= kPassDistance) {
        once = true;
        engine().Destroy(&gameObject(), DestroyTime);
    }
}

} // namespace fr
