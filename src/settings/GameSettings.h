#pragma once
// The player's settings: controls, keys and controller, sound volumes and display. They live in the
// saved-progress store under "Settings." keys of their own, one key a setting; a stored value that
// is damaged or unknown reads as its default, said once in the log.
//
//   GameSettings s = GameSettings::Load(Prefs());
//   s.masterVolume = 50;
//   s.Save(Prefs());             // writes the changed keys
// SettingsSystem keeps the running game's copy and puts it into effect.
#include <optional>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/input/ActionMap.h"
#include "platform/render/RenderQuality.h"

namespace fr {

class PrefStore;

enum class SteeringMode { Tilt, Buttons };

struct GameSettings {
    // ---- controls
    SteeringMode steering = SteeringMode::Tilt; ///< tilt the device, or on-screen left/right buttons
    int tiltSensitivity = 100;                  ///< percent, 50..200
    std::optional<Vec3> tiltCalibration;        ///< g, the reading taken as straight ahead; none: upright
    int buttonSize = 100;                       ///< percent of the touch controls' own size, 70..150
    int buttonOpacity = 100;                    ///< percent of their own opacity, 20..100
    bool pedalsLeft = false;                    ///< accelerator and boost on the left, brakes on the right
    // ---- keys and controller
    ActionMap actions = ActionMap::Defaults();
    // ---- sound, percent 0..100 on the mixer buses
    int masterVolume = 100;
    int musicVolume = 100;
    int effectsVolume = 100;
    // ---- display
    std::optional<QualityPreset> quality; ///< none: whatever the renderer chose
    std::optional<int> renderScale;       ///< percent, 50..100; none: the preset's
    std::optional<bool> fullscreen;       ///< none: as the game was started
    int frameRateCap = 60;                ///< frames a second: 30, 60, or 0 for no cap
    bool showFps = false;

    static constexpr int kMinSensitivity = 50, kMaxSensitivity = 200;
    static constexpr int kMinButtonSize = 70, kMaxButtonSize = 150;
    static constexpr int kMinOpacity = 20, kMaxOpacity = 100;
    static constexpr int kMinRenderScale = 50, kMaxRenderScale = 100;

    /// Reads every setting; each damaged or unknown value is logged once and read as its default.
    static GameSettings Load(const PrefStore& store);
    /// Writes the settings whose stored value differs from this one; false if a write failed.
    bool Save(PrefStore& store) const;

    bool operator==(const GameSettings&) const = default;
};

/// The store keys, all beginning with "Settings." (no other part of the game uses that prefix).
namespace SettingsKeys {
inline constexpr std::string_view kSteering = "Settings.Steering"; ///< "Tilt" or "Buttons"
inline constexpr std::string_view kTiltSensitivity = "Settings.TiltSensitivity";
inline constexpr std::string_view kTiltCalibration = "Settings.TiltCalibration"; ///< "x y z" in g, or ""
inline constexpr std::string_view kButtonSize = "Settings.ButtonSize";
inline constexpr std::string_view kButtonOpacity = "Settings.ButtonOpacity";
inline constexpr std::string_view kPedalsLeft = "Settings.PedalsLeft";
inline constexpr std::string_view kDeadZone = "Settings.DeadZone"; ///< percent
inline constexpr std::string_view kKeysPrefix = "Settings.Keys.";  ///< + action: "key|key|controller"
inline constexpr std::string_view kMasterVolume = "Settings.MasterVolume";
inline constexpr std::string_view kMusicVolume = "Settings.MusicVolume";
inline constexpr std::string_view kEffectsVolume = "Settings.EffectsVolume";
inline constexpr std::string_view kQuality = "Settings.Quality"; ///< "Low", "Medium" or "High"
inline constexpr std::string_view kRenderScale = "Settings.RenderScale";
inline constexpr std::string_view kFullscreen = "Settings.Fullscreen";
inline constexpr std::string_view kFrameRateCap = "Settings.FrameRateCap";
inline constexpr std::string_view kShowFps = "Settings.ShowFps";
} // namespace SettingsKeys

} // namespace fr
