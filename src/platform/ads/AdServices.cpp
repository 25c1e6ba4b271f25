/*
 * Turns an ad mode into installed services: house first, then the scripted names; an unknown name
 * installs nothing, so earlier services stay.
 */
#include "platform/ads/AdServices.h"

#include "platform/ads/HouseAds.h"
#include "platform/ads/ScriptedAds.h"

namespace fr {

bool InstallAdServices(std::string_view mode, bool headless) {
    if (mode.empty()) mode = headless ? "never" : "house";
    if (mode == "house") {
        HouseAds::Install();
        return true;
    }
    if (auto m = ParseScriptedAdMode(mode)) {
        ScriptedAds::Install(*m);
        return true;
    }
    return false;
}

} // namespace fr
