/*
 * Holds the state of the on-screen controls and the widgets that change it. A widget counts its
 * pointers and turns the first down and the last up into Press and Release, which call the
 * matching setter on the shared MobileInput. The pedal setters also pass a gear request to the
 * RaceLink if there is one. LateUpdate reads the shared state back to light the image, so a widget
 * also lights when something else holds its control.
 */
#include "vehicle/MobileInput.h"

#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Image.h"
#include "progress/PrefKeys.h"
#include "vehicle/RaceLink.h"

namespace fr {

FR_COMPONENT(MobileInput, t) {
    t.Field("screenRot", &MobileInput::screenRot);
    t.Field("accel", &MobileInput::accel);
    t.Field("brake", &MobileInput::brake);
    t.Field("steer", &MobileInput::steer);
    t.Field("ebrake", &MobileInput::ebrake);
    t.Field("boost", &MobileInput::boost);
    t.Field("boostUsed", &MobileInput::boostUsed);
    t.Field("vehicleMenu", &MobileInput::vehicleMenu);
}

FR_COMPONENT(MobileInputControl, t) {
    t.Field("control", &MobileInputControl::control);
    t.Field("input", &MobileInputControl::input);
    t.Field("heldLight", &MobileInputControl::heldLight);
    t.Field("pointersDown", &MobileInputControl::pointersDown);
    t.Field("held", &MobileInputControl::held);
}

void MobileInput::Start() {
    boostUsed = false;
    // AutoRotation allows all four directions. LandscapeLeft allows both landscape directions,
    // while LandscapeRight and the two portrait settings allow just their own.
    const ScreenOrientation o = screenRot;
    const bool autoRot = o == ScreenOrientation::AutoRotation;
    Screen::autorotateToPortrait = o == ScreenOrientation::Portrait || autoRot;
    Screen::autorotateToPortraitUpsideDown = o == ScreenOrientation::PortraitUpsideDown || autoRot;
    Screen::autorotateToLandscapeRight =
        o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight || autoRot;
    Screen::autorotateToLandscapeLeft = o == ScreenOrientation::LandscapeLeft || autoRot;
    Screen::SetOrientation(screenRot);
    vehicleMenu = GetComponent<RaceLink>();
}

void MobileInput::SetAccel() {
    if (RaceLink* m = vehicleMenu.get()) m->ShiftGear(1);
    accel = 1;
}

void MobileInput::SetAccelUp() {
    if (RaceLink* m = vehicleMenu.get()) m->ShiftGear(0);
    accel = 0;
}

void MobileInput::SetBrake() {
    if (RaceLink* m = vehicleMenu.get()) m->ChangeGear();
    brake = 1;
}

void MobileInput::SetBrakeUp() {
    if (RaceLink* m = vehicleMenu.get()) m->ShiftGear(0);
    brake = 0;
}

void MobileInput::SetSteer(float f) { steer = Clamp(f, -1.0f, 1.0f); }

void MobileInput::SetEbrake(float f) { ebrake = Clamp01(f); }

// A stock of 0 clears both latches, 3 clears only bCheck, and -1 clears only b0.
MobileInput::BoostReleaseClears MobileInput::BoostRelease(int boostRemaining) {
    return {boostRemaining < 1, boostRemaining >= 0};
}

void MobileInput::SetBoost(bool b) {
    boost = b;
    boostUsed = b;
    if (!b) {
        // With nothing stored the count reads as 0, so both latches are cleared.
        const BoostReleaseClears clears = BoostRelease(Prefs().GetInt(kBoostRemaining, 0));
        if (RaceLink* m = vehicleMenu.get()) {
            if (clears.b0) m->b0 = 0;
            if (clears.bCheck) m->bCheck = 0;
        }
    }
    Log("boostClicked:", boost ? "True" : "False");
}

// ---- MobileInputControl

void MobileInputControl::Start() { Target(); }

bool MobileInputControl::Held(const MobileInput& m, MobileControl c) {
    switch (c) {
    case MobileControl::Accelerator:
        return m.accel > 0;
    case MobileControl::Brake:
        return m.brake > 0;
    case MobileControl::Boost:
        return m.boost;
    case MobileControl::Handbrake:
        return m.ebrake > 0;
    }
    return false;
}

// Runs after the frame's Update calls, so it shows the values they left behind.
void MobileInputControl::LateUpdate() {
    const MobileInput* m = Target();
    held = m && Held(*m, control);
    Image* image = GetComponent<Image>();
    if (!image) return;
    // The colour is taken once, before the first tint. Reading it again later would take a lit or
    // faded image for the resting one, and the tint would build up.
    if (!haveRest_) {
        restColor_ = image->color;
        haveRest_ = true;
    }
    // With heldLight 0.4, a channel resting at 0.5 goes to 0.5 + 0.5 * 0.4 = 0.7. Opacity is
    // applied after the blend, so a held control is dimmed by the player's setting too.
    const float k = held ? Clamp01(heldLight) : 0.0f;
    image->color = {Lerp(restColor_.r, 1.0f, k), Lerp(restColor_.g, 1.0f, k), Lerp(restColor_.b, 1.0f, k),
                    Lerp(restColor_.a, 1.0f, k) * Clamp01(opacity)};
}

// Searches again on each call until a MobileInput is found, and may return null; callers check for
// that.
MobileInput* MobileInputControl::Target() {
    // Pointer events can arrive before Start in the frame the control appears.
    if (!input) input = GetComponentInParent<MobileInput>();
    return input.get();
}

void MobileInputControl::OnDisable() {
    // A control hidden under a held finger never sees its pointer up.
    if (pointersDown > 0) {
        // Cleared before the release, so a pointer up that still arrives later finds 0 and is
        // ignored. Release does all that lifting the finger does, including the pedals' zero-step
        // shift.
        pointersDown = 0;
        Release();
    }
    held = false; // it shows unlit when it comes back, until something holds it again
    // Before the first LateUpdate there is no resting colour yet, and the image is left as it is.
    if (Image* image = GetComponent<Image>(); image && haveRest_)
        image->color = {restColor_.r, restColor_.g, restColor_.b, restColor_.a * Clamp01(opacity)};
}

void MobileInputControl::OnPointerDown(const PointerEventData&) {
    // Down, down, up, up from two fingers gives one Press at the first down and one Release at the
    // last up.
    if (pointersDown++ == 0) Press();
}

void MobileInputControl::OnPointerUp(const PointerEventData&) {
    // Keeps the count from going negative when an up arrives with no counted down, which would
    // make the next press go unnoticed.
    if (pointersDown == 0) return;
    if (--pointersDown == 0) Release();
}

void MobileInputControl::Press() {
    MobileInput* m = Target();
    if (!m) return;
    switch (control) {
    case MobileControl::Accelerator:
        m->SetAccel();
        break;
    case MobileControl::Brake:
        m->SetBrake();
        break;
    case MobileControl::Boost:
        m->SetBoost(true);
        break;
    case MobileControl::Handbrake:
        m->SetEbrake(1);
        break;
    }
}

// Must undo each case of Press; a control added to one switch needs its counterpart in the other,
// or it stays held.
void MobileInputControl::Release() {
    MobileInput* m = Target();
    if (!m) return;
    switch (control) {
    case MobileControl::Accelerator:
        m->SetAccelUp();
        break;
    case MobileControl::Brake:
        m->SetBrakeUp();
        break;
    case MobileControl::Boost:
        m->SetBoost(false);
        break;
    case MobileControl::Handbrake:
        m->SetEbrake(0);
        break;
    }
}

} // namespace fr
