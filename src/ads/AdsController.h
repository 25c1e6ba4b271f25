#pragma once
// The scene's ad dispatcher: shows or hides the banner and shows interstitials by the loaded
// scene's build index, through the persistent ad holders found by name.
//
//   0 MainMenu          banner shown
//   1 VehicleSelection  interstitial attempted, banner hidden
//   2 LevelSelection    interstitial attempted (the banner keeps its state)
//   3 Scene1            banner hidden
#include "ads/AdmobBanner.h"
#include "ads/Interstitial.h"
#include "platform/core/Component.h"

namespace fr {

class AdsController : public Component {
  public:
    // state
    Handle<Interstitial> inter; ///< the persistent holder named "Interstitial", found at start
    Handle<AdmobBanner> banner; ///< the persistent holder named "AdmobBanner", found at start

    void ShowAdmobBanner();
    void HideAdmobBanner();
    /// Shows the current interstitial if it has loaded, then requests a fresh one.
    void showAdmobInter();
    /// Shows a video ad (default placement) when one is ready; never waits.
    void ShowVideoAd();

    void Start() override;
};

} // namespace fr
