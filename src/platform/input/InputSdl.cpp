/*
 * Turns SDL devices and events into the state that InputSystem latches for the game.
 * AttachSdlInput opens the controllers and an accelerometer, HandleInputEvent then translates one
 * event at a time, and DetachSdlInput closes what was opened. Keys and mouse buttons go through
 * the public feed calls, while pointer movement, controller values, sensor readings and
 * orientation are written straight into the shared InputSystem::Impl. Controllers are tracked
 * there by SDL instance id in two maps, one for the SDL handles and one for the axis and button
 * state.
 */
#include "platform/input/InputSdl.h"

#include <SDL.h>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/input/InputState.h"

namespace fr {

namespace {

// The range checks rely on both SDL's codes and the Key enumerators running in the same unbroken
// order: SDLK_c is SDLK_a + 2, so it gives Key::A + 2, which is Key::C. Reordering those runs in
// Key would silently remap keys. A key without a counterpart gives Key::None.
Key KeyFromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return Key(int(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return Key(int(Key::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return Key(int(Key::F1) + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return Key(int(Key::Keypad1) + (k - SDLK_KP_1));
    switch (k) {
    // SDL places keypad 0 after keypad 9, while Key has Keypad0 before Keypad1, so it cannot join
    // the range above.
    case SDLK_KP_0:
        return Key::Keypad0;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_RETURN:
        return Key::Return;
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_BACKSPACE:
        return Key::Backspace;
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_LSHIFT:
        return Key::LeftShift;
    case SDLK_RSHIFT:
        return Key::RightShift;
    case SDLK_LCTRL:
        return Key::LeftControl;
    case SDLK_RCTRL:
        return Key::RightControl;
    case SDLK_LALT:
        return Key::LeftAlt;
    case SDLK_RALT:
        return Key::RightAlt;
    case SDLK_UP:
        return Key::UpArrow;
    case SDLK_DOWN:
        return Key::DownArrow;
    case SDLK_LEFT:
        return Key::LeftArrow;
    case SDLK_RIGHT:
        return Key::RightArrow;
    case SDLK_MINUS:
        return Key::Minus;
    case SDLK_EQUALS:
        return Key::Equals;
    case SDLK_COMMA:
        return Key::Comma;
    case SDLK_PERIOD:
        return Key::Period;
    case SDLK_SLASH:
        return Key::Slash;
    case SDLK_SEMICOLON:
        return Key::Semicolon;
    case SDLK_QUOTE:
        return Key::Quote;
    case SDLK_LEFTBRACKET:
        return Key::LeftBracket;
    case SDLK_RIGHTBRACKET:
        return Key::RightBracket;
    case SDLK_BACKSLASH:
        return Key::Backslash;
    case SDLK_BACKQUOTE:
        return Key::BackQuote;
    case SDLK_INSERT:
        return Key::Insert;
    case SDLK_DELETE:
        return Key::Delete;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_END:
        return Key::End;
    case SDLK_PAGEUP:
        return Key::PageUp;
    case SDLK_PAGEDOWN:
        return Key::PageDown;
    case SDLK_KP_PLUS:
        return Key::KeypadPlus;
    case SDLK_KP_MINUS:
        return Key::KeypadMinus;
    case SDLK_KP_MULTIPLY:
        return Key::KeypadMultiply;
    case SDLK_KP_DIVIDE:
        return Key::KeypadDivide;
    case SDLK_KP_PERIOD:
        return Key::KeypadPeriod;
    case SDLK_KP_ENTER:
        return Key::KeypadEnter;
    case SDLK_AC_BACK:
        return Key::Back;
    default:
        return Key::None;
    }
}

DisplayOrientation FromSdl(SDL_DisplayOrientation o) {
    switch (o) {
    case SDL_ORIENTATION_LANDSCAPE:
        return DisplayOrientation::Landscape;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        return DisplayOrientation::LandscapeFlipped;
    case SDL_ORIENTATION_PORTRAIT:
        return DisplayOrientation::Portrait;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        return DisplayOrientation::PortraitFlipped;
    default:
        return DisplayOrientation::Unknown;
    }
}

/// SDL's left, middle, right (1, 2, 3) to the game's 0 left, 1 right, 2 middle.
int MouseIndex(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    // The side buttons follow as 3 and 4; an unknown button gives -1, which the caller must check
    // before using the index.
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

// Takes a device index, which is only a position in SDL's current device list; everything stored
// afterwards is keyed by the instance id, which stays with the pad while it is connected.
void OpenPad(InputSystem::Impl& m, int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        LogWarning("input", std::string("controller could not be opened: ") + SDL_GetError());
        return;
    }
    int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (m.sdlPads.count(id)) { // already open (added event for a pad opened at attach)
        // SDL counts repeated opens of the same pad, so this close gives back only the extra
        // reference and the stored handle stays valid.
        SDL_GameControllerClose(pad);
        return;
    }
    m.sdlPads[id] = pad;
    // Starts the pad with fresh state. Axis and button events are accepted only for ids present in
    // this map, so it has to gain and lose entries together with sdlPads.
    m.pads[id] = PadState{};
    const char* name = SDL_GameControllerName(pad);
    Log("controller", name ? name : "unnamed");
}

// Takes an instance id, not a device index. An id that was never opened passes through without
// effect.
void ClosePad(InputSystem::Impl& m, int id) {
    if (auto it = m.sdlPads.find(id); it != m.sdlPads.end()) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
        m.sdlPads.erase(it);
    }
    m.pads.erase(id); // its held buttons read as released from the next frame
}

} // namespace

void AttachSdlInput(InputSystem& input) {
    InputSystem::Impl& m = input.impl();
    if (m.sdlAttached) return;
    m.sdlAttached = true;
    // The accelerometer is read as a sensor; as a joystick it would also show up as a controller.
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        LogWarning("input", std::string("no game controllers: ") + SDL_GetError());
    else
        for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(m, i);
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) {
        LogWarning("input", std::string("no sensors: ") + SDL_GetError());
    } else {
        // Stops at the first accelerometer that opens; one that fails to open leaves the pointer
        // null, so the search goes on.
        for (int i = 0; i < SDL_NumSensors() && !m.sdlSensor; ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) m.sdlSensor = SDL_SensorOpen(i);
        m.hasSensor = m.sdlSensor != nullptr;
        Log("accelerometer", m.hasSensor ? "sensor" : "keys and stick stand-in");
    }
    // The display can be asked only once SDL video is running; otherwise the orientation stays as
    // it was until an orientation event arrives.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumVideoDisplays() > 0)
        m.orientation = FromSdl(SDL_GetDisplayOrientation(0));
    // A desktop without a touch screen plays with keys and the mouse until a finger says otherwise.
    if (SDL_GetNumTouchDevices() == 0) m.pendingTouchMode = m.touchMode = false;
}

// Does nothing unless attached. Each ClosePad call erases its map entry, which is what ends the
// loop, and all handles are closed before their subsystems are shut down.
void DetachSdlInput(InputSystem& input) {
    InputSystem::Impl& m = input.impl();
    if (!m.sdlAttached) return;
    while (!m.sdlPads.empty()) ClosePad(m, m.sdlPads.begin()->first);
    if (m.sdlSensor) SDL_SensorClose(static_cast<SDL_Sensor*>(m.sdlSensor));
    m.sdlSensor = nullptr;
    m.hasSensor = false;
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m.sdlAttached = false;
}

// Returns true when the event type belongs to input, even if its content is ignored, such as a key
// repeat or an unmapped key. Window events and unrelated types return false.
bool HandleInputEvent(InputSystem& input, const SDL_Event& e) {
    InputSystem::Impl& m = input.impl();
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.repeat) return true;
        if (Key k = KeyFromSdl(e.key.keysym.sym); k != Key::None) input.SetKey(k, e.type == SDL_KEYDOWN);
        return true;
    case SDL_MOUSEMOTION:
        // Touches arrive here too (SDL_TOUCH_MOUSEID): a finger is the primary pointer for "Mouse X".
        m.mousePos = {float(e.motion.x), float(e.motion.y)};
        m.havePointer = true;
        // Sums the movement, since several motion events can arrive in one frame. SDL's y grows
        // downwards and the delta's grows upwards: xrel 3, yrel -5 adds (3, 5).
        m.pendingDelta += Vec2{float(e.motion.xrel), float(-e.motion.yrel)};
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (int i = MouseIndex(e.button.button); i >= 0)
            input.SetMouseButton(i, e.type == SDL_MOUSEBUTTONDOWN);
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which == SDL_TOUCH_MOUSEID)
            input.NoteDevice(InputDevice::Touch);
        // The press carries its own position, so a tap is placed correctly even without a motion
        // event before it.
        m.mousePos = {float(e.button.x), float(e.button.y)};
        m.havePointer = true;
        return true;
    case SDL_FINGERDOWN:
        input.NoteDevice(InputDevice::Touch);
        return true;
    case SDL_MOUSEWHEEL:
        m.pendingWheel += e.wheel.preciseY;
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        // For an added controller, which is a device index; for a removed one it is the instance
        // id, as OpenPad and ClosePad expect.
        OpenPad(m, e.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(m, e.cdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        // The lookup comes first because operator[] would otherwise create state for a pad that is
        // not open.
        if (e.caxis.axis < int(ControllerAxis::Count) && m.pads.count(e.caxis.which)) {
            // SDL's range is -32768 to 32767, so the lowest value divides to slightly below -1 and
            // needs the clamp.
            float v = Clamp(float(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
            m.pads[e.caxis.which].axes[e.caxis.axis] = v;
            if (std::fabs(v) > 0.5f) input.NoteDevice(InputDevice::Controller); // pushed, not drifting
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button < int(ControllerButton::Count) && m.pads.count(e.cbutton.which)) {
            m.pads[e.cbutton.which].buttons[e.cbutton.button] = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (e.type == SDL_CONTROLLERBUTTONDOWN) input.NoteDevice(InputDevice::Controller);
        }
        return true;
    case SDL_SENSORUPDATE:
        // SDL reports the reaction to gravity in m/s^2 (+z up for a phone lying face up); the game
        // reads the pull of gravity in g, so a phone lying face up reads (0, 0, -1).
        if (m.sdlSensor && e.sensor.which == SDL_SensorGetInstanceID(static_cast<SDL_Sensor*>(m.sdlSensor))) {
            // Dividing by standard gravity gives g, and the minus sign turns the reaction into the
            // pull: a z of about 9.81 becomes -1.
            Vec3 g =
                Vec3{e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]} * (-1.0f / SDL_STANDARD_GRAVITY);
            // a faulty sensor's reading never reaches the steering: the last good one stays
            if (g.isFinite() && std::fabs(g.x) < 100 && std::fabs(g.y) < 100 && std::fabs(g.z) < 100) {
                m.sensorG = g;
            } else if (!m.badSensorLogged) {
                // Sensor events come in a steady stream, so the flag keeps a faulty sensor from
                // flooding the log.
                m.badSensorLogged = true;
                LogWarning("input", "accelerometer reading refused: not a finite value");
            }
        }
        return true;
    case SDL_DISPLAYEVENT:
        if (e.display.event == SDL_DISPLAYEVENT_ORIENTATION)
            m.orientation = FromSdl(SDL_DisplayOrientation(e.display.data1));
        return true;
    case SDL_WINDOWEVENT:
        // Keys released while another window had focus never send their key-up here.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.ReleaseAll();
        return false;
    default:
        return false;
    }
}

} // namespace fr
