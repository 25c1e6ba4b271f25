#include "platform/render/Window.h"

#include <SDL.h>
#include <algorithm>
#include <charconv>
#include <epoxy/gl.h>
#include <filesystem>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/InputSdl.h"
#include "platform/render/Application.h"
#include "platform/render/DriverLeakGuard.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiSdl.h"

namespace fr {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    InputSystem* input = nullptr;
    UiSystem* ui = nullptr;
    bool desktopGL = false; ///< fell back to a desktop GL 3.3 core context
    SDL_Rect windowed{};    ///< where the window was before it went fullscreen
};

bool ParseWindowSize(std::string_view text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    auto num = [](std::string_view s, int& out) {
        if (s.empty()) return false;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size() && out >= 1 && out <= 16384;
    };
    int w = 0, h = 0;
    if (!num(text.substr(0, x), w) || !num(text.substr(x + 1), h)) return false;
    width = w, height = h;
    return true;
}

void ApplyWindowAction(WindowAction a) {
    switch (a) {
    case WindowAction::Close:
        Application::Quit();
        break;
    case WindowAction::FocusLost:
    case WindowAction::FocusGained:
        Application::SetFocused(a == WindowAction::FocusGained);
        break;
    case WindowAction::Minimise:
    case WindowAction::Restore:
        Application::SetMinimized(a == WindowAction::Minimise);
        break;
    }
}

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() {
    impl_->input = nullptr; // the engine (and its input) may already be gone; SDL_Quit closes devices
    impl_->ui = nullptr;
    Close();
}

namespace {
/// Context generations are unique in the process: shared meshes and textures outlive windows.
uint32_t gContextCounter = 0;

/// Without a desktop login there is no runtime folder, so no Wayland session either (its socket lives
/// there): SDL is kept from looking for one, which only has the Wayland library print an error line.
/// A driver the player chose is left alone.
void SkipWaylandWithoutASession() {
    if (SDL_getenv("SDL_VIDEODRIVER") || SDL_GetHint(SDL_HINT_VIDEODRIVER) || SDL_getenv("WAYLAND_DISPLAY"))
        return;
    if (const char* run = SDL_getenv("XDG_RUNTIME_DIR"); run && *run) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (std::string_view name = SDL_GetVideoDriver(i); name != "wayland") {
            if (!drivers.empty()) drivers += ',';
            drivers += name;
        }
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

/// The game's icon as the build draws it beside the binary, or as it is installed in the desktop's
/// icon folder under the same prefix; "" when neither is there.
std::string IconPath() {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    const std::string dir = base;
    SDL_free(base);
    for (const char* icon :
         {"icons/64x64/apps/fuelrush.png", "../share/icons/hicolor/64x64/apps/fuelrush.png"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir + icon, ec)) return dir + icon;
    }
    return {};
}

/// Gives the window the game's icon (title bar, task switcher); a missing icon is one log line.
void SetIcon(SDL_Window* w) {
    const std::string path = IconPath();
    std::string why = "not found beside the game";
    const std::shared_ptr<Texture> icon = path.empty() ? nullptr : Texture::Load(path, &why);
    SDL_Surface* surface = icon ? SDL_CreateRGBSurfaceWithFormatFrom(
                                      const_cast<uint8_t*>(icon->pixels().data()), icon->width(),
                                      icon->height(), 32, icon->width() * 4, SDL_PIXELFORMAT_RGBA32)
                                : nullptr;
    if (!surface) {
        Log("render", "no window icon: " + (icon ? std::string(SDL_GetError()) : why));
        return;
    }
    SDL_SetWindowIcon(w, surface);
    SDL_FreeSurface(surface);
    Log("render", "window icon " + path);
}

SDL_GLContext MakeContext(SDL_Window* w, bool desktop) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        desktop ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, desktop ? 3 : 0);
    return SDL_GL_CreateContext(w);
}
} // namespace

bool Window::Open(const WindowDef& def) {
    Close();
    DriverLeakGuard guard;
    def_ = def;
    if (def.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SkipWaylandWithoutASession();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            LogWarning("render", std::string("no display, drawing skipped: ") + SDL_GetError());
            return false;
        }
    }
    // Without a display SDL settles for its offscreen or dummy driver: that is no window for a player,
    // unless FUELRUSH_OFFSCREEN_WINDOW=1 asks for one (tests play the whole windowed game on it).
    if (!def.offscreen) {
        std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("FUELRUSH_OFFSCREEN_WINDOW");
        const bool offscreenWanted = asked && std::string_view(asked) == "1" && driver == "offscreen";
        if ((driver == "offscreen" || driver == "dummy") && !offscreenWanted) {
            Log("render", "no display available"); // the caller tells the player
            return false;
        }
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (def.offscreen) flags |= SDL_WINDOW_HIDDEN;
    if (def.resizable && !def.offscreen) flags |= SDL_WINDOW_RESIZABLE;
    if (def.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    impl_->window = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     def.width, def.height, flags);
    if (!impl_->window) {
        LogWarning("render", std::string("cannot open a window, drawing skipped: ") + SDL_GetError());
        Close();
        return false;
    }
    if (!def.offscreen) SetIcon(impl_->window);
    // GLES 3.0 first (phones, Mesa); desktop drivers without ES get the same shaders on GL 3.3 core.
    impl_->context = MakeContext(impl_->window, false);
    if (!impl_->context) {
        impl_->context = MakeContext(impl_->window, true);
        impl_->desktopGL = impl_->context != nullptr;
    }
    if (!impl_->context) {
        LogWarning("render", std::string("no OpenGL ES 3 context, drawing skipped: ") + SDL_GetError());
        Close();
        return false;
    }
    contextGen_ = ++gContextCounter;
    SDL_GL_SetSwapInterval(def.vsync && !def.offscreen ? 1 : 0);
    if (def.fullscreen && !def.offscreen)
        SetFullscreen(true); // opened as a window: it has a size to go back to
    Log("render", std::string("window ") + std::to_string(drawableWidth()) + "x" +
                      std::to_string(drawableHeight()) + " on " + SDL_GetCurrentVideoDriver());
    auto text = [](GLenum what) {
        const GLubyte* s = glGetString(what);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("unknown");
    };
    Log("context", text(GL_VERSION) + " (" + text(GL_RENDERER) + ")");
    return true;
}

void Window::Close() {
    DetachInput();
    DriverLeakGuard guard;
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    impl_->context = nullptr;
    impl_->window = nullptr;
    // SDL's video stays initialised for the rest of the process: quitting it unloads the GL
    // driver, and every later window would load it again (slow, and its leaks lose their names).
}

bool Window::isOpen() const { return impl_->window && impl_->context; }
bool Window::desktopGL() const { return impl_->desktopGL; }

void Window::AttachInput(Engine& engine) {
    DetachInput();
    impl_->input = &engine.GetSystem<InputSystem>();
    impl_->ui = &engine.GetSystem<UiSystem>();
    AttachSdlInput(*impl_->input);
}

void Window::DetachInput() {
    if (impl_->input) DetachSdlInput(*impl_->input);
    impl_->input = nullptr;
    impl_->ui = nullptr;
}

void Window::Post(WindowAction a) {
    if (!impl_->window) return ApplyWindowAction(a);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(impl_->window);
    switch (a) {
    case WindowAction::Close:
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case WindowAction::FocusLost:
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    case WindowAction::FocusGained:
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    case WindowAction::Minimise:
        e.window.event = SDL_WINDOWEVENT_MINIMIZED;
        break;
    case WindowAction::Restore:
        e.window.event = SDL_WINDOWEVENT_RESTORED;
        break;
    }
    SDL_PushEvent(&e);
}

namespace {
/// F11, or Enter with Alt held at the moment Enter goes down. The press's own modifiers decide:
/// by the next frame Alt may be up again (a quick chord in a slow frame), and SDL lets go of keys
/// the X server does not show held whenever the window manager gives the window focus back, as it
/// does after every fullscreen switch.
bool IsFullscreenKey(const SDL_KeyboardEvent& k) {
    const SDL_Keycode key = k.keysym.sym;
    return key == SDLK_F11 ||
           ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (k.keysym.mod & KMOD_ALT) != 0);
}
} // namespace

void Window::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The fullscreen keys belong to the window, as Alt+F4 belongs to the window manager: the
        // game never sees them, so Alt+Enter does not also press the focused button.
        if (e.type == SDL_KEYDOWN && IsFullscreenKey(e.key)) {
            if (!e.key.repeat) SetFullscreen(!fullscreen());
            continue;
        }
        switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            Application::Quit();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            Application::SetInBackground(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            Application::SetInBackground(false);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: // the window manager's close button, Alt+F4: one window, so quit
                Application::Quit();
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                if (!def_.offscreen) Application::SetMinimized(true);
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SHOWN:
                Application::SetMinimized(false);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                Application::SetFocused(true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                if (!def_.offscreen) Application::SetFocused(false);
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
        if (impl_->input) HandleInputEvent(*impl_->input, e);
        if (impl_->ui) HandleUiEvent(*impl_->ui, e, drawableWidth(), drawableHeight(), pixelScale());
    }
}

void Window::SetFullscreen(bool on) {
    SDL_Window* w = impl_->window;
    if (!w || def_.offscreen || on == fullscreen()) return;
    if (on) {
        SDL_GetWindowPosition(w, &impl_->windowed.x, &impl_->windowed.y);
        SDL_GetWindowSize(w, &impl_->windowed.w, &impl_->windowed.h);
        // A window manager makes a fullscreen window fill the screen; without one nobody does and
        // the picture, drawn at the screen's size, would show in a corner of the old window. So the
        // window is put over the whole screen first, which a window manager would do anyway.
        SDL_Rect b;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &b) == 0) {
            SDL_SetWindowPosition(w, b.x, b.y);
            SDL_SetWindowSize(w, b.w, b.h);
        }
        if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            LogWarning("render", std::string("no fullscreen: ") + SDL_GetError());
    } else {
        SDL_SetWindowFullscreen(w, 0);
        if (impl_->windowed.w > 0) {
            SDL_SetWindowSize(w, impl_->windowed.w, impl_->windowed.h);
            SDL_SetWindowPosition(w, impl_->windowed.x, impl_->windowed.y);
        }
    }
    def_.fullscreen = on;
    Log("fullscreen", std::string(on ? "on " : "off ") + std::to_string(drawableWidth()) + "x" +
                          std::to_string(drawableHeight()));
}

bool Window::fullscreen() const {
    return impl_->window && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

int Window::drawableWidth() const {
    int w = def_.width, h = def_.height;
    if (impl_->window) SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = def_.width, h = def_.height;
    if (impl_->window) SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

float Window::pixelScale() const {
    if (!impl_->window) return 1;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
    return w > 0 ? float(dw) / float(w) : 1.0f;
}

bool Window::minimized() const {
    return impl_->window && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool Window::MakeCurrent() {
    return impl_->window && impl_->context && SDL_GL_MakeCurrent(impl_->window, impl_->context) == 0;
}

bool Window::RecreateContext() {
    if (!impl_->window) return false;
    DriverLeakGuard guard;
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    impl_->context = MakeContext(impl_->window, impl_->desktopGL);
    if (!impl_->context) {
        LogWarning("render", std::string("cannot rebuild the GL context: ") + SDL_GetError());
        return false;
    }
    contextGen_ = ++gContextCounter;
    Log("render", "GL context rebuilt");
    return true;
}

void Window::Swap() {
    DriverLeakGuard guard;
    if (impl_->window) SDL_GL_SwapWindow(impl_->window);
}

} // namespace fr
