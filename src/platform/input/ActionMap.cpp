/*
 * Turns a table of binding names, one row per action, into the axis entries that InputSystem
 * evaluates. Bind and ParseRow both check a name with ValidBinding and ReservedBinding before
 * storing it, so Apply can parse the stored text without handling errors. Apply then builds key,
 * controller button and controller axis entries, swaps them in for the old entries of the same
 * names and rebuilds the name index. Steering is the odd case: two actions feed the two directions
 * of one "Horizontal" axis. Rows hold plain text, and bindings are parsed afresh on each Apply.
 */
#include "platform/input/ActionMap.h"

#include <cctype>
#include <cmath>
#include <tuple>
#include <vector>

#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/input/InputState.h"

namespace fr {

namespace {

// Indexed by InputAction, as are the two tables below, so a new action needs its entry at the same
// position in all three.
constexpr std::array<std::string_view, kInputActionCount> kLabels = {
    "Accelerate", "Brake", "Steer left", "Steer right", "Handbrake", "Boost", "Pause", "Restart", "Camera"};
// These spellings go into stored settings, so changing one orphans what was saved under the old
// name.
constexpr std::array<std::string_view, kInputActionCount> kKeyNames = {
    "Accelerate", "Brake", "SteerLeft", "SteerRight", "Handbrake", "Boost", "Pause", "Restart", "Camera"};
/// The named axis or button each action drives.
constexpr std::array<const char*, kInputActionCount> kInputNames = {
    "Accelerate", "Brake", "Horizontal", "Horizontal", "Handbrake", "Boost", "Pause", "Restart", "Camera"};

// The trailing space is part of the prefix: what follows it is directly the button or axis name.
constexpr std::string_view kPad = "controller ";

/// A controller analog input: an axis, and which side of it (0 for a trigger).
struct PadAxisRef {
    ControllerAxis axis = ControllerAxis::LeftX;
    int side = 0;
};

// Splits off a trailing sign, then looks the rest up among the axis names. "controller leftx-"
// gives LeftX with side -1, "controller righttrigger" gives side 0, and "controller a" matches no
// axis, so the caller goes on to treat it as a button. The match is case-sensitive.
std::optional<PadAxisRef> ParsePadAxis(std::string_view b) {
    if (b.substr(0, kPad.size()) != kPad) return std::nullopt;
    std::string_view rest = b.substr(kPad.size());
    int side = 0;
    if (!rest.empty() && (rest.back() == '+' || rest.back() == '-')) {
        side = rest.back() == '+' ? 1 : -1;
        rest.remove_suffix(1);
    }
    for (size_t i = 0; i < size_t(ControllerAxis::Count); ++i)
        if (rest == ControllerAxisName(ControllerAxis(i))) {
            // Relies on the enum listing the triggers after all stick axes.
            const bool trigger = ControllerAxis(i) >= ControllerAxis::LeftTrigger;
            if (trigger != (side == 0)) return std::nullopt; // sticks need a side, triggers have none
            return PadAxisRef{ControllerAxis(i), side};
        }
    return std::nullopt;
}

// An empty name or an analog input comes back with kind None, which Apply tests to decide whether
// a button entry is needed.
Binding ButtonOf(std::string_view b) {
    Binding out;
    if (!b.empty() && !ParsePadAxis(b)) ParseBinding(b, out);
    return out;
}

// Raises the first letter of each word: "left shift" becomes "Left Shift". The cast to unsigned
// char is needed because toupper is undefined for negative char values.
std::string Capitalised(std::string s) {
    bool start = true;
    for (char& c : s) {
        if (start) c = char(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return s;
}

// One speed serves both directions of travel: sensitivity moves the value out while the key is
// held, gravity brings it back after release.
AxisDef KeyEntry(const char* name, float speed) {
    AxisDef a;
    a.name = name;
    a.type = AxisDef::Keys;
    a.gravity = a.sensitivity = speed;
    return a;
}

// `negative` says the action pulls its axis below zero, as steering left does. For "controller
// leftx-" the half stick already reads 0..-1, so steering left needs no inversion, while
// Accelerate on the same input is inverted to read 0..1. A trigger bound to steering left is
// inverted too, since it reads positive by itself.
AxisDef PadEntry(const char* name, PadAxisRef ref, float stickDead, bool negative) {
    AxisDef a;
    a.name = name;
    a.type = AxisDef::PadAxis;
    a.padAxis = ref.axis;
    a.half = int8_t(ref.side);
    // The entry reads positive for the pushed side, negated for an action on the negative side.
    a.invert = (ref.side < 0) != negative;
    a.dead = ref.side == 0 ? 0.05f : stickDead;
    return a;
}

} // namespace

std::string_view ActionLabel(InputAction a) { return size_t(a) < kLabels.size() ? kLabels[size_t(a)] : ""; }
std::string_view ActionKeyName(InputAction a) {
    return size_t(a) < kKeyNames.size() ? kKeyNames[size_t(a)] : "";
}

std::string_view ActionInputName(InputAction a) {
    return size_t(a) < kInputNames.size() ? kInputNames[size_t(a)] : "";
}

// Checks analog inputs first, then controller buttons, then keys. "controller leftx-" gives "Left
// stick left", "controller a" gives "A button", "controller dpad up" gives "D-pad up" and "[5]"
// gives "Keypad 5".
std::string BindingLabel(std::string_view b) {
    if (b.empty()) return "-";
    if (auto ref = ParsePadAxis(b)) {
        static constexpr std::array<const char*, size_t(ControllerAxis::Count)> kNames = {
            "Left stick", "Left stick", "Right stick", "Right stick", "Left trigger", "Right trigger"};
        const bool x = ref->axis == ControllerAxis::LeftX || ref->axis == ControllerAxis::RightX;
        std::string n = kNames[size_t(ref->axis)];
        // Positive is right on an x axis and down on a y axis.
        if (ref->side != 0) n += x ? (ref->side > 0 ? " right" : " left") : (ref->side > 0 ? " down" : " up");
        return n;
    }
    if (b.substr(0, kPad.size()) == kPad) {
        std::string rest(b.substr(kPad.size()));
        if (rest.size() == 1) return Capitalised(rest) + " button";
        if (rest.rfind("dpad ", 0) == 0) return "D-pad " + rest.substr(5);
        rest[0] = char(std::toupper(static_cast<unsigned char>(rest[0])));
        // The stick buttons get "click" so that they can't be confused with the stick directions
        // labelled above.
        if (rest == "Left stick" || rest == "Right stick") rest += " click";
        return rest;
    }
    if (b.size() == 1) return Capitalised(std::string(b));
    if (b == "[+]" || b == "[-]" || b == "[*]" || b == "[/]" || b == "[.]" || (b.size() == 3 && b[0] == '['))
        return "Keypad " + std::string(b.substr(1, 1));
    return Capitalised(std::string(b));
}

// An empty name is valid in all slots, which is how a slot gets cleared. Keyboard slots also turn
// down names that ParseBinding accepts but that aren't keys, such as "mouse 0".
bool ValidBinding(BindSlot slot, std::string_view b) {
    if (b.empty()) return true;
    const bool pad = b.substr(0, kPad.size()) == kPad;
    if (slot != BindSlot::Controller) {
        Binding k;
        return !pad && ParseBinding(b, k) && k.kind == Binding::Key;
    }
    if (!pad) return false;
    if (ParsePadAxis(b)) return true;
    Binding k;
    return ParseBinding(b, k) && k.kind == Binding::Pad;
}

bool ReservedBinding(std::string_view b) {
    // The back button and fullscreen keys always work, whatever the player binds.
    return b == "escape" || b == "back" || b == "f11" || b == "controller back" || b == "controller guide";
}

ActionMap ActionMap::Defaults() {
    ActionMap m;
    auto set = [&](InputAction a, const char* key, const char* alt, const char* pad) {
        m.rows_[size_t(a)] = {key, alt, pad};
    };
    set(InputAction::Accelerate, "up", "w", "controller righttrigger");
    set(InputAction::Brake, "down", "s", "controller lefttrigger");
    set(InputAction::SteerLeft, "left", "a", "controller leftx-");
    set(InputAction::SteerRight, "right", "d", "controller leftx+");
    set(InputAction::Handbrake, "space", "", "controller b");
    set(InputAction::Boost, "left shift", "right shift", "controller x");
    set(InputAction::Pause, "p", "", "controller start");
    set(InputAction::Restart, "r", "", "controller right stick");
    set(InputAction::Camera, "v", "", "controller left stick");
    return m;
}

// Compares names as exact text and skips just the slot being edited, so rebinding a slot to what
// it already holds is no clash. The result can be `a` itself when the action's other slot has the
// input.
std::optional<InputAction> ActionMap::UserOf(std::string_view b, InputAction a, BindSlot s) const {
    if (b.empty()) return std::nullopt;
    for (size_t i = 0; i < kInputActionCount; ++i)
        for (size_t j = 0; j < size_t(BindSlot::Count); ++j) {
            if (InputAction(i) == a && BindSlot(j) == s) continue;
            if (rows_[i][j] == b) return InputAction(i);
        }
    return std::nullopt;
}

std::optional<InputAction> ActionMap::Bind(InputAction a, BindSlot s, std::string_view b) {
    if (size_t(a) >= kInputActionCount || size_t(s) >= size_t(BindSlot::Count)) return a;
    // Validity is settled before the clash search, so a returned `a` can mean a refused name as
    // well as a clash within the same action.
    if (!ValidBinding(s, b) || ReservedBinding(b)) return a;
    if (auto other = UserOf(b, a, s)) return other;
    rows_[size_t(a)][size_t(s)] = std::string(b);
    return std::nullopt;
}

void ActionMap::SetDeadZone(float d) {
    if (std::isfinite(d)) deadZone_ = Clamp(d, kMinDeadZone, kMaxDeadZone);
}

// No key or controller name contains '|', so the fields can be split again without escaping. An
// empty slot leaves two bars together, as in "p||controller start".
std::string ActionMap::RowText(InputAction a) const {
    const Row& r = rows_[size_t(a)];
    return r[0] + "|" + r[1] + "|" + r[2];
}

// Fills a local row and stores it after all three fields have passed, so a bad field leaves the
// map unchanged. Clashes with other actions aren't looked for here, which lets rows that swap an
// input load in either order.
bool ActionMap::ParseRow(InputAction a, std::string_view text) {
    Row r;
    size_t at = 0;
    for (size_t j = 0; j < r.size(); ++j) {
        const size_t bar = text.find('|', at);
        const bool last = j + 1 == r.size();
        if (last != (bar == std::string_view::npos)) return false; // exactly three fields
        r[j] = std::string(text.substr(at, last ? std::string_view::npos : bar - at));
        if (!ValidBinding(BindSlot(j), r[j]) || ReservedBinding(r[j])) return false;
        at = bar + 1;
    }
    rows_[size_t(a)] = r;
    return true;
}

// Builds the new entries first, then filters the old list and appends them. Several entries may
// share a name; InputSystem combines them by taking the strongest, so the keys and the controller
// work side by side.
void ActionMap::Apply(InputSystem& input) const {
    InputSystem::Impl& m = input.impl();
    std::vector<AxisDef> made;
    auto keys = [&](const Row& r) {
        Binding k, alt;
        ParseBinding(r[0], k);
        ParseBinding(r[1], alt);
        return std::pair{k, alt};
    };
    for (size_t i = 0; i < kInputActionCount; ++i) {
        const InputAction a = InputAction(i);
        if (a == InputAction::SteerRight) continue; // made with SteerLeft: one axis
        const char* name = kInputNames[i];
        // Pedals and steering ease in and out like a stick; the rest act at once.
        const bool eased =
            a == InputAction::Accelerate || a == InputAction::Brake || a == InputAction::SteerLeft;
        // At 60 frames per second a speed of 3 moves the value 0.05 a frame, about a third of a
        // second to full. A speed of 1000 would move it by more than 16, so it reaches its end in
        // one frame.
        const float speed = eased ? 3.0f : 1000.0f;
        if (a == InputAction::SteerLeft) {
            const Row& l = row(InputAction::SteerLeft);
            const Row& r = row(InputAction::SteerRight);
            AxisDef k = KeyEntry(name, speed);
            k.snap = true;
            std::tie(k.negative, k.altNegative) = keys(l);
            std::tie(k.positive, k.altPositive) = keys(r);
            made.push_back(k);
            // Controller buttons need an entry of their own because the two keys already fill the
            // main and alternative binding of each direction.
            AxisDef pads = KeyEntry(name, speed);
            pads.snap = true;
            pads.negative = ButtonOf(l[2]);
            pads.positive = ButtonOf(r[2]);
            if (pads.negative.kind != Binding::None || pads.positive.kind != Binding::None)
                made.push_back(pads);
            auto lAxis = ParsePadAxis(l[2]), rAxis = ParsePadAxis(r[2]);
            // Opposite sides of one stick axis become a single unsplit entry. Other pairings, such
            // as two triggers or the sides swapped over, get one entry per direction with the sign
            // worked out by PadEntry.
            if (lAxis && rAxis && lAxis->axis == rAxis->axis && lAxis->side == -1 && rAxis->side == 1) {
                made.push_back(PadEntry(name, {lAxis->axis, 0}, deadZone_, false)); // the whole stick
                // PadEntry takes side 0 for a trigger and gives it the small trigger dead zone, so
                // the stick's own must be put back.
                made.back().dead = deadZone_;
            } else {
                if (lAxis) made.push_back(PadEntry(name, *lAxis, deadZone_, true));
                if (rAxis) made.push_back(PadEntry(name, *rAxis, deadZone_, false));
            }
            continue;
        }
        const Row& r = row(a);
        AxisDef k = KeyEntry(name, speed);
        std::tie(k.positive, k.altPositive) = keys(r);
        made.push_back(k);
        if (auto ref = ParsePadAxis(r[2])) {
            made.push_back(PadEntry(name, *ref, deadZone_, false));
        } else if (Binding b = ButtonOf(r[2]); b.kind != Binding::None) {
            AxisDef p = KeyEntry(name, speed);
            p.positive = b;
            made.push_back(p);
        }
    }

    // Out with every entry of the actions' names, in with the new ones; other names stay.
    std::vector<AxisDef> kept;
    for (AxisDef& e : m.axes) {
        bool ours = false;
        for (const char* n : kInputNames) ours |= e.name == n;
        if (!ours) kept.push_back(std::move(e));
    }
    // Sticks under names this map doesn't own still follow the player's dead zone; triggers keep
    // the one they were loaded with.
    for (AxisDef& e : kept)
        if (e.type == AxisDef::PadAxis && e.padAxis < ControllerAxis::LeftTrigger) e.dead = deadZone_;
    for (AxisDef& e : made) kept.push_back(std::move(e));
    m.axes = std::move(kept);
    // The index holds positions in the list just replaced, so it must be rebuilt before the next
    // lookup by name. Clearing the warnings lets a name that is still unknown be reported once
    // more.
    m.IndexNames();
    m.warned.clear();

    // The desktop's stand-in tilt follows the steering keys.
    auto [left, leftAlt] = keys(row(InputAction::SteerLeft));
    auto [right, rightAlt] = keys(row(InputAction::SteerRight));
    m.tilt.left = left;
    m.tilt.right = right;
}

} // namespace fr
