#include "race/VehicleMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/AdsController.h"
#include "camera/CameraControl.h"
#include "platform/ads/VideoAds.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/render/Application.h"
#include "platform/render/Camera.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"
#include "progress/ProgressRules.h"
#include "stunts/FlipControl.h"
#include "stunts/GlobalControl.h"
#include "stunts/PropertyToggleSetter.h"
#include "stunts/StuntDetect.h"
#include "stunts/VehicleAssist.h"
#include "vehicle/ContinuousTransmission.h"
#include "vehicle/FollowAI.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/MobileInput.h"
#include "vehicle/Motor.h"
#include "vehicle/Transmission.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(VehicleMenu, t) {
    t.Field("ads", &VehicleMenu::ads);
    t.Field("roadMat", &VehicleMenu::roadMat);
    t.Field("roadTextures", &VehicleMenu::roadTextures);
    t.Field("feulSlider", &VehicleMenu::feulSlider);
    t.Field("healthSlider", &VehicleMenu::healthSlider);
    t.Field("loadingSlider", &VehicleMenu::loadingSlider);
    t.Field("Menu", &VehicleMenu::Menu);
    t.Field("hud", &VehicleMenu::hud);
    t.Field("cam", &VehicleMenu::cam);
    t.Field("spawnPoint", &VehicleMenu::spawnPoint);
    t.Field("spawnRot", &VehicleMenu::spawnRot);
    t.Field("vehicles", &VehicleMenu::vehicles);
    t.Field("chaseVehicle", &VehicleMenu::chaseVehicle);
    t.Field("chaseVehicleDamage", &VehicleMenu::chaseVehicleDamage);
    t.Field("speedText", &VehicleMenu::speedText);
    t.Field("gearText", &VehicleMenu::gearText);
    t.Field("propertySetterText", &VehicleMenu::propertySetterText);
    t.Field("stuntText", &VehicleMenu::stuntText);
    t.Field("scoreText", &VehicleMenu::scoreText);
    t.Field("timeText", &VehicleMenu::timeText);
    t.Field("lapsText", &VehicleMenu::lapsText);
    t.Field("expText", &VehicleMenu::expText);
    t.Field("cashText", &VehicleMenu::cashText);
    t.Field("counterText", &VehicleMenu::counterText);
    t.Field("rePairText", &VehicleMenu::rePairText);
    t.Field("boostText", &VehicleMenu::boostText);
    t.Field("gemText", &VehicleMenu::gemText);
    t.Field("gameStartText", &VehicleMenu::gameStartText);
    t.Field("gameOverText", &VehicleMenu::gameOverText);
    t.Field("rpmMeter", &VehicleMenu::rpmMeter);
    t.Field("boostMeter", &VehicleMenu::boostMeter);
    t.Field("pLoading", &VehicleMenu::pLoading);
    t.Field("boostButton", &VehicleMenu::boostButton);
    t.Field("panels", &VehicleMenu::panels);
    t.Field("audioSource", &VehicleMenu::audioSource);
    t.Field("gameStartSnd", &VehicleMenu::gameStartSnd);
    t.Field("gameOverSnd", &VehicleMenu::gameOverSnd);
    t.Field("levelCompleteSnd", &VehicleMenu::levelCompleteSnd);
    t.Field("noBoostSnd", &VehicleMenu::noBoostSnd);
    t.Field("noRepairSnd", &VehicleMenu::noRepairSnd);
    t.Field("pickupSnd", &VehicleMenu::pickupSnd);
    t.Field("repairKitSnd", &VehicleMenu::repairKitSnd);
    t.Field("boostCollectSnd", &VehicleMenu::boostCollectSnd);
    t.Field("totalCash", &VehicleMenu::totalCash);
    t.Field("r5RequiredCash", &VehicleMenu::r5RequiredCash);
    t.Field("r10RequiredCash", &VehicleMenu::r10RequiredCash);
    t.Field("b5RequiredCash", &VehicleMenu::b5RequiredCash);
    t.Field("b10RequiredCash", &VehicleMenu::b10RequiredCash);
    t.Field("r15_b15RequiredCash", &VehicleMenu::r15_b15RequiredCash);
    t.Field("gameId", &VehicleMenu::gameId);
    t.Field("timeLeft", &VehicleMenu::timeLeft);
    t.Field("totalTime", &VehicleMenu::totalTime);
    t.Field("lapsCount", &VehicleMenu::lapsCount);
    t.Field("totalLaps", &VehicleMenu::totalLaps);
    t.Field("experience", &VehicleMenu::experience);
    t.Field("stuntEndTime", &VehicleMenu::stuntEndTime);
    t.Field("chaseCarSpawnTime", &VehicleMenu::chaseCarSpawnTime);
    t.Field("chaseCarNum", &VehicleMenu::chaseCarNum);
    t.Field("newVehicle", &VehicleMenu::newVehicle);
    t.Field("vp", &VehicleMenu::vp);
    t.Field("engine", &VehicleMenu::engine);
    t.Field("trans", &VehicleMenu::trans);
    t.Field("gearbox", &VehicleMenu::gearbox);
    t.Field("varTrans", &VehicleMenu::varTrans);
    t.Field("stunter", &VehicleMenu::stunter);
    t.Field("propertySetter", &VehicleMenu::propertySetter);
    t.Field("mInput", &VehicleMenu::mInput);
    t.Field("rigidBodies", &VehicleMenu::rigidBodies);
    t.Field("autoShift", &VehicleMenu::autoShift);
    t.Field("assist", &VehicleMenu::assist);
    t.Field("stuntMode", &VehicleMenu::stuntMode);
    t.Field("i", &VehicleMenu::i);
    t.Field("i2", &VehicleMenu::i2);
    t.Field("z", &VehicleMenu::z);
    t.Field("gs", &VehicleMenu::gs);
    t.Field("s", &VehicleMenu::s);
    t.Field("l", &VehicleMenu::l);
    t.Field("a", &VehicleMenu::a);
    t.Field("b", &VehicleMenu::b);
    t.Field("d", &VehicleMenu::d);
    t.Field("bCheck", &VehicleMenu::bCheck);
    t.Field("b0", &VehicleMenu::b0);
}

void VehicleMenu::PlayGame() {}
void VehicleMenu::SpawnVehicle(int, Vec3, Vec3) {}
void VehicleMenu::SetLevelValues() {}
void VehicleMenu::makeActive() {}
void VehicleMenu::GameOverFunction() {}
void VehicleMenu::LevelCompleteFunction() {}
void VehicleMenu::ButtonEvents(const std::string&) {}
void VehicleMenu::BoostControll() {}
void VehicleMenu::ShiftGear(int) {}
void VehicleMenu::ChangeGear() {}
void VehicleMenu::SpawnChaseVehicle() {}
void VehicleMenu::SpawnChaseVehicleDamage() {}
Routine VehicleMenu::SetCounterText() { co_return; }
Routine VehicleMenu::Menues(int) { co_return; }
Routine VehicleMenu::wait(float) { co_return; }
Routine VehicleMenu::ShowAdWhenReady() { co_return; }
Routine VehicleMenu::CallBoostPanel() { co_return; }
Routine VehicleMenu::LoadLevel(std::string) { co_return; }
Routine VehicleMenu::SetStartCounterText() { co_return; }
Routine VehicleMenu::RespawnVehicle() { co_return; }
bool VehicleMenu::Tilted(const Quat&) { return false; }
Quat VehicleMenu::Righted(const Quat& q) { return q; }
void VehicleMenu::Start() {}
void VehicleMenu::Update() {}
void VehicleMenu::FixedUpdate() {}
void VehicleMenu::Repair() {}
bool VehicleMenu::AnyPanelVisible(int) const { return false; }
void VehicleMenu::ShowPanel(int, bool) {}

} // namespace fr
