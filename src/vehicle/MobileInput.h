#pragma once
// On-screen pedals, handbrake and boost of the race scene. Sits on the "Canvas" object next to the
// race controller; the pedals also ask the race controller to shift the gearbox. The values are read
// into the player's vehicle every physics step by MobileInputGet.
#include <array>
#include <cstdint>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/render/Application.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class RaceLink;

class MobileInput : public Component {
  public:
    ScreenOrientation screenRot =
        ScreenOrientation::LandscapeLeft; ///< setting: orientation the screen is locked to
    float accel = 0;                      ///< accelerator pedal, 0 or 1
    float brake = 0;                      ///< brake pedal, 0 or 1
    float steer = 0;                      ///< on-screen steering, -1..1 (only without tilt steering)
    float ebrake = 0;                     ///< handbrake, 0..1
    bool boost = false;                   ///< boost button held
    bool boostUsed = false; ///< pressed and not yet released; the race controller's buttons clear it too
    Handle<RaceLink> vehicleMenu; ///< the race controller on this object, found at start; may be empty

    /// Accelerator pressed: shift up one gear, then accel = 1.
    void SetAccel();
    /// Accelerator released: zero-step shift (restarts the shift timer), then accel = 0.
    void SetAccelUp();
    /// Brake pressed: select reverse, then brake = 1.
    void SetBrake();
    /// Brake released: zero-step shift, then brake = 0.
    void SetBrakeUp();
    void SetSteer(float f);  ///< clamped to -1..1
    void SetEbrake(float f); ///< clamped to 0..1
    /// Boost pressed (true) or released (false); a release frees the race controller's refill latches.
    void SetBoost(bool b);

    /// Which of the race controller's boost latches a release clears, for a stock of boost charges.
    struct BoostReleaseClears {
        bool b0 = false;     ///< stock below 1: the next empty press may open the shop
        bool bCheck = false; ///< stock 0 or more: the next held frame may refill
    };
    static BoostReleaseClears BoostRelease(int boostRemaining);

    void Start() override;
};

/// The on-screen controls that MobileInputControl binds to pointer presses.
enum class MobileControl : uint8_t { Accelerator, Brake, Boost, Handbrake };

template <>
struct EnumNames<MobileControl> {
    static constexpr std::array<std::pair<MobileControl, const char*>, 4> names{{
        {MobileControl::Accelerator, "Accelerator"},
        {MobileControl::Brake, "Brake"},
        {MobileControl::Boost, "Boost"},
        {MobileControl::Handbrake, "Handbrake"},
    }};
};

/// A held on-screen control (a widget under the canvas): pointer down presses it, pointer up (wherever
/// the finger is lifted) releases it. A second finger on a held control is ignored, so one press shifts
/// once; disabling the widget while held releases it. Its image lights up while the control it drives
/// is held, whoever holds it (a finger, the mouse, the autopilot).
class MobileInputControl : public Component, public IPointerDownHandler, public IPointerUpHandler {
  public:
    MobileControl control = MobileControl::Accelerator; ///< setting: what this widget drives
    Handle<MobileInput> input; ///< setting; empty: the MobileInput above this widget, found at start
    float heldLight = 0.4f;    ///< setting: 0..1, how far towards white and opaque the image goes when held
    float opacity = 1;         ///< 0..1, multiplies the image's opacity (the player's touch-control setting)

    int pointersDown = 0; ///< state: fingers (or the mouse) holding this control
    bool held = false;    ///< state: the control it drives is held (drawn lit)

    /// Whether `m` holds `c` now.
    static bool Held(const MobileInput& m, MobileControl c);

    void Start() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

  private:
    MobileInput* Target();
    void Press();
    void Release();
    Color restColor_; ///< the image's own colour
    bool haveRest_ = false;
};

} // namespace fr
