#pragma once
// Ad ids from assets/settings/ads.json, and how the desktop's house ads behave:
//
//   {"bannerViewID": "...", "interstitialID": "...", "gameId": "...", "testMode": false,
//    "house": {"loadSeconds": 1.5, "failChance": 0.1}}
//
// A phone build puts its networks' ad unit ids and game id here. Every key is optional.
#include <string>

namespace fr {

struct AdSettings {
    std::string bannerViewID = "house-banner";         ///< ad unit id of the banner
    std::string interstitialID = "house-interstitial"; ///< ad unit id of the interstitial
    std::string gameId = "fuelrush";                   ///< the game's id on the video-ad service
    bool testMode = false;                             ///< ask the video service for test ads
    float houseLoadSeconds = 1.5f;                     ///< real seconds a house ad takes to load
    float houseFailChance = 0.1f;                      ///< 0..1: share of house-ad loads that fail

    /// The project's settings (read once; built-in defaults when the file is missing or bad,
    /// with the fault logged).
    static const AdSettings& Get();
    /// Reads a settings file over the defaults; false with `error` (file, key, expected) if unusable.
    static bool Load(const std::string& path, AdSettings& out, std::string* error = nullptr);
};

} // namespace fr
