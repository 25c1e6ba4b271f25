#pragma once
// Internal state of InputSystem, shared by Input.cpp and the SDL glue. Not for game code.
#include <array>
#include <bitset>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input/Input.h"

namespace fr {

inline constexpr size_t kKeyCount = size_t(Key::Count);
inline constexpr int kMouseButtons = 5;
inline constexpr int kFeedPad = -1; ///< controller id of values set through the feed calls

/// One bound input: a key, a mouse button or a controller button.
struct Binding {
    enum Kind : uint8_t { None, Key, Mouse, Pad } kind = None;
    uint16_t code = 0;
};

/// "left shift", "mouse 0", "controller a"; the empty string is no binding. False if unknown.
bool ParseBinding(std::string_view text, Binding& out);

/// Live switches fed by events, latched once per frame into held/down/up. A press and release
/// between two frames still gives one frame with both edges.
template <size_t N>
struct Switches {
    std::bitset<N> live, pressed, released; ///< since the last latch
    std::bitset<N> held, down, up;          ///< this frame

    void Set(int i, bool on) {
        if (i < 0 || size_t(i) >= N || live[size_t(i)] == on) return;
        live[size_t(i)] = on;
        (on ? pressed : released)[size_t(i)] = true;
    }
    void Latch() {
        down = pressed;
        up = released;
        held = live;
        pressed.reset();
        released.reset();
    }
};

/// One entry of the settings: several entries may share a name (keys and a stick for "Horizontal").
struct AxisDef {
    std::string name;
    enum Type : uint8_t { Keys, MouseMove, PadAxis } type = Keys;
    Binding positive, negative, altPositive, altNegative;
    float gravity = 0;     ///< return-to-centre speed, units per second
    float sensitivity = 1; ///< keys: speed towards the target per second; others: scale
    float dead = 0.001f;   ///< keys: values below read 0; controller: dead zone of the stick
    bool snap = false;     ///< reversing jumps to 0 first
    bool invert = false;
    int mouseAxis = 0; ///< 0 x, 1 y, 2 wheel
    ControllerAxis padAxis = ControllerAxis::LeftX;
    int8_t half = 0; ///< controller: 1 keeps only the stick's positive side, -1 only its negative side
    // state
    float value = 0; ///< smoothed
    float raw = 0;
    bool axisHeld = false, axisDown = false,
         axisUp = false; ///< controller: pushed past half way, as a button
};

/// Desktop stand-in for the accelerometer.
struct TiltStandIn {
    Binding left, right, forward, back;
    int stickX = -1, stickZ = -1; ///< ControllerAxis index or -1
    float maxTilt = 0.5f;         ///< g reached with a key held or a stick fully out
    float speed = 3.0f;           ///< g per second towards the target
    Vec3 rest{0, 0, 0};           ///< reading with nothing pressed
};

struct PadState {
    std::array<float, size_t(ControllerAxis::Count)> axes{};
    std::array<bool, size_t(ControllerButton::Count)> buttons{};
};

struct ButtonOverride {
    bool pending = false, pendingDown = false, pendingUp = false;
    bool held = false, down = false, up = false;
};

struct InputSystem::Impl {
    std::vector<AxisDef> axes;
    std::map<std::string, std::vector<int>, std::less<>> byName;
    std::map<std::string, float, std::less<>> axisOverrides;
    std::map<std::string, ButtonOverride, std::less<>> buttonOverrides;
    mutable std::set<std::string, std::less<>> warned;

    Switches<kKeyCount> keys;
    Switches<kMouseButtons> mouse;
    Switches<size_t(ControllerButton::Count)> padButtons;
    std::map<int, PadState> pads; ///< by SDL instance id; kFeedPad for the feed
    std::array<float, size_t(ControllerAxis::Count)> padAxes{};
    std::array<float, size_t(ControllerAxis::Count)> prevPadAxes{}; ///< last frame's, for pushes as presses

    Vec2 mousePos;
    bool havePointer = false;
    Vec2 pendingDelta, frameDelta;
    float pendingWheel = 0, frameWheel = 0;

    bool backPending = false, back = false;           ///< the back button, since the last latch / this frame
    bool focusLostPending = false, focusLost = false; ///< likewise for a loss of focus
    InputDevice pendingDevice = InputDevice::None, device = InputDevice::None;
    bool pendingTouchMode = true, touchMode = true; ///< a phone's way until a desktop says otherwise

    TiltStandIn tilt;
    Vec3 standIn;
    Vec3 sensorG;                 ///< last sensor reading in g, device axes
    bool badSensorLogged = false; ///< a non-finite reading was refused (said once)
    bool hasSensor = false;
    std::optional<Vec3> tiltOverride;
    Vec3 acceleration;
    Vec3 rawAcceleration;         ///< before the player's calibration and sensitivity
    std::optional<Quat> tiltTurn; ///< turns the calibrated reading to straight ahead
    float tiltSensitivity = 1;
    DisplayOrientation orientation = DisplayOrientation::Unknown;

    // owned by the SDL glue (opaque here so this header needs no SDL)
    std::map<int, void*> sdlPads; ///< SDL_GameController* by joystick instance id
    void* sdlSensor = nullptr;    ///< SDL_Sensor*
    bool sdlAttached = false;

    bool Held(const Binding& b) const;
    bool Down(const Binding& b) const;
    bool Up(const Binding& b) const;
    const std::vector<int>* Entries(std::string_view name) const;
    void IndexNames(); ///< byName from axes
    float PadAxisValue(const AxisDef& a) const;
    void UpdateAxes(float dt);
    void UpdateTilt(float dt);
    Vec3 RawTilt(float dt); ///< the device's reading (or the stand-in's) this frame
};

} // namespace fr
