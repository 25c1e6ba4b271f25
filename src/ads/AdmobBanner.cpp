/*
 * Awake builds and loads the run's one banner and sets whether it starts visible; after that,
 * callers switch it through the show and hide methods.
 */
#include "ads/AdmobBanner.h"

#include "platform/ads/AdSettings.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(AdmobBanner, t) { t.Field("bannerViewID", &AdmobBanner::bannerViewID); }

void AdmobBanner::Awake() {
    if (created) {
        duplicate = true;
        engine().Destroy(&gameObject());
        return;
    }
    if (bannerViewID.empty()) bannerViewID = AdSettings::Get().bannerViewID;
    engine().DontDestroyOnLoad(&gameObject());
    RequestBanner();
    // The flag is shared by all copies, so a later Awake returns before it requests a second
    // banner.
    created = true;
    if (engine().activeSceneBuildIndex() == 0)
        ShowAdmobBanner();
    else
        HideAdmobBanner();
}

void AdmobBanner::RequestBanner() {
    bannerView = BannerAds::CreateBanner(bannerViewID, AdSize::Banner(), AdPosition::Top);
    bannerView->LoadAd(AdRequest{});
}

void AdmobBanner::ShowAdmobBanner() {
    // A duplicate never requests a banner, so its pointer stays null and this does nothing.
    if (bannerView) bannerView->Show();
}

void AdmobBanner::HideAdmobBanner() {
    if (bannerView) bannerView->Hide();
}

} // namespace fr
