#pragma once
// Application services: opening a link in the browser, quitting, the back button, pausing while
// the game is in the background, and the screen orientation setting.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Reflection.h"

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

    /// True for the frame in which the phone's back button (Escape on desktop) was pressed.
    static bool backButtonPressed();

    /// Frames stop while paused: minimised, focus lost or sent to the background (unless
    /// runInBackground). The game's own time scale is not touched.
    static bool isPaused();
    static bool isFocused();
    static inline bool runInBackground = false;

    /// The real frame time to run the next frame with: after a pause the first frame is capped at
    /// kResumeFrameCap so the game does not jump by the time spent away.
    static double FilterFrameTime(double realSeconds);
    static constexpr double kResumeFrameCap = 1.0 / 30.0;

    // ---- fed by the window's event pump (and tests)
    static void SetFocused(bool on);
    static void SetMinimized(bool on);
    static void SetInBackground(bool on);
    static void PressBack();
    /// Clears the per-frame back-button flag; the pump calls this before reading new events.
    static void BeginEvents();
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
