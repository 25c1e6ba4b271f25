#pragma once
// Keyboard, mouse, game controllers and the accelerometer, read through named axes and buttons.
//
// Axes and buttons are named in assets/settings/input.json; game code asks for them by name:
//   float steer = Input::GetAxis("Horizontal");       // smoothed, -1..1
//   if (Input::GetButtonDown("Restart")) ...           // true for exactly one frame
// State is latched once per frame in InputSystem::BeginFrame; edges (Down/Up) hold for that frame.
// The window owner feeds SDL events through platform/input/InputSdl.h; tests and the headless
// runner's input scripts use the Set* feed calls below instead.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

namespace fr {

/// The keys the game can bind. Names (KeyName/KeyFromName) are lower case: "a", "1", "space",
/// "left shift", "up", "f1", "[0]" for keypad keys, "back" for the phone's back button.
enum class Key : uint16_t {
    None,
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, Comma, Period, Slash, Semicolon, Quote, LeftBracket, RightBracket, Backslash, BackQuote,
    Insert, Delete, Home, End, PageUp, PageDown,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadPeriod, KeypadEnter,
    Back, ///< Android back button (also Escape's job on desktop)
    // clang-format on
    Count
};

/// The key's name as used in input.json ("left shift"); "none" for Key::None.
const char* KeyName(Key k);
/// Key by name, case-insensitive; Key::None for an unknown name.
Key KeyFromName(std::string_view name);

/// The axis and button names an input settings document gives (its "axes" entries' "name"s).
std::vector<std::string> InputNamesOf(const nlohmann::json& doc);

/// Game-controller axes, SDL's standard layout. Sticks are -1..1 (y positive down), triggers 0..1.
enum class ControllerAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
/// Game-controller buttons, SDL's standard layout (A is the bottom face button).
enum class ControllerButton : uint8_t {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

/// "leftx", "righttrigger", ...: the axis names of input.json.
const char* ControllerAxisName(ControllerAxis a);
/// "a", "left shoulder", "dpad up", ...: the button names of input.json (after "controller ").
const char* ControllerButtonName(ControllerButton b);

/// The kind of device the player used last.
enum class InputDevice : uint8_t { None, Keyboard, Mouse, Touch, Controller };

/// How the display is turned relative to the device's natural (portrait) orientation.
enum class DisplayOrientation : uint8_t { Unknown, Landscape, LandscapeFlipped, Portrait, PortraitFlipped };

/// A device accelerometer reading (in g, device axes) turned into the axes of the display:
/// x to the screen's right, y to its top, z out of the screen towards the viewer's back.
Vec3 RotateToDisplay(Vec3 deviceG, DisplayOrientation o);

/// Reads devices, keeps the named axes and buttons, and answers the Input:: queries.
class InputSystem : public EngineSystem {
  public:
    explicit InputSystem(Engine& engine);
    ~InputSystem() override;
    int order() const override; ///< early: input is latched before anything reads it
    void BeginFrame() override;

    // ---- settings
    /// Replaces the axes and buttons with those of an input settings document. Bad entries are
    /// logged with `source` and their path and skipped; false if any entry was refused.
    bool LoadSettings(const nlohmann::json& doc, std::string_view source);
    /// Loads a settings file; false (old settings kept) when it cannot be read or parsed.
    bool LoadSettingsFile(const std::string& path);
    bool HasAxis(std::string_view name) const;

    // ---- queries (the latched state of this frame)
    float GetAxis(std::string_view name) const;    ///< smoothed value; 0 (logged once) for an unknown name
    float GetAxisRaw(std::string_view name) const; ///< unsmoothed: -1, 0, 1 for keys
    bool GetButton(std::string_view name) const;   ///< any positive binding of the name held
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;
    bool GetKey(Key k) const;
    bool GetKeyDown(Key k) const;
    bool GetKeyUp(Key k) const;
    bool GetMouseButton(int button) const; ///< 0 left (or a touch), 1 right, 2 middle
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    Vec2 mousePosition() const;   ///< window pixels, origin top left
    Vec2 mouseDelta() const;      ///< pointer movement over this frame, pixels (x right, y up)
    Vec3 acceleration() const;    ///< in g, display axes; the stand-in on desktop; calibrated and scaled
    Vec3 rawAcceleration() const; ///< the same before the player's calibration and sensitivity
    float GetControllerAxis(ControllerAxis a) const;
    bool GetControllerButton(ControllerButton b) const;
    bool hasAccelerometer() const; ///< a real sensor is open
    DisplayOrientation displayOrientation() const;
    bool GetControllerButtonDown(ControllerButton b) const;
    /// True for the frame in which the back button went down: Escape, the phone's back key, a
    /// controller's Back or Start, or a PressBack() call.
    bool backPressed() const;
    /// The back button is dealt with this frame: backPressed() reads false for the rest of it
    /// (a screen on top of another takes the press).
    void ConsumeBack();
    /// What went down this frame as a binding name (see ActionMap.h): a key (`controller` false),
    /// or a controller button, trigger or stick pushed past half way; "" when nothing did.
    std::string PressedBinding(bool controller) const;
    /// True for the first frame after the window lost focus, was minimised or sent away.
    bool focusLost() const;
    /// The device of the last key, button, touch or stick push (mouse moves do not count).
    InputDevice lastDevice() const;
    /// Touch controls are wanted: the first touch turns this on, a key or a controller turns it off
    /// (the mouse leaves it as it is). On at first, as on a phone (and in headless runs); a window
    /// on a machine without a touch screen starts with it off.
    bool touchMode() const;

    // ---- feed (input scripts, tests, the SDL glue); takes effect at the next BeginFrame
    void SetKey(Key k, bool down);
    void SetMouseButton(int button, bool down);
    void SetMousePosition(Vec2 pixels); ///< the move counts towards "Mouse X"
    void SetControllerAxis(ControllerAxis a, float value);
    void SetControllerButton(ControllerButton b, bool down);
    /// Forces an axis to a value until cleared; non-finite values are refused (logged).
    void SetAxisOverride(std::string_view name, float value);
    void ClearAxisOverride(std::string_view name);
    /// Presses or releases a named button as a script would (edges included).
    void SetButtonOverride(std::string_view name, bool down);
    void ClearButtonOverride(std::string_view name);
    /// Forces the accelerometer reading (g) until cleared; non-finite values are refused (logged).
    void SetAcceleration(Vec3 g);
    void ClearAcceleration();
    void SetDisplayOrientation(DisplayOrientation o);
    /// Straight ahead is the reading `restG` (in g, display axes): later readings are turned so that
    /// it reads as a device held upright; nothing clears the calibration. Refused (false, logged) for
    /// a reading too weak to show which way is down.
    bool SetTiltCalibration(std::optional<Vec3> restG);
    /// Scales the sideways and forward tilt after calibration (0.5 .. 2, clamped).
    void SetTiltSensitivity(float s);
    /// Releases every held key and button, giving their Up edges; overrides stay (focus lost).
    void ReleaseAll();
    void PressBack();
    /// The window lost focus (or was minimised or sent away): everything held is released.
    void LoseFocus();
    /// A touch, or another device the feed calls above do not see, was used.
    void NoteDevice(InputDevice d);

    struct Impl;
    Impl& impl() { return *impl_; } ///< for the SDL glue (InputSdl.cpp)

  private:
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
};

/// Game-code shorthands for the current engine's InputSystem.
struct Input {
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool GetKey(Key k);
    static bool GetKeyDown(Key k);
    static bool GetKeyUp(Key k);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vec3 acceleration();
    static Vec2 mousePosition();
};

} // namespace fr
