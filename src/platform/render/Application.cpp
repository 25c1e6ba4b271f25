#include "platform/render/Application.h"

#include <SDL.h>
#include <cctype>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Draw2D.h"

namespace fr {

namespace {
struct AppState {
    std::function<bool(const std::string&)> opener;
    bool quit = false;
    bool focused = true;
    bool minimized = false;
    bool background = false;
    bool wasPaused = false; ///< a pause happened since the last frame ran
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
};
AppState& State() {
    static AppState s;
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool PlainUrlChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    // RFC 3986 characters minus the ones a shell would act on ($ ; ' ( ) and the like).
    return std::string_view("-._~:/?#[]@!&=+,%*").find(c) != std::string_view::npos;
}

bool SdlOpen(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) {
        LogWarning("openURL", std::string("failed: ") + SDL_GetError());
        return false;
    }
    return true;
}
} // namespace

bool Application::IsWebLink(std::string_view url) {
    size_t rest;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (url.size() > 2048) return false;
    for (char c : url)
        if (!PlainUrlChar(c)) return false;
    // A host must follow: not empty, not starting with another slash or a port.
    std::string_view host = url.substr(rest);
    host = host.substr(0, host.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

bool Application::OpenURL(std::string_view url) {
    if (!IsWebLink(url)) {
        // Not echoed in full: the text may be anything.
        LogWarning("openURL", "refused a link that is not a plain http(s) address (" +
                                  std::to_string(url.size()) + " characters)");
        return false;
    }
    std::string u(url);
    Log("openURL", u);
    auto& opener = State().opener;
    return opener ? opener(u) : SdlOpen(u);
}

void Application::SetLinkOpener(std::function<bool(const std::string&)> opener) {
    State().opener = std::move(opener);
}

void Application::Quit() {
    if (!State().quit) Log("quit", "requested"); // a closed window sends its close and a quit
    State().quit = true;
}
bool Application::quitRequested() { return State().quit; }
void Application::ResetQuit() { State().quit = false; }

namespace {
/// The input system of the running engine, if there is one.
InputSystem* CurrentInput() {
    return Engine::HasCurrent() ? Engine::Current().FindSystem<InputSystem>() : nullptr;
}

/// After a change of focus, minimising or background: a pause to cap the first frame back after, and
/// the next frame hears that the player went away (unless already away, or coming back).
void WentAway(bool wasAway) {
    if (Application::isPaused()) State().wasPaused = true;
    if (!wasAway && Engine::HasCurrent()) Engine::Current().GetSystem<InputSystem>().LoseFocus();
}

bool Away() {
    const AppState& s = State();
    return !s.focused || s.minimized || s.background;
}
} // namespace

void Application::PressBack() {
    if (Engine::HasCurrent()) Engine::Current().GetSystem<InputSystem>().PressBack();
}
bool Application::backButtonPressed() {
    InputSystem* in = CurrentInput();
    return in && in->backPressed();
}
bool Application::focusLost() {
    InputSystem* in = CurrentInput();
    return in && in->focusLost();
}

bool Application::isPaused() {
    const AppState& s = State();
    return s.minimized || s.background;
}
bool Application::isFocused() { return State().focused; }

void Application::SetFocused(bool on) {
    if (State().focused != on) Log("focus", on ? "gained" : "lost");
    const bool away = Away();
    State().focused = on;
    WentAway(away || on);
}
void Application::SetMinimized(bool on) {
    const bool away = Away();
    State().minimized = on;
    WentAway(away || !on);
}
void Application::SetInBackground(bool on) {
    if (State().background != on) Log("background", on ? "entered" : "left");
    const bool away = Away();
    State().background = on;
    WentAway(away || !on);
}

double Application::FilterFrameTime(double realSeconds) {
    AppState& s = State();
    if (realSeconds < 0) realSeconds = 0;
    if (s.wasPaused && !isPaused()) {
        s.wasPaused = false;
        return realSeconds < kResumeFrameCap ? realSeconds : kResumeFrameCap;
    }
    return realSeconds;
}

const char* OrientationName(ScreenOrientation o) {
    switch (o) {
    case ScreenOrientation::Portrait:
        return "Portrait";
    case ScreenOrientation::PortraitUpsideDown:
        return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft:
        return "LandscapeLeft";
    case ScreenOrientation::LandscapeRight:
        return "LandscapeRight";
    case ScreenOrientation::AutoRotation:
        return "AutoRotation";
    }
    return "?";
}

ScreenOrientation Screen::orientation() { return State().orientation; }

void Screen::SetOrientation(ScreenOrientation o) {
    State().orientation = o;
    // Desktop windows do not rotate; phones would pass SDL_HINT_ORIENTATIONS here.
    Log("screenOrientation", std::string(OrientationName(o)) + " (no rotation on this platform)");
}

int Screen::width() { return int(ScreenPixelSize().x); }
int Screen::height() { return int(ScreenPixelSize().y); }

} // namespace fr
