#include "ads/AdsController.h"

#include "platform/ads/VideoAds.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(AdsController, t) { (void)t; }

void AdsController::ShowAdmobBanner() {}
void AdsController::HideAdmobBanner() {}
void AdsController::showAdmobInter() {}

void AdsController::ShowVideoAd() {
    const bool ready = VideoAds::IsReady();
    Log("ShowVideoAd ready:", ready);
    if (ready) VideoAds::Show();
}

} // namespace fr
