/*
 * Forwards ad creation to the installed service and falls back to inert ads when there is none or
 * it returns null, so callers get an object either way and need no null check.
 */
#include "platform/ads/BannerAds.h"

#include <utility>

namespace fr {

namespace {

// A function-local static is built on first use, whatever order other files' globals are built in.
std::unique_ptr<BannerAdService>& Service() {
    static std::unique_ptr<BannerAdService> s;
    return s;
}

// Handed out while no service is set: loads nothing, shows nothing.
class NoBanner : public BannerView {
  public:
    void LoadAd(const AdRequest&) override {}
    void Show() override {}
    void Hide() override {}
};

class NoInterstitial : public InterstitialAd {
  public:
    void LoadAd(const AdRequest&) override {}
    bool IsLoaded() override { return false; }
    void Show() override {}
};

} // namespace

std::unique_ptr<BannerView> BannerAds::CreateBanner(const std::string& adUnitId, AdSize size,
                                                    AdPosition position) {
    if (BannerAdService* s = Service().get())
        if (auto b = s->CreateBanner(adUnitId, size, position)) return b;
    return std::make_unique<NoBanner>();
}

std::unique_ptr<InterstitialAd> BannerAds::CreateInterstitial(const std::string& adUnitId) {
    if (BannerAdService* s = Service().get())
        if (auto i = s->CreateInterstitial(adUnitId)) return i;
    return std::make_unique<NoInterstitial>();
}

void BannerAds::SetService(std::unique_ptr<BannerAdService> service) { Service() = std::move(service); }

// The pointer is borrowed and dies with the next SetService, which destroys the old service.
BannerAdService* BannerAds::service() { return Service().get(); }

} // namespace fr
