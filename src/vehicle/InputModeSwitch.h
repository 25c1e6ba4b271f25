#pragma once
// Lets a player's vehicle answer both the keyboard or controller (BasicInput) and the touch
// controls (MobileInputGet). Both feed the hub every physics step and the last one would win, so
// only the one used last stays enabled: a finger (or the mouse) on the interface selects touch, a
// moved axis or pressed button of BasicInput selects the keys.
#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class BasicInput;
class MobileInputGet;

class InputModeSwitch : public Component {
  public:
    Handle<BasicInput> axes;      ///< found on this object at start
    Handle<MobileInputGet> touch; ///< found on this object at start
    bool touchActive = true;      ///< state: the touch controls drive (the phone's way)
    float threshold = 0.1f;       ///< setting: axis value that counts as used

    void Select(bool useTouch);

    void Start() override;
    void Update() override;
};

} // namespace fr
