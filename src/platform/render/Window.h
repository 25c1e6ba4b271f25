#pragma once
// The SDL window and its OpenGL ES 3.0 context, and the event pump. For the main loop owner
// (the runner) and the renderer; game code never includes this header.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fr {

class Engine;

struct WindowDef {
    std::string title = "Fuel Rush";
    int width = 1280; ///< window points (or offscreen pixels)
    int height = 720;
    bool fullscreen = false; ///< desktop-fullscreen: the desktop's resolution, no mode change
    bool resizable = true;
    bool highDpi = true; ///< drawable in the screen's full pixel resolution
    bool vsync = true;
    /// No visible window: SDL's offscreen video driver with a GLES context on Mesa's software
    /// renderer, for headless runs and tests that look at pictures.
    bool offscreen = false;
};

/// What a player or the desktop does to the window, as input scripts name it.
enum class WindowAction { Close, FocusLost, FocusGained, Minimise, Restore };
/// "close", "focus lost", "focus gained", "minimise", "restore"; none for any other name.
std::optional<WindowAction> WindowActionFromName(std::string_view name);
/// Does to the application what the window's event would, for runs without a window.
void ApplyWindowAction(WindowAction a);

/// Reads "WxH" (e.g. "1280x720", each 1..16384) into width and height; false if malformed.
bool ParseWindowSize(std::string_view text, int& width, int& height);

class Window {
  public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Opens the window and its GL context; false (with one log line) when no display or no GL
    /// ES 3 context can be had.
    bool Open(const WindowDef& def);
    void Close();
    bool isOpen() const;
    bool desktopGL() const; ///< a desktop GL 3.3 core context stands in for GLES 3.0
    const WindowDef& def() const { return def_; }

    /// Handles every pending event: quit, resize, minimise, focus, background and foreground,
    /// the back button; each event also goes to the engine's input system when one is attached.
    void PumpEvents();
    /// Feeds events to this engine's InputSystem (and opens controllers and sensors for it).
    void AttachInput(Engine& engine);
    void DetachInput();
    /// Queues the event the desktop would send for this action; the next PumpEvents handles it.
    void Post(WindowAction a);

    /// Desktop fullscreen (the screen's resolution, no mode change) or back to the window it was.
    /// Also without a window manager, where nobody else would make the window fill the screen.
    void SetFullscreen(bool on);
    bool fullscreen() const;

    int drawableWidth() const; ///< pixels
    int drawableHeight() const;
    float pixelScale() const; ///< drawable pixels per window point
    bool minimized() const;

    /// Makes the context current; false when it is gone (the caller rebuilds it).
    bool MakeCurrent();
    /// Throws the GL context away and makes a new one (after a lost context); false on failure.
    bool RecreateContext();
    /// Bumped for every context made: GPU objects of an older generation are stale.
    uint32_t contextGeneration() const { return contextGen_; }
    void Swap();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    WindowDef def_;
    uint32_t contextGen_ = 0;
};

} // namespace fr
