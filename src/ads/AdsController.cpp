/*
 * Start looks up the two ad holders once, then picks the ad calls from the active scene's build
 * index. Banner and interstitial calls are forwarded only while the handle resolves, so a scene
 * without holders skips them. Video ads need no holder and go straight to VideoAds.
 */
#include "ads/AdsController.h"

#include "platform/ads/VideoAds.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(AdsController, t) {
    t.Field("inter", &AdsController::inter);
    t.Field("banner", &AdsController::banner);
}

void AdsController::Start() {
    GameObject* i = engine().Find("Interstitial");
    inter = i ? i->GetComponent<Interstitial>() : nullptr;
    GameObject* b = engine().Find("AdmobBanner");
    banner = b ? b->GetComponent<AdmobBanner>() : nullptr;

    switch (engine().activeSceneBuildIndex()) {
    case 0:
        ShowAdmobBanner();
        break;
    case 1:
        showAdmobInter();
        HideAdmobBanner();
        break;
    case 2:
        showAdmobInter();
        break;
    case 3:
        HideAdmobBanner();
        break;
    default:
        break;
    }
}

void AdsController::ShowAdmobBanner() {
    if (AdmobBanner* b = banner.get()) b->ShowAdmobBanner();
}

void AdsController::HideAdmobBanner() {
    if (AdmobBanner* b = banner.get()) b->HideAdmobBanner();
}

void AdsController::showAdmobInter() {
    // Without a holder the show and the new request are both skipped (a missing optional part).
    if (Interstitial* i = inter.get()) {
        // Show must come before the request, which replaces the holder's current ad; the other way
        // round, an ad that had already loaded would be dropped unseen.
        i->ShowAdmobInter();
        i->RequestInterstitial();
    }
}

void AdsController::ShowVideoAd() {
    const bool ready = VideoAds::IsReady();
    Log("ShowVideoAd ready:", ready);
    if (ready) VideoAds::Show();
}

} // namespace fr
