#pragma once
// Application services: opening a link in the browser, quitting, the back button, focus and pausing
// while the game is in the background, and the screen orientation setting.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/FieldTypes.h"

namespace fr {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

/// Names of the orientations in scene files.
template <>
struct EnumNames<ScreenOrientation> {
    static constexpr std::array<std::pair<ScreenOrientation, const char*>, 5> names{{
        {ScreenOrientation::Portrait, "Portrait"},
        {ScreenOrientation::PortraitUpsideDown, "PortraitUpsideDown"},
        {ScreenOrientation::LandscapeLeft, "LandscapeLeft"},
        {ScreenOrientation::LandscapeRight, "LandscapeRight"},
        {ScreenOrientation::AutoRotation, "AutoRotation"},
    }};
};

class Application {
  public:
    /// Opens an http or https link in the browser (through SDL, never a shell). Anything else
    /// (other schemes, spaces, quotes or shell metacharacters, non-ASCII) is refused with a log
    /// line. Returns whether the link was handed on.
    static bool OpenURL(std::string_view url);
    /// The check OpenURL applies: "http://" or "https://" (any case), a host, and only the
    /// characters of a plain URL (letters, digits and - . _ ~ : / ? # [ ] @ ! & = + , % *).
    static bool IsWebLink(std::string_view url);
    /// Replaces what receives accepted links (tests, headless runs); null restores SDL_OpenURL.
    static void SetLinkOpener(std::function<bool(const std::string&)> opener);

    /// Asks the main loop to end after the current frame.
    static void Quit();
    static bool quitRequested();
    static void ResetQuit(); ///< for tests and a restarted loop

    /// Presses the back button: backButtonPressed() is true in the next frame. Escape, the phone's
    /// back key and a controller's Back or Start press it through the input system.
    static void PressBack();
    /// True for the frame in which the back button was pressed (any of the ways above).
    static bool backButtonPressed();

    /// Frames stop while there is nothing to show: minimised or sent to the background.
    static bool isPaused();
    /// Without focus the window keeps drawing, at kIdleFrameRate unless runInBackground.
    static bool isFocused();
    /// True for the first frame after focus was lost, the window minimised or the game sent to the
    /// background: a race opens its pause panel then.
    static bool focusLost();
    static inline bool runInBackground = false; ///< full frame rate without focus
    static inline int targetFrameRate = 0;      ///< frames a second a window runs at most; 0: no cap
    static constexpr double kIdleFrameRate =
        10; ///< frames a second without focus: no ghost images, little power

    /// The real frame time to run the next frame with: after a pause the first frame is capped at
    /// kResumeFrameCap so the game does not jump by the time spent away.
    static double FilterFrameTime(double realSeconds);
    static constexpr double kResumeFrameCap = 1.0 / 30.0;

    // ---- fed by the window's event pump (and tests)
    static void SetFocused(bool on);
    static void SetMinimized(bool on);
    static void SetInBackground(bool on);
};

/// The screen orientation setting. Desktop has no rotation: setting it is logged and otherwise
/// changes nothing but the stored value.
class Screen {
  public:
    static ScreenOrientation orientation();
    static void SetOrientation(ScreenOrientation o);
    static inline bool autorotateToPortrait = true;
    static inline bool autorotateToPortraitUpsideDown = true;
    static inline bool autorotateToLandscapeLeft = true;
    static inline bool autorotateToLandscapeRight = true;
    /// Drawing surface size in pixels (see ScreenPixelSize()).
    static int width();
    static int height();
};

const char* OrientationName(ScreenOrientation o);

} // namespace fr
