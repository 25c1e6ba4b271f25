#pragma once
// Timed inputs for headless runs and tests, in unscaled seconds since start:
//   {"events": [
//     {"time": 0.5, "press": "Accelerator"},             // pointer down on a UI object by name
//     {"time": 2.0, "release": "Accelerator"},
//     {"time": 3.0, "click": "Play"},                    // down and up on it
//     {"time": 0.5, "press": "Brake", "finger": 2},      // a second finger
//     {"time": 1.0, "keyDown": "space"}, {"time": 1.2, "keyUp": "space"},
//     {"time": 1.0, "axis": "Horizontal", "value": -0.5}, // held until changed; null releases it
//     {"time": 1.0, "button": "Restart", "down": true},
//     {"time": 1.0, "tilt": [0.3, -0.9, 0.1]},           // accelerometer in g; null releases it
//     {"time": 4.0, "window": "focus lost"}              // or "focus gained", "minimise", "restore",
//   ]}                                                   // "close": through the window when one is open
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace fr {

class Engine;

struct ScriptEvent {
    enum class Kind { Press, Release, Click, KeyDown, KeyUp, Axis, Button, Tilt, Window };
    double time = 0;
    Kind kind = Kind::Press;
    std::string name;     ///< UI object, key, axis, button or window action
    int finger = -1;      ///< pointer id; -1 = the mouse
    float value = 0;      ///< axis value
    bool release = false; ///< axis/tilt: stop overriding
    bool down = false;
    Vec3 tilt;
    int index = 0; ///< entry number in the file, for messages
};

class InputScript {
  public:
    /// False with `error` naming the entry and field at fault; the axes and buttons must be among
    /// those of the game's input settings.
    bool Load(const std::string& path, std::string& error);
    /// With `names`, an axis or button outside them is refused.
    bool Parse(const std::string& text, const std::string& source, std::string& error,
               const std::vector<std::string>* names = nullptr);
    /// Applies every event due by `time` (unscaled seconds) to the engine's input and interface.
    /// With `oneEdgePerFrame` (real-time runs, whose frames may be long), an event of a key, button,
    /// widget or the window already acted on in this call waits for the next frame, so a tap that
    /// falls within one long frame is still seen as a press and a release.
    void Apply(Engine& e, double time, bool oneEdgePerFrame = false);
    bool done() const { return next_ >= events_.size(); }
    const std::vector<ScriptEvent>& events() const { return events_; }

  private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    std::vector<const ScriptEvent*> applied_; ///< this call's events (kept: a frame allocates nothing)
};

} // namespace fr
