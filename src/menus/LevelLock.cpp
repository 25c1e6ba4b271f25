/*
 * Enabling the lock makes its button non-interactable and disabling it restores the button; an
 * unset button is skipped.
 */
#include "menus/LevelLock.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(LevelLock, t) { t.Field("button", &LevelLock::button); }

void LevelLock::OnEnable() {
    if (Button* b = button.get()) b->interactable = false;
}

void LevelLock::OnDisable() {
    if (Button* b = button.get()) b->interactable = true;
}

} // namespace fr
