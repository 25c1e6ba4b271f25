/*
 * Compares the wanted visibility with `shown` every frame and switches the children only on a
 * change, after one forced pass in Start.
 */
#include "platform/ui/TouchOnly.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace fr {

void TouchOnly::Start() { Show(Wanted(), true); } // every child set, whatever the file said

void TouchOnly::Update() { Show(Wanted(), false); }

bool TouchOnly::Wanted() const {
    const InputSystem* in = engine().FindSystem<InputSystem>();
    // Without an input system the player counts as playing by touch.
    const bool touch = !in || in->touchMode();
    return touch != invert;
}

void TouchOnly::Show(bool on, bool always) {
    if (on == shown && !always) return;
    shown = on;
    for (Transform* child : transform().children()) child->gameObject().SetActive(on);
}

} // namespace fr
