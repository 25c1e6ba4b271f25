/*
 * Awake keeps the first holder and requests its ad, and later show calls succeed only if that ad
 * has loaded by then, with no waiting or retry.
 */
#include "ads/Interstitial.h"

#include "platform/ads/AdSettings.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(Interstitial, t) { t.Field("interstitialID", &Interstitial::interstitialID); }

void Interstitial::Awake() {
    if (created) {
        duplicate = true;
        engine().Destroy(&gameObject());
        return;
    }
    if (interstitialID.empty()) interstitialID = AdSettings::Get().interstitialID;
    engine().DontDestroyOnLoad(&gameObject());
    RequestInterstitial();
    created = true;
}

void Interstitial::Start() {
    // A duplicate left Awake before requesting an ad, so it has nothing to show.
    if (duplicate) return;
    const int index = engine().activeSceneBuildIndex();
    if (index == 1 || index == 2) ShowAdmobInter();
}

void Interstitial::RequestInterstitial() {
    // Assigning the new ad destroys the previous one, loaded or not.
    interstitial = BannerAds::CreateInterstitial(interstitialID);
    interstitial->LoadAd(AdRequest{});
}

void Interstitial::ShowAdmobInter() {
    const bool loaded = interstitial && interstitial->IsLoaded();
    Log("interstitial loaded", loaded);
    if (loaded) interstitial->Show();
}

} // namespace fr
