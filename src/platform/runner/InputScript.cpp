/*
 * Turns the JSON text of an input script into events sorted by time. Load reads the script and
 * gathers the input names the settings know; Parse then checks the entries one by one and stops at
 * the first fault. Faults travel as an EntryError from the small readers up to Parse, which turns
 * them into the caller's error text. Apply later walks the sorted list from next_, so a successful
 * Parse leaves next_ at 0 and a failed one leaves no events.
 */
#include "platform/runner/InputScript.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Assets.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"
#include "platform/input/ActionMap.h"
#include "platform/input/Input.h"   // KeyFromName
#include "platform/render/Window.h" // WindowActionFromName

namespace fr {

bool InputScript::Load(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadDataFile(path, text, error)) return false;
    // The names the game's input settings give; without them any name is let through.
    const std::string settings = AssetPath("settings/input.json");
    // Trouble with the settings goes into `ignored`, so `error` speaks of the script alone.
    std::string settingsText, ignored;
    Json settingsDoc;
    if (ReadDataFile(settings, settingsText, ignored) &&
        ParseJsonText(settingsText, settings, settingsDoc, ignored)) {
        std::vector<std::string> names = InputNamesOf(settingsDoc);
        for (size_t a = 0; a < kInputActionCount; ++a) // the player's bindings add a few
            names.emplace_back(ActionInputName(InputAction(a)));
        // The list is local, so Parse may use the pointer during the call but must not keep it.
        return Parse(text, path, error, &names);
    }
    return Parse(text, path, error);
}

namespace {

// Carries a message out of the nested checks below; Parse catches it, so callers see only false
// and the text.
struct EntryError {
    std::string message;
};

// A missing field and one of the wrong type get the same message. Anything beyond 1e9 either way
// is refused with the non-finite values, which also keeps NaN out of the sort by time.
double Number(const Json& e, const char* key, const std::string& at) {
    if (!e.contains(key) || !e[key].is_number()) throw EntryError{at + ": \"" + key + "\" must be a number"};
    double d = e[key].get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e9)
        throw EntryError{at + ": \"" + key + "\" must be a finite number"};
    return d;
}

// The key must be present, because operator[] on a const Json may not be asked for a missing one;
// the callers test contains first.
std::string Text(const Json& e, const char* key, const std::string& at) {
    if (!e[key].is_string() || e[key].get<std::string>().empty())
        throw EntryError{at + ": \"" + key + "\" must be a name"};
    return e[key].get<std::string>();
}

} // namespace

bool InputScript::Parse(const std::string& text, const std::string& source, std::string& error,
                        const std::vector<std::string>* names) {
    // No list lets every name through, while an empty list would refuse them all.
    auto named = [names](const std::string& name) {
        return !names || std::find(names->begin(), names->end(), name) != names->end();
    };
    // Cleared before the text is read, so a script that fails to parse leaves nothing of an
    // earlier one to play.
    events_.clear();
    next_ = 0;
    Json doc;
    if (!ParseJsonText(text, source, doc, error)) return false;
    // An empty array passes: the script is then done from the start.
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array()) {
        error = source + ": expected {\"events\": [...]}";
        return false;
    }
    static const char* kActions[] = {"press", "release", "click", "keyDown", "keyUp",
                                     "axis",  "button",  "tilt",  "window"};
    try {
        for (size_t i = 0; i < doc["events"].size(); ++i) {
            const Json& e = doc["events"][i];
            std::string at = source + ": event " + std::to_string(i);
            if (!e.is_object()) throw EntryError{at + ": expected an object"};
            ScriptEvent ev;
            // Sorting moves the events, so the place in the file is kept for Apply's warning.
            ev.index = int(i);
            ev.time = Number(e, "time", at);
            if (ev.time < 0) throw EntryError{at + ": \"time\" must be 0 or more"};
            // An entry with both "press" and "click" counts 2 and one with only "time" counts 0;
            // both are refused.
            int actions = 0;
            for (const char* a : kActions) actions += e.contains(a) ? 1 : 0;
            if (actions != 1)
                throw EntryError{at + ": needs exactly one of press, release, click, keyDown, keyUp, axis, "
                                      "button, tilt, window"};
            for (auto it = e.begin(); it != e.end(); ++it) {
                static const char* kKnown[] = {"time",  "press",  "release", "click",  "keyDown",
                                               "keyUp", "axis",   "value",   "button", "down",
                                               "tilt",  "finger", "window"};
                // A misspelt field such as "vaule" stops the load instead of being passed over.
                bool listed = false;
                for (const char* k : kKnown) listed |= it.key() == k;
                if (!listed) throw EntryError{at + ": unknown field \"" + it.key() + "\""};
            }
            if (e.contains("finger")) {
                double f = Number(e, "finger", at);
                // 1.5 differs from its floor 1 and is refused. Without the field, finger stays -1,
                // the mouse.
                if (f < 0 || f > 9 || f != std::floor(f)) throw EntryError{at + ": \"finger\" must be 0..9"};
                ev.finger = int(f);
            }
            // Exactly one action is present by now, so the order of these tests does not matter
            // and the last else can only be tilt.
            if (e.contains("press")) {
                ev.kind = ScriptEvent::Kind::Press;
                ev.name = Text(e, "press", at);
            } else if (e.contains("release")) {
                ev.kind = ScriptEvent::Kind::Release;
                ev.name = Text(e, "release", at);
            } else if (e.contains("click")) {
                ev.kind = ScriptEvent::Kind::Click;
                ev.name = Text(e, "click", at);
            } else if (e.contains("keyDown") || e.contains("keyUp")) {
                const char* k = e.contains("keyDown") ? "keyDown" : "keyUp";
                ev.kind = e.contains("keyDown") ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
                ev.name = Text(e, k, at);
                // Checked here because Apply hands the result of KeyFromName straight to the input
                // system.
                if (KeyFromName(ev.name) == Key::None)
                    throw EntryError{at + ": \"" + k + "\": unknown key '" + ev.name + "'"};
            } else if (e.contains("axis")) {
                ev.kind = ScriptEvent::Kind::Axis;
                ev.name = Text(e, "axis", at);
                if (!named(ev.name))
                    throw EntryError{at + ": \"axis\": no axis named '" + ev.name +
                                     "' in the input settings"};
                // Leaving "value" out is an error, while null is a request to let go of the axis.
                if (!e.contains("value")) throw EntryError{at + ": \"value\" is missing"};
                if (e["value"].is_null()) {
                    ev.release = true;
                } else {
                    ev.value = float(Number(e, "value", at));
                    if (std::fabs(ev.value) > 1000) throw EntryError{at + ": \"value\" is out of range"};
                }
            } else if (e.contains("button")) {
                ev.kind = ScriptEvent::Kind::Button;
                ev.name = Text(e, "button", at);
                if (!named(ev.name))
                    throw EntryError{at + ": \"button\": no button named '" + ev.name +
                                     "' in the input settings"};
                if (!e.contains("down") || !e["down"].is_boolean())
                    throw EntryError{at + ": \"down\" must be true or false"};
                ev.down = e["down"].get<bool>();
            } else if (e.contains("window")) {
                ev.kind = ScriptEvent::Kind::Window;
                ev.name = Text(e, "window", at);
                // Apply dereferences the result of the same lookup without a test, so no unknown
                // name may get past this point.
                if (!WindowActionFromName(ev.name))
                    throw EntryError{
                        at + ": \"window\" must be close, focus lost, focus gained, minimise or restore"};
            } else {
                ev.kind = ScriptEvent::Kind::Tilt;
                const Json& t = e["tilt"];
                if (t.is_null()) {
                    ev.release = true;
                } else {
                    if (!t.is_array() || t.size() != 3)
                        throw EntryError{at + ": \"tilt\" must be [x, y, z] in g or null"};
                    // Components are in g, each from -100 to 100; a number too large for that is
                    // refused before it becomes a float.
                    for (int k = 0; k < 3; ++k) {
                        if (!t[size_t(k)].is_number() || !std::isfinite(t[size_t(k)].get<double>()) ||
                            std::fabs(t[size_t(k)].get<double>()) > 100)
                            throw EntryError{at + ": \"tilt\" must hold three finite numbers"};
                        ev.tilt[k] = t[size_t(k)].get<float>();
                    }
                }
            }
            events_.push_back(std::move(ev));
        }
    } catch (const EntryError& e) {
        error = e.message;
        // Drops the entries read before the fault, so a script is taken whole or not at all.
        events_.clear();
        return false;
    }
    // Apply stops at the first event that is not yet due, so the list must be in time order. The
    // sort is stable: a keyDown and a keyUp both at 1.0 keep their order in the file.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
    return true;
}

} // namespace fr
