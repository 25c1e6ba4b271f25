#pragma once
// The banner and interstitial ad service: a banner is created for an ad unit id, a size and a
// place on screen, loaded, shown and hidden; an interstitial is created for an ad unit id, loaded,
// asked whether it has loaded and shown. The game registers for no events: a failed load is an ad
// that never reports itself loaded. The service behind the door is swappable (house ads, a
// scripted service for tests, a phone SDK); until one is set, nothing ever loads.
#include <memory>
#include <string>

namespace fr {

/// An ad request with the service's default options (no targeting, no test devices).
struct AdRequest {};

/// Banner size in density-independent pixels; the standard banner is 320 x 50.
struct AdSize {
    int width = 320;
    int height = 50;
    static constexpr AdSize Banner() { return {320, 50}; }
};

enum class AdPosition { Top, Bottom };

class BannerView {
  public:
    virtual ~BannerView() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() = 0;
    virtual void Show() = 0;
};

/// What a banner and interstitial backend offers.
class BannerAdService {
  public:
    virtual ~BannerAdService() = default;
    virtual std::unique_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                                     AdPosition position) = 0;
    virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
};

/// The game's door to the banner and interstitial service (static, like the plug-in on a phone).
/// Ads it hands out stay usable after the service is replaced: they just never load or show.
class BannerAds {
  public:
    static std::unique_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                                    AdPosition position);
    static std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId);

    /// Replaces the service (null: no ads at all). Tests and the runner choose one.
    static void SetService(std::unique_ptr<BannerAdService> service);
    static BannerAdService* service();
};

} // namespace fr
