#pragma once
// A level's lock, laid over its button: while the lock is up the button takes no press, from a
// pointer (the lock covers it) nor from keyboard or controller focus.
#include "platform/core/Component.h"
#include "platform/ui/Button.h"

namespace fr {

class LevelLock : public Component {
  public:
    // settings
    Handle<Button> button; ///< the level button under the lock

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace fr
