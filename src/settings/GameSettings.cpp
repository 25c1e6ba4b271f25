/*
 * Turns store keys into checked settings and back. Load starts from a default object and reads
 * each key through a Reader, which passes over a missing key in silence but logs one of the wrong
 * type or out of range, so a bad value costs only its own setting; a clash among the key bindings
 * drops the whole table. Save compares with the store, and where a setting has a fixed default
 * with that too, before it writes. Both directions read a key twice with different fallbacks to
 * learn whether it is there.
 */
#include "settings/GameSettings.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

namespace fr {

namespace {

using namespace SettingsKeys;

constexpr const char* kTag = "settings";

/// Reads keys and says once per key why a stored value was not used.
struct Reader {
    const PrefStore& store;

    // The reserve covers the 18 fixed characters around the three parts, so the line is built in
    // one allocation.
    void Refuse(std::string_view key, const std::string& what, const std::string& used) const {
        std::string line;
        line.reserve(key.size() + what.size() + used.size() + 24);
        line.append("\"").append(key).append("\" ").append(what).append("; ").append(used).append(
            " used instead");
        LogWarning(kTag, line);
    }
    bool HoldsString(std::string_view key) const {
        // Two fallbacks, because stored text could equal one of them: a stored "\x01" fails the
        // first test but passes the second. Only a key without text echoes both.
        return store.GetString(key, "\x01") != "\x01" || store.GetString(key, "\x02") != "\x02";
    }
    /// The stored int, when there is one; a string in its place is damage.
    std::optional<int> Int(std::string_view key, const std::string& def) const {
        // A missing key gives back each fallback, so a and b differ; equal answers can only be a
        // stored number, even INT_MIN itself. When they differ, HoldsString separates damage,
        // which is logged, from a key never written, which is not.
        const int a = store.GetInt(key, INT_MIN), b = store.GetInt(key, INT_MAX);
        if (a == b) return a;
        if (HoldsString(key)) Refuse(key, "holds text where a number belongs", def);
        return std::nullopt;
    }
    std::optional<std::string> String(std::string_view key, const std::string& def) const {
        const std::string a = store.GetString(key, "\x01");
        if (a != "\x01" || store.GetString(key, "\x02") != "\x02") return a;
        if (store.GetInt(key, INT_MIN) == store.GetInt(key, INT_MAX))
            Refuse(key, "holds a number where text belongs", def);
        return std::nullopt;
    }
    int Range(std::string_view key, int def, int lo, int hi) const {
        auto v = Int(key, std::to_string(def));
        if (!v) return def;
        // Out of range means the default, not the nearest bound: a stored tilt sensitivity of 250
        // against 50..200 is logged and becomes 100, not 200.
        if (*v < lo || *v > hi) {
            Refuse(key,
                   "holds " + std::to_string(*v) + ", not " + std::to_string(lo) + ".." + std::to_string(hi),
                   std::to_string(def));
            return def;
        }
        return *v;
    }
    // Goes through Range, so a stored 2 is refused rather than taken as true.
    bool Flag(std::string_view key, bool def) const { return Range(key, def ? 1 : 0, 0, 1) != 0; }
};

std::optional<Vec3> ParseVec3(const std::string& text) {
    float v[3];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    // from_chars skips no leading blanks, hence the loop before each number, and it accepts "nan"
    // and "inf", hence the isfinite test. Anything but spaces after the third number rejects the
    // whole text.
    for (int i = 0; i < 3; ++i) {
        while (p < end && *p == ' ') ++p;
        auto [next, ec] = std::from_chars(p, end, v[i]);
        if (ec != std::errc() || !std::isfinite(v[i])) return std::nullopt;
        p = next;
    }
    while (p < end && *p == ' ') ++p;
    if (p != end) return std::nullopt;
    const Vec3 g{v[0], v[1], v[2]};
    if (g.magnitude() < 0.3f || g.magnitude() > 4) return std::nullopt; // no reading of a device at rest
    return g;
}

std::string Vec3Text(Vec3 g) {
    char buf[96];
    // Four decimals, so a reading loaded again can differ from the one in memory by up to about
    // 0.00005 g.
    std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f", double(g.x), double(g.y), double(g.z));
    return buf;
}

std::string StoreKey(InputAction a) { return std::string(kKeysPrefix) + std::string(ActionKeyName(a)); }

} // namespace

GameSettings GameSettings::Load(const PrefStore& store) {
    Reader r{store};
    GameSettings s;
    if (auto v = r.String(kSteering, "Tilt")) {
        if (*v == "Buttons")
            s.steering = SteeringMode::Buttons;
        else if (*v != "Tilt")
            r.Refuse(kSteering, "holds \"" + *v + "\", not Tilt or Buttons", "Tilt");
    }
    s.tiltSensitivity = r.Range(kTiltSensitivity, 100, kMinSensitivity, kMaxSensitivity);
    if (auto v = r.String(kTiltCalibration, "none"); v && !v->empty()) {
        s.tiltCalibration = ParseVec3(*v);
        if (!s.tiltCalibration)
            r.Refuse(kTiltCalibration, "holds \"" + *v + "\", not a reading in g", "none");
    }
    s.buttonSize = r.Range(kButtonSize, 100, kMinButtonSize, kMaxButtonSize);
    s.buttonOpacity = r.Range(kButtonOpacity, 100, kMinOpacity, kMaxOpacity);
    s.pedalsLeft = r.Flag(kPedalsLeft, false);

    // Starting from the defaults leaves an action whose key is missing on its usual bindings.
    ActionMap map = ActionMap::Defaults();
    for (size_t i = 0; i < kInputActionCount; ++i) {
        const InputAction a = InputAction(i);
        const std::string key = StoreKey(a);
        if (auto v = r.String(key, "the usual bindings"); v && !map.ParseRow(a, *v))
            r.Refuse(key, "holds \"" + *v + "\", not key|key|controller names", "the usual bindings");
    }
    // Two actions on one input would both fire: a table like that is not used at all.
    bool clash = false;
    // Runs only once every row is read. Checked row by row, a stored key that another action has
    // by default would look like a clash even if that action's own row, read later, moves it
    // elsewhere.
    for (size_t i = 0; i < kInputActionCount && !clash; ++i)
        for (size_t j = 0; j < size_t(BindSlot::Count) && !clash; ++j)
            clash = map.UserOf(map.Get(InputAction(i), BindSlot(j)), InputAction(i), BindSlot(j)).has_value();
    if (clash) {
        LogWarning(kTag, "the stored key bindings use one input twice; the usual bindings used instead");
        map = ActionMap::Defaults();
    }
    // Set after the clash check, which may replace the map, so the stored dead zone outlives a
    // rejected table. The store holds whole percent, the map a fraction: 20 becomes 0.2.
    map.SetDeadZone(float(r.Range(kDeadZone, int(std::lround(ActionMap::kDefaultDeadZone * 100)),
                                  int(std::lround(ActionMap::kMinDeadZone * 100)),
                                  int(std::lround(ActionMap::kMaxDeadZone * 100)))) /
                    100.0f);
    s.actions = map;

    s.masterVolume = r.Range(kMasterVolume, 100, 0, 100);
    s.musicVolume = r.Range(kMusicVolume, 100, 0, 100);
    s.effectsVolume = r.Range(kEffectsVolume, 100, 0, 100);

    if (auto v = r.String(kQuality, "the renderer's choice")) {
        s.quality = ParseQualityPreset(*v);
        if (!s.quality)
            r.Refuse(kQuality, "holds \"" + *v + "\", not Low, Medium or High", "the renderer's choice");
    }
    // Int rather than Range, since there is no number to fall back on: the optional stays empty
    // when the key is missing or refused.
    if (auto v = r.Int(kRenderScale, "the preset's scale")) {
        if (*v >= kMinRenderScale && *v <= kMaxRenderScale)
            s.renderScale = *v;
        else
            r.Refuse(kRenderScale, "holds " + std::to_string(*v) + ", not 50..100", "the preset's scale");
    }
    if (auto v = r.Int(kFullscreen, "the window as started")) {
        if (*v == 0 || *v == 1)
            s.fullscreen = *v == 1;
        else
            r.Refuse(kFullscreen, "holds " + std::to_string(*v) + ", not 0 or 1", "the window as started");
    }
    if (auto v = r.Int(kFrameRateCap, "60")) {
        if (*v == 30 || *v == 60 || *v == 0)
            s.frameRateCap = *v;
        else
            r.Refuse(kFrameRateCap, "holds " + std::to_string(*v) + ", not 30, 60 or 0", "60");
    }
    s.showFps = r.Flag(kShowFps, false);
    return s;
}

bool GameSettings::Save(PrefStore& store) const {
    bool ok = true;
    // Both fallbacks must answer v. With one, a missing key would look already written whenever v
    // equalled that fallback. A failed write clears ok but does not stop the later ones.
    auto putInt = [&](std::string_view key, int v) {
        if (store.GetInt(key, INT_MIN) != v || store.GetInt(key, INT_MAX) != v) ok &= store.SetInt(key, v);
    };
    auto putString = [&](std::string_view key, const std::string& v) {
        if (store.GetString(key, "\x01") != v) ok &= store.SetString(key, v);
    };
    const GameSettings defaults;
    // A setting the player never touched stays out of the store, so a later default can still change.
    auto putIntIf = [&](std::string_view key, int v, int def) {
        // A default value is still written when the key already holds something. Going from 150
        // back to 100 must overwrite the 150, or the next Load would bring it back; this also
        // replaces a damaged value.
        if (v != def || store.GetInt(key, INT_MIN) == store.GetInt(key, INT_MAX) ||
            Reader{store}.HoldsString(key))
            putInt(key, v);
    };
    auto putStringIf = [&](std::string_view key, const std::string& v, const std::string& def) {
        if (v != def || store.GetString(key, "\x01") != "\x01" || store.GetString(key, "\x02") != "\x02" ||
            store.GetInt(key, INT_MIN) == store.GetInt(key, INT_MAX))
            putString(key, v);
    };
    putStringIf(kSteering, steering == SteeringMode::Buttons ? "Buttons" : "Tilt", "Tilt");
    putIntIf(kTiltSensitivity, tiltSensitivity, defaults.tiltSensitivity);
    putStringIf(kTiltCalibration, tiltCalibration ? Vec3Text(*tiltCalibration) : "", "");
    putIntIf(kButtonSize, buttonSize, defaults.buttonSize);
    putIntIf(kButtonOpacity, buttonOpacity, defaults.buttonOpacity);
    putIntIf(kPedalsLeft, pedalsLeft ? 1 : 0, 0);
    for (size_t i = 0; i < kInputActionCount; ++i) {
        const InputAction a = InputAction(i);
        putStringIf(StoreKey(a), actions.RowText(a), defaults.actions.RowText(a));
    }
    // Rounded, because a float just under a whole percent would otherwise be cut to the one below.
    putIntIf(kDeadZone, int(std::lround(actions.deadZone() * 100)),
             int(std::lround(defaults.actions.deadZone() * 100)));
    putIntIf(kMasterVolume, masterVolume, 100);
    putIntIf(kMusicVolume, musicVolume, 100);
    putIntIf(kEffectsVolume, effectsVolume, 100);
    if (quality) putString(kQuality, std::string(QualityPresetName(*quality)));
    if (renderScale) putInt(kRenderScale, *renderScale);
    if (fullscreen) putInt(kFullscreen, *fullscreen ? 1 : 0);
    putIntIf(kFrameRateCap, frameRateCap, 60);
    putIntIf(kShowFps, showFps ? 1 : 0, 0);
    return ok;
}

} // namespace fr
