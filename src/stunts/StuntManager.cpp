/*
 * Publishes the scene's stunt settings by copying them into static members once, at start. A later
 * change to the component's own fields does not reach the detectors, and the copied stunt list
 * does not depend on this component staying alive.
 */
#include "stunts/StuntManager.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(StuntManager, t) {
    t.Field("driftScoreRate", &StuntManager::driftScoreRate);
    t.Field("driftConnectDelay", &StuntManager::driftConnectDelay);
    t.Field("driftBoostAdd", &StuntManager::driftBoostAdd);
    t.Field("jumpScoreRate", &StuntManager::jumpScoreRate);
    t.Field("jumpBoostAdd", &StuntManager::jumpBoostAdd);
    t.Field("stunts", &StuntManager::stunts);
}

void StuntManager::Start() {
    driftScoreRateStatic = driftScoreRate;
    driftConnectDelayStatic = driftConnectDelay;
    driftBoostAddStatic = driftBoostAdd;
    jumpScoreRateStatic = jumpScoreRate;
    jumpBoostAddStatic = jumpBoostAdd;
    stuntsStatic = stunts;
}

} // namespace fr
