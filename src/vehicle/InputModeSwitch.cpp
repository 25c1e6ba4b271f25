/*
 * Watches both input sources each frame and enables one while disabling the other. Start finds the
 * two components and applies the initial choice; after that Select runs only when the active
 * source changes. Without both components Update does nothing.
 */
#include "vehicle/InputModeSwitch.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "platform/ui/UiSystem.h"
#include "vehicle/BasicInput.h"
#include "vehicle/MobileInputGet.h"

namespace fr {

FR_COMPONENT(InputModeSwitch, t) {
    t.Field("axes", &InputModeSwitch::axes);
    t.Field("touch", &InputModeSwitch::touch);
    t.Field("touchActive", &InputModeSwitch::touchActive);
    t.Field("threshold", &InputModeSwitch::threshold);
}

void InputModeSwitch::Start() {
    axes = GetComponent<BasicInput>();
    touch = GetComponent<MobileInputGet>();
    Select(touchActive);
}

void InputModeSwitch::Select(bool useTouch) {
    touchActive = useTouch;
    if (BasicInput* b = axes.get()) b->SetEnabled(!useTouch);
    if (MobileInputGet* m = touch.get()) m->SetEnabled(useTouch);
}

void InputModeSwitch::Update() {
    const BasicInput* b = axes.get();
    if (!b || !touch) return;
    // A pointer that is down wins over the axes and buttons, so a stick moved at the same time
    // cannot switch back until it is lifted.
    if (const UiSystem* ui = engine().FindSystem<UiSystem>(); ui && ui->pointersDown() > 0) {
        if (!touchActive) Select(true);
        return;
    }
    if (!touchActive) return;
    InputSystem* in = engine().FindSystem<InputSystem>();
    if (!in) return;
    // Names that are empty or unknown to the input system are skipped. With the default threshold
    // of 0.1, a stick resting at 0.05 does not take control from touch.
    for (const std::string* axis : {&b->accelAxis, &b->brakeAxis, &b->steerAxis, &b->ebrakeAxis})
        if (!axis->empty() && in->HasAxis(*axis) && std::fabs(in->GetAxisRaw(*axis)) > threshold) {
            Select(false);
            return;
        }
    for (const std::string* button : {&b->boostButton, &b->upshiftButton, &b->downshiftButton})
        if (!button->empty() && in->HasAxis(*button) && in->GetButton(*button)) {
            Select(false);
            return;
        }
}

} // namespace fr
