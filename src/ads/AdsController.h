#pragma once
// The scene's ad dispatcher: shows or hides the banner and shows interstitials by the loaded
// scene's build index, through the persistent ad holders found by name.
#include "platform/core/Component.h"

namespace fr {

class AdsController : public Component {
  public:
    void ShowAdmobBanner();
    void HideAdmobBanner();
    /// Shows the current interstitial if it has loaded, then requests a fresh one.
    void showAdmobInter();
    /// Shows a video ad (default placement) when one is ready; never waits.
    void ShowVideoAd();
};

} // namespace fr
