#pragma once
// The persistent interstitial holder (object "Interstitial"): the first one created in a run is
// kept across scene loads and every later copy removes itself before anything else happens.
#include <memory>
#include <string>

#include "platform/ads/BannerAds.h"
#include "platform/core/Component.h"

namespace fr {

class Interstitial : public Component {
  public:
    // settings
    std::string interstitialID; ///< ad unit id; empty: the one in assets/settings/ads.json

    // state
    std::unique_ptr<InterstitialAd> interstitial; ///< the current ad; replaced by every request
    static inline bool created = false;           ///< a holder has been kept this run (never reset)
    bool duplicate = false;                       ///< this copy is removing itself

    /// A fresh interstitial for interstitialID, loaded with default options; the old one is dropped.
    void RequestInterstitial();
    /// Shows the current interstitial if it reports itself loaded.
    void ShowAdmobInter();

    void Awake() override;
    void Start() override;
};

} // namespace fr
