#pragma once
// The persistent banner holder (object "AdmobBanner"): the first one created in a run keeps one
// standard banner at the top of the screen for the whole run; later copies remove themselves.
#include <memory>
#include <string>

#include "platform/ads/BannerAds.h"
#include "platform/core/Component.h"

namespace fr {

class AdmobBanner : public Component {
  public:
    // settings
    std::string bannerViewID; ///< ad unit id; empty: the one in assets/settings/ads.json

    // state
    std::unique_ptr<BannerView> bannerView; ///< created once
    static inline bool created = false;     ///< a holder has been kept this run (never reset)
    bool duplicate = false;                 ///< this copy is removing itself

    /// Creates the 320 x 50 banner at the top for bannerViewID and loads it.
    void RequestBanner();
    void ShowAdmobBanner();
    void HideAdmobBanner();

    void Awake() override;
};

} // namespace fr
