/*
 * Collects raw key, mouse, controller and sensor input and turns it into per-frame state that game
 * code reads by key or by axis name. The Set... feed functions mostly write pending state;
 * BeginFrame publishes it once a frame, merges the controllers, then updates axes, tilt and the
 * back flag in that order. Named axes come from JSON settings or from ActionMap, and several
 * entries may share one name, in which case the strongest value or any press counts. Overrides let
 * code drive a name or the tilt directly. The Input functions at the end forward to the current
 * engine's InputSystem and give neutral values when there is none.
 */
#include "platform/input/Input.h"

#include <array>
#include <cctype>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/input/InputState.h"

namespace fr {

namespace {

constexpr float kStickPushed = 0.5f; ///< a stick pushed this far counts as using the controller (not drift)

// clang-format off
constexpr std::array<const char*, size_t(Key::Count)> kKeyNames = {
    "none",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "space", "return", "escape", "backspace", "tab",
    "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
    "up", "down", "left", "right",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "-", "=", ",", ".", "/", ";", "'", "[", "]", "\\", "`",
    "insert", "delete", "home", "end", "page up", "page down",
    "[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]",
    "[+]", "[-]", "[*]", "[/]", "[.]", "enter",
    "back",
};
// Position is the enum value, and the spelling is also what settings and bindings use, so both
// order and text matter. The same holds for the key and button tables.
constexpr std::array<const char*, size_t(ControllerAxis::Count)> kAxisNames = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
constexpr std::array<const char*, size_t(ControllerButton::Count)> kPadButtonNames = {
    "a", "b", "x", "y", "back", "guide", "start", "left stick", "right stick", "left shoulder",
    "right shoulder", "dpad up", "dpad down", "dpad left", "dpad right"};
// clang-format on

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Finds a name without regard to case by lowering the argument alone, so the table entries must be
// in lower case themselves. Gives -1 when nothing matches.
template <size_t N>
int IndexOf(const std::array<const char*, N>& names, std::string_view name) {
    std::string l = Lower(name);
    for (size_t i = 0; i < N; ++i)
        if (l == names[i]) return int(i);
    return -1;
}

} // namespace

const char* ControllerAxisName(ControllerAxis a) {
    return size_t(a) < kAxisNames.size() ? kAxisNames[size_t(a)] : "";
}
const char* ControllerButtonName(ControllerButton b) {
    return size_t(b) < kPadButtonNames.size() ? kPadButtonNames[size_t(b)] : "";
}

const char* KeyName(Key k) {
    size_t i = size_t(k);
    return i < kKeyNames.size() ? kKeyNames[i] : "none";
}

// The aliases are tested before the table. Index 0 is "none", so both that word and an unknown
// name give Key::None.
Key KeyFromName(std::string_view name) {
    std::string l = Lower(name);
    if (l == "left control") return Key::LeftControl; // common spellings of the same keys
    if (l == "right control") return Key::RightControl;
    // "enter" is the keypad's key; the main one goes by "return".
    if (l == "enter" || l == "keypad enter") return Key::KeypadEnter;
    int i = IndexOf(kKeyNames, l);
    return i > 0 ? Key(i) : Key::None;
}

// Skips malformed entries silently and keeps duplicates, so a name with both key and controller
// entries appears once for each.
std::vector<std::string> InputNamesOf(const nlohmann::json& doc) {
    std::vector<std::string> names;
    if (!doc.is_object() || !doc.contains("axes") || !doc["axes"].is_array()) return names;
    for (const nlohmann::json& a : doc["axes"])
        if (a.is_object() && a.contains("name") && a["name"].is_string()) names.push_back(a["name"]);
    return names;
}

// Turns the reading about the screen's normal, so z stays as it is. For example (1, 0, 0) becomes
// (0, 1, 0) in Landscape and (0, -1, 0) in LandscapeFlipped; an unknown orientation is treated as
// Portrait.
Vec3 RotateToDisplay(Vec3 g, DisplayOrientation o) {
    switch (o) {
    case DisplayOrientation::Landscape:
        return {-g.y, g.x, g.z}; // device's right edge up
    case DisplayOrientation::LandscapeFlipped:
        return {g.y, -g.x, g.z};
    case DisplayOrientation::PortraitFlipped:
        return {-g.x, -g.y, g.z};
    case DisplayOrientation::Portrait:
    case DisplayOrientation::Unknown:
        break;
    }
    return g;
}

// ---- bindings and settings --------------------------------------------------------------------

bool ParseBinding(std::string_view text, Binding& out) {
    std::string l = Lower(text);
    out = Binding{};
    if (l.empty()) return true;
    if (l.rfind("mouse ", 0) == 0) {
        std::string n = l.substr(6);
        // Takes exactly one digit below kMouseButtons, so "mouse 10" and "mouse x" both fail.
        if (n.size() != 1 || n[0] < '0' || n[0] >= '0' + kMouseButtons) return false;
        out = {Binding::Mouse, uint16_t(n[0] - '0')};
        return true;
    }
    if (l.rfind("controller ", 0) == 0) {
        // Looks among buttons only. Analog names such as "controller leftx+" fail here; ActionMap
        // recognises those with its own parser.
        int b = IndexOf(kPadButtonNames, l.substr(11));
        if (b < 0) return false;
        out = {Binding::Pad, uint16_t(b)};
        return true;
    }
    Key k = KeyFromName(l);
    if (k == Key::None) return false;
    out = {Binding::Key, uint16_t(k)};
    return true;
}

namespace {

// Reads settings while logging each refusal with its path in the document. `ok` drops to false at
// the first problem and stays there, so reading can go on and report further mistakes in the same
// pass.
struct SettingsReader {
    std::string_view source;
    bool ok = true;

    void Refuse(const std::string& path, const std::string& what) {
        LogError("input", std::string(source) + ": " + path + ": " + what);
        ok = false;
    }
    // A missing key is a success that leaves `out` at its default; a value of the wrong type, not
    // finite or out of range is refused and leaves it untouched too. Flag follows the same rule.
    bool Number(const nlohmann::json& e, const char* key, const std::string& path, float& out, float lo,
                float hi) {
        auto it = e.find(key);
        if (it == e.end()) return true;
        // The range is checked on the double, before narrowing to float could round or overflow
        // the value.
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo ||
            it->get<double>() > hi) {
            Refuse(path + "/" + key, "expected a number in " + ToLogText(lo) + ".." + ToLogText(hi));
            return false;
        }
        out = it->get<float>();
        return true;
    }
    bool Flag(const nlohmann::json& e, const char* key, const std::string& path, bool& out) {
        auto it = e.find(key);
        if (it == e.end()) return true;
        if (!it->is_boolean()) {
            Refuse(path + "/" + key, "expected true or false");
            return false;
        }
        out = it->get<bool>();
        return true;
    }
    bool Button(const nlohmann::json& e, const char* key, const std::string& path, Binding& out) {
        auto it = e.find(key);
        if (it == e.end()) return true;
        if (!it->is_string() || !ParseBinding(it->get<std::string>(), out)) {
            Refuse(path + "/" + key, "expected a key name, \"mouse N\" or \"controller BUTTON\"");
            return false;
        }
        return true;
    }
    // Catches misspelt settings, which would otherwise silently keep their defaults. It stops at
    // the first unknown key. "comment" is listed by the callers so that files can carry notes.
    bool Known(const nlohmann::json& e, const std::string& path, std::initializer_list<const char*> keys) {
        for (auto& [k, v] : e.items()) {
            bool found = false;
            for (const char* n : keys) found |= k == n;
            if (!found) {
                Refuse(path + "/" + k, "unknown setting");
                return false;
            }
        }
        return true;
    }

    // Fills `a` from one list entry and returns false as soon as something is wrong, in which case
    // the caller drops the whole entry. The type is settled before the numbers because it changes
    // their defaults and limits.
    bool Axis(const nlohmann::json& e, const std::string& path, AxisDef& a) {
        if (!e.is_object()) {
            Refuse(path, "expected an object");
            return false;
        }
        if (!Known(e, path,
                   {"name", "type", "positive", "negative", "altPositive", "altNegative", "gravity",
                    "sensitivity", "dead", "snap", "invert", "axis", "comment"}))
            return false;
        auto name = e.find("name");
        if (name == e.end() || !name->is_string() || name->get<std::string>().empty()) {
            Refuse(path + "/name", "expected a non-empty name");
            return false;
        }
        a.name = name->get<std::string>();
        // An entry without a type is a key entry, so `axis` is needed only for the mouse and
        // controller types.
        std::string type = "keys";
        if (auto t = e.find("type"); t != e.end()) {
            if (!t->is_string()) {
                Refuse(path + "/type", "expected \"keys\", \"mouse\" or \"controller\"");
                return false;
            }
            type = t->get<std::string>();
        }
        std::string axis;
        if (auto ax = e.find("axis"); ax != e.end()) {
            if (!ax->is_string()) {
                Refuse(path + "/axis", "expected an axis name");
                return false;
            }
            axis = Lower(ax->get<std::string>());
        }
        if (type == "keys") {
            a.type = AxisDef::Keys;
            if (!Button(e, "positive", path, a.positive) || !Button(e, "negative", path, a.negative) ||
                !Button(e, "altPositive", path, a.altPositive) ||
                !Button(e, "altNegative", path, a.altNegative))
                return false;
        } else if (type == "mouse") {
            a.type = AxisDef::MouseMove;
            // Set before the numbers are read below, so a sensitivity in the file replaces it. The
            // controller's dead zone works the same way.
            a.sensitivity = 0.1f;
            if (axis == "x")
                a.mouseAxis = 0;
            else if (axis == "y")
                a.mouseAxis = 1;
            else if (axis == "wheel")
                a.mouseAxis = 2;
            else {
                Refuse(path + "/axis", "expected \"x\", \"y\" or \"wheel\"");
                return false;
            }
        } else if (type == "controller") {
            a.type = AxisDef::PadAxis;
            a.dead = 0.19f;
            int i = IndexOf(kAxisNames, axis);
            if (i < 0) {
                Refuse(path + "/axis", "expected one of leftx lefty rightx righty lefttrigger righttrigger");
                return false;
            }
            a.padAxis = ControllerAxis(i);
        } else {
            Refuse(path + "/type", "expected \"keys\", \"mouse\" or \"controller\"");
            return false;
        }
        // For keys, sensitivity is a speed towards the target, so it can't be negative; for mouse
        // and controller it is a factor, and a negative one reverses the axis. The dead zone stops
        // at 0.99 because PadAxisValue divides by 1 - dead.
        if (!Number(e, "gravity", path, a.gravity, 0, 1e6f) ||
            !Number(e, "sensitivity", path, a.sensitivity, a.type == AxisDef::Keys ? 0.0f : -1e6f, 1e6f) ||
            !Number(e, "dead", path, a.dead, 0, 0.99f) || !Flag(e, "snap", path, a.snap) ||
            !Flag(e, "invert", path, a.invert))
            return false;
        return true;
    }

    void Accelerometer(const nlohmann::json& e, const std::string& path, TiltStandIn& t) {
        if (!e.is_object()) return Refuse(path, "expected an object");
        if (!Known(e, path,
                   {"left", "right", "forward", "back", "stickX", "stickZ", "maxTilt", "speed", "rest",
                    "comment"}))
            return;
        Button(e, "left", path, t.left);
        Button(e, "right", path, t.right);
        Button(e, "forward", path, t.forward);
        Button(e, "back", path, t.back);
        for (auto [key, dst] : {std::pair{"stickX", &t.stickX}, std::pair{"stickZ", &t.stickZ}}) {
            auto it = e.find(key);
            if (it == e.end()) continue;
            int i = it->is_string() ? IndexOf(kAxisNames, it->get<std::string>()) : -1;
            // An empty name switches the stick off with -1, which RawTilt tests for. It has to be
            // told apart from an unknown name, since IndexOf gives -1 for both.
            if (it->is_string() && it->get<std::string>().empty())
                *dst = -1;
            else if (i < 0)
                Refuse(path + "/" + key, "expected a controller axis name or \"\"");
            else
                *dst = i;
        }
        Number(e, "maxTilt", path, t.maxTilt, 0, 4);
        Number(e, "speed", path, t.speed, 0, 1e6f);
        if (auto it = e.find("rest"); it != e.end()) {
            // `good` also guards the loop, so elements are looked at only once the value is known
            // to be a list of three.
            bool good = it->is_array() && it->size() == 3;
            for (size_t i = 0; good && i < 3; ++i)
                good = (*it)[i].is_number() && std::isfinite((*it)[i].get<double>());
            if (!good)
                Refuse(path + "/rest", "expected [x, y, z] in g");
            else
                t.rest = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
        }
    }
};

// The maps use std::less<> so that a string_view can be looked up without building a std::string.
template <typename T>
const T* Find(const std::map<std::string, T, std::less<>>& m, std::string_view key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

} // namespace

// ---- InputSystem::Impl ------------------------------------------------------------------------

bool InputSystem::Impl::Held(const Binding& b) const {
    switch (b.kind) {
    case Binding::Key:
        return keys.held[b.code];
    case Binding::Mouse:
        return mouse.held[b.code];
    case Binding::Pad:
        return padButtons.held[b.code];
    case Binding::None:
        break;
    }
    return false;
}
bool InputSystem::Impl::Down(const Binding& b) const {
    switch (b.kind) {
    case Binding::Key:
        return keys.down[b.code];
    case Binding::Mouse:
        return mouse.down[b.code];
    case Binding::Pad:
        return padButtons.down[b.code];
    case Binding::None:
        break;
    }
    return false;
}
bool InputSystem::Impl::Up(const Binding& b) const {
    switch (b.kind) {
    case Binding::Key:
        return keys.up[b.code];
    case Binding::Mouse:
        return mouse.up[b.code];
    case Binding::Pad:
        return padButtons.up[b.code];
    case Binding::None:
        break;
    }
    return false;
}

// Gives the positions in `axes` of the entries with this name, or null. The pointer holds until
// IndexNames next runs.
const std::vector<int>* InputSystem::Impl::Entries(std::string_view name) const {
    auto it = byName.find(name);
    if (it != byName.end()) return &it->second;
    // Names driven by an override are expected to have no entry and aren't reported. The insert
    // comes last so that a name is marked as warned only when the warning is really logged, once
    // rather than on every frame's query.
    if (!Find(axisOverrides, name) && !Find(buttonOverrides, name) && warned.insert(std::string(name)).second)
        LogWarning("input", "no axis or button named \"" + std::string(name) + "\"");
    return nullptr;
}

// Keeps one half of the axis if the entry asks for it, then applies the dead zone. With dead =
// 0.19, a stick at 0.19 gives 0, at 0.595 gives (0.595 - 0.19) / 0.81 = 0.5, and at 1 gives 1.
float InputSystem::Impl::PadAxisValue(const AxisDef& a) const {
    float v = padAxes[size_t(a.padAxis)];
    if (a.half > 0) v = std::max(v, 0.0f);
    if (a.half < 0) v = std::min(v, 0.0f);
    float mag = std::fabs(v);
    if (mag <= a.dead) return 0.0f;
    // Rescaled past the dead zone so the output still starts at 0 and reaches 1.
    return Sign(v) * std::min(1.0f, (mag - a.dead) / (1.0f - a.dead));
}

// Must run after every change to `axes`, because lookups by name go through these positions.
void InputSystem::Impl::IndexNames() {
    byName.clear();
    for (size_t i = 0; i < axes.size(); ++i) byName[axes[i].name].push_back(int(i));
}

// Advances each entry by one frame. Key entries ease towards their target, while mouse and
// controller entries take their value directly from this frame's input, so BeginFrame must have
// published that input first.
void InputSystem::Impl::UpdateAxes(float dt) {
    for (AxisDef& a : axes) {
        float inv = a.invert ? -1.0f : 1.0f;
        switch (a.type) {
        case AxisDef::Keys: {
            float target = 0;
            // The alternative key doesn't add to the main one, and opposite directions held
            // together cancel to 0, which lets the value fall back at the gravity speed.
            if (Held(a.positive) || Held(a.altPositive)) target += 1;
            if (Held(a.negative) || Held(a.altNegative)) target -= 1;
            target *= inv;
            // `raw` skips the easing: it jumps straight to -1, 0 or 1.
            a.raw = target;
            if (target != 0) {
                // Pressing the other way while the axis is still out starts from the centre.
                if (a.snap && a.value != 0 && Sign(a.value) != Sign(target)) a.value = 0;
                a.value = MoveTowards(a.value, target, a.sensitivity * dt);
            } else {
                a.value = MoveTowards(a.value, 0.0f, a.gravity * dt);
            }
            break;
        }
        case AxisDef::MouseMove: {
            float d = a.mouseAxis == 0 ? frameDelta.x : (a.mouseAxis == 1 ? frameDelta.y : frameWheel);
            // Mouse movement is already an amount per frame, so it isn't multiplied by dt.
            a.raw = a.value = d * a.sensitivity * inv;
            break;
        }
        case AxisDef::PadAxis: {
            a.raw = a.value = PadAxisValue(a) * a.sensitivity * inv;
            // A trigger or stick bound as a button is held past half way.
            const bool held = std::fabs(a.value) >= 0.5f;
            // The edges compare with last frame's axisHeld, so that is overwritten after both are
            // worked out.
            a.axisDown = held && !a.axisHeld;
            a.axisUp = !held && a.axisHeld;
            a.axisHeld = held;
            break;
        }
        }
    }
}

// rawAcceleration keeps the reading before the calibration turn and sensitivity. Sensitivity
// scales the sideways parts x and z and leaves y alone.
void InputSystem::Impl::UpdateTilt(float dt) {
    acceleration = rawAcceleration = RawTilt(dt);
    if (tiltTurn) acceleration = *tiltTurn * acceleration;
    acceleration.x *= tiltSensitivity;
    acceleration.z *= tiltSensitivity;
}

Vec3 InputSystem::Impl::RawTilt(float dt) {
    if (tiltOverride) return *tiltOverride;
    if (hasSensor) return RotateToDisplay(sensorG, orientation);
    // Desktop stand-in: keys or a stick tilt the "device" towards maxTilt at `speed` g per second.
    auto side = [&](const Binding& neg, const Binding& pos, int stick) {
        float t = (Held(pos) ? 1.0f : 0.0f) - (Held(neg) ? 1.0f : 0.0f);
        // The stronger of keys and stick counts, so the two don't add up beyond maxTilt.
        if (stick >= 0) t = MaxAbs(t, padAxes[size_t(stick)]);
        return Clamp(t, -1.0f, 1.0f) * tilt.maxTilt;
    };
    Vec3 target = tilt.rest;
    target.x += side(tilt.left, tilt.right, tilt.stickX);
    target.z += side(tilt.back, tilt.forward, tilt.stickZ);
    // Moves at a limited rate: with speed 2 and dt 0.05 the reading shifts at most 0.1 g this
    // frame. With nothing pressed the target is `rest`, so it drifts back there.
    standIn = MoveTowards(standIn, target, tilt.speed * dt);
    return standIn;
}

// ---- InputSystem ------------------------------------------------------------------------------

InputSystem::InputSystem(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    // Start at rest so the first frames don't show the device swinging into place. LoadSettings
    // does the same with the file's own rest value.
    impl_->standIn = impl_->tilt.rest;
    std::string path = AssetPath("settings/input.json");
    if (DataFileExists(path))
        LoadSettingsFile(path);
    else
        LogWarning("input", path + ": not found; no named axes or buttons");
}

InputSystem::~InputSystem() = default;

int InputSystem::order() const { return -50; }

bool InputSystem::LoadSettingsFile(const std::string& path) {
    std::string text, why;
    if (!ReadDataFile(path, text, why)) {
        LogError("input", why);
        return false;
    }
    // The last argument turns exceptions off, so bad text comes back as a discarded value and is
    // checked below.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        LogError("input", path + ": not valid JSON");
        return false;
    }
    return LoadSettings(doc, path);
}

bool InputSystem::LoadSettings(const nlohmann::json& doc, std::string_view source) {
    SettingsReader r{source};
    if (!doc.is_object()) {
        r.Refuse("", "expected an object with \"axes\"");
        return false;
    }
    r.Known(doc, "", {"version", "axes", "accelerometer", "comment"});
    std::vector<AxisDef> axes;
    if (auto it = doc.find("axes"); it != doc.end()) {
        if (!it->is_array())
            r.Refuse("/axes", "expected a list");
        else
            for (size_t i = 0; i < it->size(); ++i) {
                AxisDef a;
                // The index in the path lets a log message point at the entry, as in
                // "/axes/3/type".
                if (r.Axis((*it)[i], "/axes/" + std::to_string(i), a)) axes.push_back(std::move(a));
            }
    }
    TiltStandIn tilt;
    if (auto it = doc.find("accelerometer"); it != doc.end()) r.Accelerometer(*it, "/accelerometer", tilt);

    Impl& m = *impl_;
    m.axes = std::move(axes);
    // Index after the move, since the old positions refer to the previous list.
    m.IndexNames();
    m.tilt = tilt;
    m.standIn = tilt.rest;
    m.warned.clear();
    return r.ok;
}

bool InputSystem::HasAxis(std::string_view name) const { return impl_->byName.count(name) > 0; }

// Call once per frame before the game reads input. Pressed and released edges hold for one frame,
// so a second call would clear them before they were seen.
void InputSystem::BeginFrame() {
    Impl& m = *impl_;
    // Unscaled time keeps axes easing at their normal speed whatever the game's time scale is. A
    // bad step counts as 0, which leaves eased values where they are.
    float dt = engine_.time.unscaledDeltaTime;
    if (!std::isfinite(dt) || dt < 0) dt = 0;

    m.keys.Latch();
    m.mouse.Latch();
    m.frameDelta = m.pendingDelta;
    m.frameWheel = m.pendingWheel;
    // Cleared so that movement counts in one frame only; further moves gather for the next.
    m.pendingDelta = {};
    m.pendingWheel = 0;

    // Several controllers act as one: the largest deflection and any press win.
    m.prevPadAxes = m.padAxes;
    m.padAxes.fill(0);
    std::array<bool, size_t(ControllerButton::Count)> pressed{};
    for (auto& [id, pad] : m.pads) {
        for (size_t i = 0; i < m.padAxes.size(); ++i) m.padAxes[i] = MaxAbs(m.padAxes[i], pad.axes[i]);
        for (size_t i = 0; i < pressed.size(); ++i) pressed[i] = pressed[i] || pad.buttons[i];
    }
    // The merged state is what gets latched, so letting go of a button on one controller while
    // another still holds it is no release.
    for (size_t i = 0; i < pressed.size(); ++i) m.padButtons.Set(int(i), pressed[i]);
    m.padButtons.Latch();

    for (auto& [name, b] : m.buttonOverrides) {
        // Press and release are remembered separately, so an override set and cleared between two
        // frames still shows both edges in the next one, with held staying false.
        b.down = b.pendingDown || (b.pending && !b.held);
        b.up = b.pendingUp || (!b.pending && b.held);
        b.held = b.pending;
        b.pendingDown = b.pendingUp = false;
    }

    using B = ControllerButton;
    // A back press is gathered from PressBack, two keys and two controller buttons into one flag,
    // which lasts this frame unless ConsumeBack clears it.
    m.back = m.backPending || m.keys.down[size_t(Key::Escape)] || m.keys.down[size_t(Key::Back)] ||
             m.padButtons.down[size_t(B::Back)] || m.padButtons.down[size_t(B::Start)];
    m.focusLost = m.focusLostPending;
    m.backPending = m.focusLostPending = false;
    m.device = m.pendingDevice;
    m.touchMode = m.pendingTouchMode;

    m.UpdateAxes(dt);
    m.UpdateTilt(dt);
    // The player's pause binding is a back button too.
    if (!m.back && m.byName.count("Pause") && GetButtonDown("Pause")) m.back = true;
    if (m.back) Log("back", "pressed");
}

// An override replaces the result outright, dead zone included. Otherwise the entry furthest from
// zero wins: keys at 0.4 and a stick at -0.7 give -0.7.
float InputSystem::GetAxis(std::string_view name) const {
    if (const float* o = Find(impl_->axisOverrides, name)) return *o;
    float v = 0;
    if (const auto* list = impl_->Entries(name))
        for (int i : *list) {
            const AxisDef& a = impl_->axes[size_t(i)];
            // Applied here to key entries only; controller entries had their dead zone taken out
            // in PadAxisValue.
            float x = (a.type == AxisDef::Keys && std::fabs(a.value) < a.dead) ? 0.0f : a.value;
            v = MaxAbs(v, x);
        }
    return v;
}

// Differs from GetAxis for key entries, where easing and dead zone are skipped. For the mouse and
// controller the two give the same value.
float InputSystem::GetAxisRaw(std::string_view name) const {
    if (const float* o = Find(impl_->axisOverrides, name)) return *o;
    float v = 0;
    if (const auto* list = impl_->Entries(name))
        for (int i : *list) v = MaxAbs(v, impl_->axes[size_t(i)].raw);
    return v;
}

// A released override doesn't mask real input: the entries are still asked. Only positive bindings
// count as the button, while an analog entry counts when deflected at least half way in either
// direction.
bool InputSystem::GetButton(std::string_view name) const {
    if (const auto* o = Find(impl_->buttonOverrides, name); o && o->held) return true;
    if (const auto* list = impl_->Entries(name))
        for (int i : *list) {
            const AxisDef& a = impl_->axes[size_t(i)];
            if (impl_->Held(a.positive) || impl_->Held(a.altPositive) || a.axisHeld) return true;
        }
    return false;
}

// With several bindings the edges are independent, so pressing a second key while the first is
// held reports another press. GetButtonUp works alike for releases.
bool InputSystem::GetButtonDown(std::string_view name) const {
    if (const auto* o = Find(impl_->buttonOverrides, name); o && o->down) return true;
    if (const auto* list = impl_->Entries(name))
        for (int i : *list) {
            const AxisDef& a = impl_->axes[size_t(i)];
            if (impl_->Down(a.positive) || impl_->Down(a.altPositive) || a.axisDown) return true;
        }
    return false;
}

bool InputSystem::GetButtonUp(std::string_view name) const {
    if (const auto* o = Find(impl_->buttonOverrides, name); o && o->up) return true;
    if (const auto* list = impl_->Entries(name))
        for (int i : *list) {
            const AxisDef& a = impl_->axes[size_t(i)];
            if (impl_->Up(a.positive) || impl_->Up(a.altPositive) || a.axisUp) return true;
        }
    return false;
}

// The remainder keeps an out-of-range value inside the table.
bool InputSystem::GetKey(Key k) const { return impl_->keys.held[size_t(k) % kKeyCount]; }
bool InputSystem::GetKeyDown(Key k) const { return impl_->keys.down[size_t(k) % kKeyCount]; }
bool InputSystem::GetKeyUp(Key k) const { return impl_->keys.up[size_t(k) % kKeyCount]; }

bool InputSystem::GetMouseButton(int b) const {
    return b >= 0 && b < kMouseButtons && impl_->mouse.held[size_t(b)];
}
bool InputSystem::GetMouseButtonDown(int b) const {
    return b >= 0 && b < kMouseButtons && impl_->mouse.down[size_t(b)];
}
bool InputSystem::GetMouseButtonUp(int b) const {
    return b >= 0 && b < kMouseButtons && impl_->mouse.up[size_t(b)];
}
Vec2 InputSystem::mousePosition() const { return impl_->mousePos; }
Vec2 InputSystem::mouseDelta() const { return impl_->frameDelta; }
Vec3 InputSystem::acceleration() const { return impl_->acceleration; }
Vec3 InputSystem::rawAcceleration() const { return impl_->rawAcceleration; }

// Lets the first handler of a back press hide it from those that ask later in the frame.
void InputSystem::ConsumeBack() { impl_->back = false; }

// Names an input pressed this frame in the form ActionMap::Bind accepts, or gives "" when there is
// none. Reserved inputs such as "escape" are returned as well; Bind is what refuses them.
std::string InputSystem::PressedBinding(bool controller) const {
    const Impl& m = *impl_;
    if (!controller) {
        // Starts at 1 to pass over Key::None.
        for (size_t i = 1; i < kKeyCount; ++i)
            if (m.keys.down[i]) return KeyName(Key(i));
        return "";
    }
    for (size_t i = 0; i < size_t(ControllerButton::Count); ++i)
        if (m.padButtons.down[i]) return std::string("controller ") + kPadButtonNames[i];
    for (size_t i = 0; i < m.padAxes.size(); ++i) {
        const float now = m.padAxes[i], was = m.prevPadAxes[i];
        const bool trigger = ControllerAxis(i) >= ControllerAxis::LeftTrigger;
        // Reports the crossing, not the position, so a stick already held over when the prompt
        // opens isn't taken as the answer. A move from 0.3 to 0.6 counts; staying at 0.6 doesn't.
        // Sticks get a side sign and triggers none, as ActionMap's parser requires.
        if (now >= 0.5f && was < 0.5f)
            return std::string("controller ") + kAxisNames[i] + (trigger ? "" : "+");
        if (!trigger && now <= -0.5f && was > -0.5f) return std::string("controller ") + kAxisNames[i] + "-";
    }
    return "";
}

// Takes a reading in the form rawAcceleration gives, since the turn is applied to that same value.
// An empty argument removes the calibration, and a refused reading keeps the previous one.
bool InputSystem::SetTiltCalibration(std::optional<Vec3> restG) {
    Impl& m = *impl_;
    if (!restG) {
        m.tiltTurn.reset();
        return true;
    }
    // Below about a third of g the reading says more about the hand's motion than about down.
    if (!restG->isFinite() || restG->magnitude() < 0.3f) {
        LogWarning("input", "tilt calibration refused: the reading " + ToLogText(*restG) +
                                " g is too weak to show which way is down");
        return false;
    }
    // Picks whichever vertical direction the reading is nearer to, so the turn is at most 90
    // degrees. A reading of (0, -0.8, -0.6) is turned onto (0, -1, 0).
    const Vec3 upright{0, restG->y < 0 ? -1.0f : 1.0f, 0};
    m.tiltTurn = FromToRotation(restG->normalized(), upright);
    return true;
}

void InputSystem::SetTiltSensitivity(float s) {
    // A value that isn't finite is dropped, because clamping wouldn't remove a NaN.
    if (!std::isfinite(s)) return;
    impl_->tiltSensitivity = Clamp(s, 0.5f, 2.0f);
}
float InputSystem::GetControllerAxis(ControllerAxis a) const {
    return size_t(a) < impl_->padAxes.size() ? impl_->padAxes[size_t(a)] : 0.0f;
}
bool InputSystem::GetControllerButton(ControllerButton b) const {
    return size_t(b) < size_t(ControllerButton::Count) && impl_->padButtons.held[size_t(b)];
}
bool InputSystem::GetControllerButtonDown(ControllerButton b) const {
    return size_t(b) < size_t(ControllerButton::Count) && impl_->padButtons.down[size_t(b)];
}
bool InputSystem::backPressed() const { return impl_->back; }
bool InputSystem::focusLost() const { return impl_->focusLost; }
InputDevice InputSystem::lastDevice() const { return impl_->device; }
bool InputSystem::touchMode() const { return impl_->touchMode; }
bool InputSystem::hasAccelerometer() const { return impl_->hasSensor; }
DisplayOrientation InputSystem::displayOrientation() const { return impl_->orientation; }

// ---- feed -------------------------------------------------------------------------------------

void InputSystem::SetKey(Key k, bool down) {
    if (k == Key::None || size_t(k) >= kKeyCount) return;
    impl_->keys.Set(int(k), down);
    if (down) NoteDevice(InputDevice::Keyboard);
}

void InputSystem::SetMouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtons) {
        LogWarning("input", "mouse button " + std::to_string(button) + " refused (0.." +
                                std::to_string(kMouseButtons - 1) + ")");
        return;
    }
    impl_->mouse.Set(button, down);
    if (down) NoteDevice(InputDevice::Mouse);
}

// Movement is summed until the next BeginFrame, while the position itself is visible at once.
// Going from (100, 200) to (110, 190) adds (10, 10): right and up.
void InputSystem::SetMousePosition(Vec2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        LogWarning("input", "pointer position refused: not finite");
        return;
    }
    Impl& m = *impl_;
    // Screen y grows downwards; the pointer axes count up as positive. The first position seen
    // is not a move (the pointer did not come from the corner).
    if (m.havePointer) m.pendingDelta += Vec2{p.x - m.mousePos.x, m.mousePos.y - p.y};
    m.mousePos = p;
    m.havePointer = true;
}

void InputSystem::SetControllerAxis(ControllerAxis a, float value) {
    if (size_t(a) >= size_t(ControllerAxis::Count)) return;
    if (!std::isfinite(value)) {
        LogWarning("input", std::string("controller axis ") + kAxisNames[size_t(a)] + " refused: not finite");
        return;
    }
    // Fed values share one controller slot, kFeedPad, which BeginFrame merges with the others in
    // `pads`.
    impl_->pads[kFeedPad].axes[size_t(a)] = Clamp(value, -1.0f, 1.0f);
    if (std::fabs(value) > kStickPushed) NoteDevice(InputDevice::Controller);
}

void InputSystem::SetControllerButton(ControllerButton b, bool down) {
    if (size_t(b) >= size_t(ControllerButton::Count)) return;
    impl_->pads[kFeedPad].buttons[size_t(b)] = down;
    if (down) NoteDevice(InputDevice::Controller);
}

void InputSystem::SetAxisOverride(std::string_view name, float value) {
    if (!std::isfinite(value)) {
        LogWarning("input", "axis \"" + std::string(name) + "\" override refused: not finite");
        return;
    }
    impl_->axisOverrides.insert_or_assign(std::string(name), value);
}

void InputSystem::ClearAxisOverride(std::string_view name) {
    if (auto it = impl_->axisOverrides.find(name); it != impl_->axisOverrides.end())
        impl_->axisOverrides.erase(it);
}

// Records an edge only when the state really changes, so repeating the same call each frame
// doesn't give repeated presses. The change shows after the next BeginFrame.
void InputSystem::SetButtonOverride(std::string_view name, bool down) {
    auto& b = impl_->buttonOverrides[std::string(name)];
    if (down && !b.pending) b.pendingDown = true;
    if (!down && b.pending) b.pendingUp = true;
    b.pending = down;
}

// Releases the override instead of erasing it, because the entry is needed to deliver the release
// edge. The name also stays known, so asking for it logs no warning.
void InputSystem::ClearButtonOverride(std::string_view name) { SetButtonOverride(name, false); }

void InputSystem::SetAcceleration(Vec3 g) {
    if (!g.isFinite()) {
        LogWarning("input", "acceleration override refused: not finite");
        return;
    }
    // Takes effect at the next tilt update and then holds until ClearAcceleration. Calibration and
    // sensitivity still apply on top of it.
    impl_->tiltOverride = g;
}

void InputSystem::ClearAcceleration() { impl_->tiltOverride.reset(); }

void InputSystem::SetDisplayOrientation(DisplayOrientation o) { impl_->orientation = o; }

// Lets go of keys, mouse buttons and controller buttons. Controller buttons are cleared per pad
// because BeginFrame rebuilds the merged state from those.
void InputSystem::ReleaseAll() {
    Impl& m = *impl_;
    for (int i = 0; i < int(kKeyCount); ++i) m.keys.Set(i, false);
    for (int i = 0; i < kMouseButtons; ++i) m.mouse.Set(i, false);
    for (auto& [id, pad] : m.pads) pad.buttons.fill(false);
}

void InputSystem::PressBack() { impl_->backPending = true; }

void InputSystem::LoseFocus() {
    impl_->focusLostPending = true;
    // Key releases that happen while another window has the focus may not arrive, so without this
    // a key could stay held after the player returns.
    ReleaseAll();
}

// Published by the next BeginFrame, so the device doesn't change in the middle of a frame. Touch
// turns touch mode on and keyboard or controller turns it off; the mouse leaves it as it is.
void InputSystem::NoteDevice(InputDevice d) {
    Impl& m = *impl_;
    m.pendingDevice = d;
    if (d == InputDevice::Touch) m.pendingTouchMode = true;
    if (d == InputDevice::Keyboard || d == InputDevice::Controller) m.pendingTouchMode = false;
}

// ---- game-code shorthands ---------------------------------------------------------------------

namespace {
// Asked again on each call, so no pointer outlives the engine it came from.
InputSystem* Current() {
    return Engine::HasCurrent() ? &Engine::Current().GetSystem<InputSystem>() : nullptr;
}
} // namespace

float Input::GetAxis(std::string_view n) { return Current() ? Current()->GetAxis(n) : 0.0f; }
float Input::GetAxisRaw(std::string_view n) { return Current() ? Current()->GetAxisRaw(n) : 0.0f; }
bool Input::GetButton(std::string_view n) { return Current() && Current()->GetButton(n); }
bool Input::GetButtonDown(std::string_view n) { return Current() && Current()->GetButtonDown(n); }
bool Input::GetButtonUp(std::string_view n) { return Current() && Current()->GetButtonUp(n); }
bool Input::GetKey(Key k) { return Current() && Current()->GetKey(k); }
bool Input::GetKeyDown(Key k) { return Current() && Current()->GetKeyDown(k); }
bool Input::GetKeyUp(Key k) { return Current() && Current()->GetKeyUp(k); }
bool Input::GetMouseButton(int b) { return Current() && Current()->GetMouseButton(b); }
bool Input::GetMouseButtonDown(int b) { return Current() && Current()->GetMouseButtonDown(b); }
bool Input::GetMouseButtonUp(int b) { return Current() && Current()->GetMouseButtonUp(b); }
Vec3 Input::acceleration() { return Current() ? Current()->acceleration() : Vec3{}; }
Vec2 Input::mousePosition() { return Current() ? Current()->mousePosition() : Vec2{}; }

} // namespace fr
