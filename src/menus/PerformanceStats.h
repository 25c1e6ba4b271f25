#pragma once
// The frame-rate corner: every window of about one second of game time it shows "FPS: " and the
// frames counted in it. `Restart()` reloads the scene running at normal speed.
#include "platform/core/Component.h"
#include "platform/ui/Text.h"

namespace fr {

class PerformanceStats : public Component {
  public:
    // settings
    Handle<Text> fpsText;
    bool showFps = true; ///< false hides the corner (its text object is switched off)

    // state
    float fpsUpdateTime = 0; ///< game seconds left in the counting window
    int frames = 0;          ///< frames counted in the window

    static constexpr float kWindow = 1; ///< game seconds a window lasts

    void Restart();
    void Start() override;
    void Update() override;
};

} // namespace fr
