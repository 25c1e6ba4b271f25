#pragma once
// Chooses the ad services of a run: "house" (the desktop's own ads drawn in the game window),
// or a scripted mode for tests and headless runs ("ready", "never", "skip", "fail"; see
// ScriptedAds.h). With no choice a windowed run gets house ads and a headless run "never", so
// nothing covers the screen of a run that no one watches.
#include <string>
#include <string_view>

namespace fr {

/// True for "house", "ready", "never", "skip", "fail".
bool IsAdMode(std::string_view mode);
/// Installs the services for `mode` ("" picks by `headless`); false for an unknown mode.
bool InstallAdServices(std::string_view mode, bool headless);

} // namespace fr
