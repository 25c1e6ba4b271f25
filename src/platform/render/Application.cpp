#include "platform/render/Application.h"

#include <SDL.h>
#include <cctype>

#include "platform/core/Log.h"
#include "platform/render/Draw2D.h"

namespace fr {

namespace {
struct AppState {
    std::function<bool(const std::string&)> opener;
    bool quit = false;
    bool back = false;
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

bool Application::backButtonPressed() { return State().back; }
void Application::PressBack() { State().back = true; }
void Application::BeginEvents() { State().back = false; }

bool Application::isPaused() {
    const AppState& s = State();
    if (s.minimized || s.background) return true;
    return !s.focused && !runInBackground;
}
bool Application::isFocused() { return State().focused; }

void Application::SetFocused(bool on) {
    if (State().focused != on) Log("focus", on ? "gained" : "lost");
    State().focused = on;
    if (isPaused()) State().wasPaused = true;
}
void Application::SetMinimized(bool on) {
    State().minimized = on;
    if (isPaused()) State().wasPaused = true;
}
void Application::SetInBackground(bool on) {
    if (State().background != on) Log("background", on ? "entered" : "left");
    State().background = on;
    if (isPaused()) State().wasPaused = true;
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
