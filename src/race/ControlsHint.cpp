/*
 * Builds a one-line list of controls and shows it until enough driving time has passed. Start
 * hides the object at once if the store says the hint was seen; otherwise Update counts game time,
 * works out the input way with WayNow, and rebuilds the text through Line when the way changes or
 * the settings are due for another reading. When the time is up, it marks the key and deactivates
 * the object.
 */
#include "race/ControlsHint.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/input/ActionMap.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Text.h"
#include "settings/GameSettings.h"

namespace fr {

FR_COMPONENT(ControlsHint, t) {
    t.Field("seconds", &ControlsHint::seconds);
    t.Field("seenKey", &ControlsHint::seenKey);
    t.Field("shownFor", &ControlsHint::shownFor);
}

namespace {

/// "Up/W": the action's bound keys, or "" when it has none.
std::string Keys(const ActionMap& map, InputAction a) {
    // With both slots bound the labels are joined by a slash, and an empty slot leaves no stray
    // slash.
    std::string out;
    for (BindSlot slot : {BindSlot::Key, BindSlot::AltKey})
        if (const std::string& b = map.Get(a, slot); !b.empty()) {
            if (!out.empty()) out += '/';
            out += BindingLabel(b);
        }
    return out;
}

/// Appends "Label keys" when the action is bound at all.
void Add(std::string& line, const char* label, const std::string& what) {
    // The controller branch passes labels in without testing them, so unbound actions are dropped
    // here, before the separator is added.
    if (what.empty() || what == "-") return;
    if (!line.empty()) line += "   ";
    line += label;
    line += ' ';
    line += what;
}

ControlsHint::Way WayNow(const Engine& e) {
    const InputSystem* in = e.FindSystem<InputSystem>();
    // Without an input system the touch text is used, which needs no bindings.
    if (!in || in->touchMode()) return ControlsHint::Way::Touch;
    return in->lastDevice() == InputDevice::Controller ? ControlsHint::Way::Controller
                                                       : ControlsHint::Way::Keys;
}

} // namespace

std::string ControlsHint::Line(const GameSettings& settings, Way way) {
    const ActionMap& map = settings.actions;
    std::string line;
    switch (way) {
    case Way::Touch:
        return settings.steering == SteeringMode::Tilt
                   ? "Tilt to steer   GAS to drive   BOOST for a burst"
                   : "Left and right buttons to steer   GAS to drive   BOOST for a burst";
    case Way::Keys: {
        Add(line, "Drive", Keys(map, InputAction::Accelerate));
        Add(line, "Brake", Keys(map, InputAction::Brake));
        std::string steer = Keys(map, InputAction::SteerLeft);
        const std::string right = Keys(map, InputAction::SteerRight);
        // The comma goes in only when both directions have keys, so a single bound side stands
        // alone.
        if (!right.empty() && !steer.empty()) steer += ", ";
        steer += right;
        Add(line, "Steer", steer);
        Add(line, "Handbrake", Keys(map, InputAction::Handbrake));
        Add(line, "Boost", Keys(map, InputAction::Boost));
        Add(line, "Pause", "Esc");
        return line;
    }
    case Way::Controller: {
        auto pad = [&](InputAction a) { return BindingLabel(map.Get(a, BindSlot::Controller)); };
        Add(line, "Drive", pad(InputAction::Accelerate));
        Add(line, "Brake", pad(InputAction::Brake));
        const std::string left = pad(InputAction::SteerLeft), right = pad(InputAction::SteerRight);
        // Two halves of the same stick are merged into one short name; any other pair is listed as
        // left, then right.
        Add(line, "Steer",
            left == "Left stick left" && right == "Left stick right" ? "Left stick" : left + ", " + right);
        Add(line, "Handbrake", pad(InputAction::Handbrake));
        Add(line, "Boost", pad(InputAction::Boost));
        Add(line, "Pause", "Start");
        return line;
    }
    }
    return line;
}

void ControlsHint::Start() {
    if (Prefs().GetInt(seenKey, 0) != 0) Hide(); // driven before: the player knows
}

void ControlsHint::Update() {
    if (!gameObject().activeSelf()) return;
    // Scaled time, so a frozen race does not use up the hint's seconds.
    shownFor += engine().time.deltaTime;
    if (shownFor >= seconds) {
        Prefs().SetInt(seenKey, 1);
        return Hide();
    }
    // The settings are read again now and then (they may change on the pause panel's settings).
    const Way way = WayNow(engine());
    // Unscaled time, so bindings changed while the game is paused still show up within about half
    // a second.
    sinceRead_ += engine().time.unscaledDeltaTime;
    // way_ starts as Touch and could already match, so the empty line_ is what forces the first
    // build.
    if (way == way_ && sinceRead_ < kReadEvery && !line_.empty()) return;
    way_ = way;
    sinceRead_ = 0;
    line_ = Line(GameSettings::Load(Prefs()), way);
    // The text is assigned only when it differs, and an object without a Text is tolerated.
    if (Text* t = GetComponentInChildren<Text>(); t && t->text != line_) t->text = line_;
}

void ControlsHint::Hide() { gameObject().SetActive(false); }

} // namespace fr
