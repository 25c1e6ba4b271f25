#pragma once
// What the vehicles and the track see of the race they are in: the gauges, sounds and counters that
// pickups, finish gates, contacts, dents and pedals touch. The race controller (`VehicleMenu`, in
// race/) is the one implementation; outside a race there is none and those hooks do nothing. Code
// below race/ includes only this header, so the include direction stays race -> vehicle.
#include <memory>

#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace fr {

class RaceLink : public Component {
  public:
    // ---- settings
    Handle<Slider> healthSlider;                ///< health gauge, 0..1: the player's health in a race
    Handle<Slider> boostMeter;                  ///< boost reserve, 0..1
    Handle<GameObject> boostButton;             ///< the on-screen boost control; shown, never hidden here
    Handle<Text> stuntText;                     ///< stunt and experience messages
    Handle<AudioSource> audioSource;            ///< plays every one-shot sound of the race
    std::shared_ptr<AudioClip> pickupSnd;       ///< played by the pickups
    std::shared_ptr<AudioClip> repairKitSnd;    ///< played by the repair-kit pickup
    std::shared_ptr<AudioClip> boostCollectSnd; ///< played by the boost pickup

    // ---- state
    float timeLeft = 0;   ///< s of fuel left; the scene's value stands where the level sets none
    float totalTime = 0;  ///< s, a full tank
    int lapsCount = 1;    ///< the lap being driven, from 1
    float experience = 0; ///< experience credited in this step
    int bCheck = 1;       ///< 0 only between a boost release and the next refill
    int b0 = 1;           ///< 0: an empty boost press may open the shop

    /// Steps a gearbox `gear` gears (0 restarts the shift delay only); nothing without a gearbox.
    virtual void ShiftGear(int gear) = 0;
    /// Selects reverse at once on a gearbox; nothing without one.
    virtual void ChangeGear() = 0;
};

} // namespace fr
