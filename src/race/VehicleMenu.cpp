/*
 * Runs a race from countdown to result. Start resets the saved race flags, spawns the chosen
 * vehicle and sets laps and fuel time; Update then counts fuel down, refreshes the display and
 * handles pausing, while FixedUpdate shows the saved stocks and tests for a crash or a finished
 * race. Both endings go through Menues, which shows a panel, and wait, which freezes time a little
 * later; ButtonEvents leads back through PlayGame. Int flags make repeated calls act once, and two
 * countdown texts double as state: "Start" and "0" are compared elsewhere.
 */
#include "race/VehicleMenu.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "ads/AdsController.h"
#include "camera/CameraControl.h"
#include "physics/VehicleDamage.h"
#include "platform/ads/VideoAds.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/physics/Physics.h"
#include "platform/render/Application.h"
#include "platform/render/Camera.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"
#include "progress/ProgressRules.h"
#include "stunts/FlipControl.h"
#include "stunts/PropertyToggleSetter.h"
#include "stunts/StuntDetect.h"
#include "vehicle/ContinuousTransmission.h"
#include "vehicle/FollowAI.h"
#include "vehicle/GearboxTransmission.h"
#include "vehicle/MobileInput.h"
#include "vehicle/Motor.h"
#include "vehicle/Transmission.h"
#include "vehicle/VehicleAssist.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"

namespace fr {

// Run state such as the one-shot flags is registered next to the settings. failReason_,
// fuelOutOffer_, pauseOwed_ and pausedWritten_ are not, so they exist only in the object.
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

namespace {

// Positions in the panels list, which must be filled in this order. AnyPanelVisible also relies on
// it: asking up to kShopPanel leaves the revive panel out.
constexpr int kPausePanel = 0, kGameOverPanel = 1, kLevelCompletePanel = 2, kShopPanel = 3, kRevivePanel = 4;
constexpr float kMetresPerSecondToMph = 2.23694f;
constexpr float kChaseBehind = 15;   // m behind the spawn point, along world z
constexpr float kChaseDelay = 6;     // s of game time after the scheduling step
constexpr float kStuntTextDelay = 6; // s of game time after the scheduling frame
constexpr float kStuntHold = 2;      // s a finished stunt stays on screen
constexpr float kRightingWait = 5;   // s a vehicle must stay tilted before it is righted
constexpr float kCountdownStep = 1;  // s between the digits of both countdowns

// Skips the write when the text is unchanged and ignores an empty handle, so callers can run it
// every frame without tests of their own.
void SetText(const Handle<Text>& t, std::string_view value) {
    if (Text* p = t.get(); p && p->text != value) p->text.assign(value);
}

/// Whole numbers are written without printf: the display shows several every step.
char* AppendInt(char* at, char* end, long value) { return std::to_chars(at, end, value).ptr; }

void SetInt(const Handle<Text>& t, int value) {
    // The longest int, "-2147483648", takes 11 characters, so 16 are enough.
    char buf[16];
    SetText(t, std::string_view(buf, size_t(AppendInt(buf, buf + sizeof buf, value) - buf)));
}

void ShowObject(const Handle<GameObject>& o, bool on) {
    if (GameObject* p = o.get(); p && p->activeSelf() != on) p->SetActive(on);
}

void SetSlider(const Handle<Slider>& sl, float minV, float maxV, float value) {
    if (Slider* p = sl.get()) {
        // Both limits go in before the value, so SetValue runs with the new range in place.
        p->maxValue = maxV;
        p->minValue = minV;
        p->SetValue(value);
    }
}

/// World up: against gravity, or straight up with no gravity.
Vec3 WorldUp() {
    // A zero vector counts as no direction set, and gravity is used instead.
    if (GlobalControl::worldUpDir.sqrMagnitude() > 0) return GlobalControl::worldUpDir;
    return GlobalControl::UpFromGravity(Physics::gravity());
}

int StoredInt(std::string_view key) { return Prefs().GetInt(key, 0); }

void RepairVehicleDamage(GameObject& car) {
    if (VehicleDamage* damage = car.GetComponentInChildren<VehicleDamage>()) damage->Repair();
}

} // namespace

// ---- display formats ----------------------------------------------------------------------------

std::string VehicleMenu::FormatWhole(float v) {
    // Rounds to nearest with halves away from zero: 59.5 becomes "60". A 64-bit long needs at most
    // 20 characters.
    char buf[24];
    return std::string(buf, AppendInt(buf, buf + sizeof buf, std::lround(v)));
}

std::string VehicleMenu::FormatTwoDecimals(float v) {
    // Rounded once, in hundredths, so the carry reaches the whole part: 1.996 becomes 200 and
    // prints "2.00".
    const long hundredths = std::lround(double(v) * 100.0);
    const long whole = std::labs(hundredths) / 100, frac = std::labs(hundredths) % 100;
    char buf[32];
    // The sign is written separately because a value such as -0.5 has a whole part of 0, which
    // would lose it.
    std::snprintf(buf, sizeof buf, "%s%ld.%02ld", hundredths < 0 ? "-" : "", whole, frac);
    return buf;
}

std::string VehicleMenu::GearLabel(int currentGear) {
    if (currentGear == 0) return "Gear: R";
    if (currentGear == 1) return "Gear: N";
    // Gears 0 and 1 are reverse and neutral, so gear 2 is shown as "Gear: 1".
    return "Gear: " + std::to_string(currentGear - 1);
}

std::string VehicleMenu::SpeedLabel(float velMag) {
    // 20 m/s is 44.74 mph and shows as "45 MPH".
    return FormatWhole(velMag * kMetresPerSecondToMph) + " MPH";
}

std::string VehicleMenu::SteeringLabel(int preset) {
    if (preset == 0) return "Normal Steering";
    if (preset == 1) return "Skid Steering";
    return "Crab Steering";
}

VehicleMenu::LevelValues VehicleMenu::LevelTable(int level, int counter) {
    LevelValues v;
    // The default result means nothing to set: SetLevelValues then keeps the laps, time and
    // texture it already has.
    if (level < 1 || level > 3) return v;
    v.roadTexture = level - 1;
    if (counter < 0) return v; // a damaged counter sets nothing
    // Level 2 stops setting values from the third counted completion on, while levels 1 and 3 stay
    // at the values for 2. The road texture is still given.
    if (counter >= 3 && level == 2) return v;
    const int c = std::min(counter, 2);
    v.set = true;
    // A counter of 0 gives 2 laps and 60 s, 1 gives 3 laps and 90 s, and 2 gives 4 laps and 120 s.
    v.laps = 2 + c;
    v.seconds = 60.0f + 30.0f * float(c);
    return v;
}

// ---- panels and time scale -----------------------------------------------------------------------

bool VehicleMenu::PanelVisible(int index) const {
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    if (index < 0 || size_t(index) >= panels.size()) return false;
    const GameObject* p = panels[size_t(index)].get();
    return p && p->activeSelf();
}

bool VehicleMenu::AnyPanelVisible(int last) const {
    // The bound is inclusive, so kRevivePanel checks all five positions.
    for (int k = 0; k <= last; ++k)
        if (PanelVisible(k)) return true;
    return false;
}

void VehicleMenu::ShowPanel(int index, bool on) {
    if (index >= 0 && size_t(index) < panels.size()) ShowObject(panels[size_t(index)], on);
}

void VehicleMenu::PlayGame() {
    // Closes whatever is open, the result panels included. Update calls this on each frame of the
    // "Start" second, so a panel opened during it would not survive.
    for (size_t k = 0; k < panels.size(); ++k) ShowObject(panels[k], false);
    Component::engine().time.timeScale = 1;
}

// ---- start-up ------------------------------------------------------------------------------------

void VehicleMenu::Start() {
    VideoAds::Initialize(gameId, false);
    // Hidden for the opening seconds; Update queues makeActive to bring it back.
    if (Text* t = stuntText.get()) t->SetEnabled(false);
    PlayGame();
    if (AudioSource* src = audioSource.get(); src && gameStartSnd) src->PlayOneShot(gameStartSnd);
    // Both must be set before SpawnVehicle, which reads them while it configures the new vehicle.
    assist = true;
    stuntMode = true;
    // The props start every race still, unfinished and with nothing failed.
    Prefs().SetInt(kIsPaused, 0);
    Prefs().SetInt(kRaceCompleted, 0);
    Prefs().SetString(kLevelFailedReason, kNoReason);
    // Matches the 0 just stored, so Update writes the key again only once the race really freezes.
    pausedWritten_ = 0;
    const int v = StoredInt(kVehicleIndex);
    Log("vIndex", v);
    SpawnVehicle(v, spawnPoint, spawnRot);
    ShowObject(Menu, false);
    ShowObject(hud, true);
    SetSlider(healthSlider, 0, 1, 1);
    if (Slider* ls = loadingSlider.get()) {
        ls->maxValue = 1;
        ls->minValue = 0;
        ls->SetValue(ls->value());
    }
    // Runs before the first Update, which would otherwise count down a timeLeft that is not yet
    // the level's.
    SetLevelValues();
    experience = 0;
    i = 0;
    i2 = 0;
    mInput = GetComponent<MobileInput>();
    Log("b:", StoredInt(kBoostRemaining));
    // Has to follow SpawnVehicle and the MobileInput lookup, since it uses the motor and the boost
    // button state they provide.
    BoostControll();
    lapsCount = 1;
    // Collected after the vehicle is spawned. Chase vehicles created later are not in the list, so
    // the countdown neither holds nor frees them.
    rigidBodies.clear();
    for (RigidBody* body : Component::engine().FindObjectsOfType<RigidBody>()) rigidBodies.emplace_back(body);
    // The 4 s equal the four one-second steps of the start countdown.
    if (Camera* c = Camera::main())
        if (AudioSource* music = c->GetComponent<AudioSource>()) music->PlayDelayed(4);
}

int VehicleMenu::TemplateIndex(int vehicle, size_t count, const char* what) {
    // An empty list also yields 0, which is no valid index there, so both callers test for an
    // empty list first.
    if (vehicle >= 0 && size_t(vehicle) < count) return vehicle;
    LogWarning(what, "VehicleIndex " + std::to_string(vehicle) + " has no template; vehicle 0 raced instead");
    return 0;
}

void VehicleMenu::SpawnVehicle(int vehicle, Vec3 pos, Vec3 rot) {
    if (vehicles.empty()) return;
    const TemplateRef& tmpl = vehicles[size_t(TemplateIndex(vehicle, vehicles.size(), "vehicles"))];
    if (!tmpl) return;
    // rot is a direction to face, not a set of angles.
    const Quat rotation = LookRotation(rot, WorldUp());
    GameObject* car = Component::engine().Instantiate(*tmpl.data, pos, rotation);
    newVehicle = car;
    if (!car) return;
    if (CameraControl* c = cam.get()) {
        // The target is assigned before Initialize so that the camera sets itself up with the new
        // vehicle.
        c->target = car;
        c->Initialize();
    }
    vp = car->GetComponent<VehicleParent>();
    trans = car->GetComponentInChildren<Transmission>();
    if (Transmission* t = trans.get()) {
        t->automatic = autoShift;
        if (VehicleParent* h = vp.get()) h->brakeIsReverse = true;
        // Fills either gearbox or varTrans depending on the concrete transmission; Update picks
        // its gear or ratio text by which one is set.
        if (auto* g = dynamic_cast<GearboxTransmission*>(t)) {
            gearbox = g;
            Log("gearbox", g->name());
        } else if (auto* cv = dynamic_cast<ContinuousTransmission*>(t)) {
            varTrans = cv;
            if (!autoShift)
                if (VehicleParent* h = vp.get()) h->brakeIsReverse = true;
        }
    }
    if (VehicleAssist* va = car->GetComponent<VehicleAssist>(); va && assist) va->SetEnabled(true);
    FlipControl* flip = car->GetComponent<FlipControl>();
    StuntDetect* stunts = car->GetComponent<StuntDetect>();
    // Both components are needed: without a FlipControl, stunter stays unset and Update shows
    // neither stunts nor score.
    if (flip && stunts) {
        if (stuntMode && assist) {
            flip->flipPower = {10, 10, -10};
            flip->rotationCorrection = {0, 0, 0};
            flip->stopFlip = assist;
        }
        stunter = stunts;
    }
    engine = car->GetComponentInChildren<Motor>();
    propertySetter = car->GetComponentInChildren<PropertyToggleSetter>();
    if (stuntMode) {
        // This activates the object only. The Text component on it was disabled in Start and stays
        // so until makeActive.
        if (Text* t = stuntText.get()) ShowObject(Handle<GameObject>(&t->gameObject()), true);
        if (Text* t = scoreText.get()) ShowObject(Handle<GameObject>(&t->gameObject()), true);
    }
}

void VehicleMenu::SetLevelValues() {
    const int level = StoredInt(kLevel);
    // LevelCounterKey is asked only for indices 0..2; for any other level the counter counts as 0
    // and LevelTable ignores it.
    const int counter = level >= 1 && level <= 3 ? StoredInt(LevelCounterKey(level - 1)) : 0;
    const LevelValues v = LevelTable(level, counter);
    if (v.set) {
        totalLaps = v.laps;
        timeLeft = v.seconds;
        totalTime = v.seconds;
    }
    if (v.roadTexture >= 0 && roadMat && size_t(v.roadTexture) < roadTextures.size())
        roadMat->mainTexture = roadTextures[size_t(v.roadTexture)];
    // Runs even when the table set nothing, so the gauge starts full against the component's own
    // totalTime.
    SetSlider(feulSlider, 0, totalTime, totalTime);
}

void VehicleMenu::makeActive() {
    if (Text* t = stuntText.get()) t->SetEnabled(true);
}

// ---- every frame ---------------------------------------------------------------------------------

void VehicleMenu::Update() {
    Time& time = Component::engine().time;
    const float dt = time.deltaTime;
    // The countdown starts on the first frame that finds gs at 0, and gs then keeps it from
    // starting twice. The bodies stay kinematic until SetStartCounterText frees them.
    if (InStartSecond()) {
        PlayGame();
    } else if (gs == 0) {
        StartRoutine(SetStartCounterText());
        for (const Handle<RigidBody>& body : rigidBodies)
            if (RigidBody* rbody = body.get()) rbody->isKinematic = true;
        gs = 1;
    }

    // deltaTime is scaled, so no fuel is used while a panel has the race frozen.
    timeLeft -= dt;
    if (timeLeft <= 0) {
        // z lets the first frame on empty act once, where later frames would end the race again.
        // Whether a gem was in stock is noted at that moment, because it decides if
        // GameOverFunction offers a revive or ends the race at once.
        if (z == 0) {
            failReason_ = kFuelEnded;
            fuelOutOffer_ = StoredInt(kGemPickUp) > 0;
            GameOverFunction();
            z = 1;
        } else if (fuelOutOffer_ && counterText && counterText->text == "0") {
            // Out of fuel and the revive offer ran out: the race ends as it would without gems.
            fuelOutOffer_ = false;
            failReason_ = kFuelEnded;
            GameOverFunction();
        }
        SetText(gameOverText, "Fuel Ended!");
    } else {
        SetText(timeText, FormatWhole(timeLeft));
        if (Slider* f = feulSlider.get()) f->SetValue(timeLeft);
    }
    if (lapsText.get()) {
        char buf[32];
        char* at = AppendInt(buf, buf + 16, lapsCount); // room left for the rest
        *at++ = '/';
        SetText(lapsText, std::string_view(buf, size_t(AppendInt(at, buf + sizeof buf, totalLaps) - buf)));
    }
    if (CameraControl* c = cam.get()) c->stayFlat = true;
    // Clamped to exactly 0, since the chase spawners compare the timer with 0.
    chaseCarSpawnTime = std::max(0.0f, chaseCarSpawnTime - dt);

    if (VehicleParent* h = vp.get()) {
        SetText(speedText, SpeedLabel(h->velMag));
        if (trans) {
            if (GearboxTransmission* g = gearbox.get())
                SetText(gearText, GearLabel(g->currentGear));
            else if (ContinuousTransmission* cv = varTrans.get())
                SetText(gearText, "Ratio: " + FormatTwoDecimals(cv->currentRatio));
        }
        if (Motor* m = engine.get()) {
            if (Slider* r = rpmMeter.get()) r->SetValue(m->targetPitch / (m->maxPitch - m->minPitch));
            // Guards the division for a motor without boost.
            if (m->maxBoost > 0)
                if (Slider* bm = boostMeter.get()) bm->SetValue(m->boost / m->maxBoost);
            // Checked each frame while boost is held, so an empty meter is refilled or the shop
            // offered without a new press.
            if (MobileInput* in = mInput.get(); in && in->boostUsed) BoostControll();
        }
        if (StuntDetect* st = stunter.get(); st && stuntMode) {
            // The hold time is renewed while a stunt is reported and runs down afterwards, so the
            // last text stays for 2 s before it is cleared.
            if (st->stuntString.empty())
                stuntEndTime = std::max(0.0f, stuntEndTime - dt);
            else
                stuntEndTime = kStuntHold;
            if (stuntEndTime == 0) {
                SetText(stuntText, "");
            } else if (!st->stuntString.empty()) {
                if (st->driftDist > 0) {
                    // A drift of 250 m gives 2.5, of which 2 whole points are added; the next
                    // physics step clamps the stored total to 0..100.
                    experience = st->driftDist * 0.01f;
                    AddExperience(Prefs(), int(std::floor(experience)));
                    SetText(stuntText, st->stuntString);
                }
                if (st->jumpDist > 0) SetText(stuntText, st->stuntString);
                experience = 0;
            }
            std::string score = "Score: ";
            std::string grouped;
            StuntDetect::FormatGrouped(st->score, grouped);
            SetText(scoreText, score + grouped);
        }
        if (PropertyToggleSetter* ps = propertySetter.get())
            SetText(propertySetterText, SteeringLabel(ps->currentPreset));
    }

    // Undoes a late freeze: if the player resumes before wait has finished, wait still sets the
    // scale to 0, and with no panel open this restores it.
    if (!AnyPanelVisible(kRevivePanel)) time.timeScale = 1;
    // Start disabled the text. Once makeActive has enabled it, no further calls are queued.
    if (Text* t = stuntText.get(); t && !t->enabled())
        Invoke("makeActive", kStuntTextDelay, [this] { makeActive(); });

    DesktopPause();
    // Moving props hold still while the race is frozen behind a panel.
    const int paused = time.timeScale == 0 ? 1 : 0;
    // Compared with the last written value so that the store is touched only on a change, not
    // every frame.
    if (paused != pausedWritten_) {
        Prefs().SetInt(kIsPaused, paused);
        pausedWritten_ = paused;
    }
}

bool VehicleMenu::InStartSecond() const {
    const Text* start = gameStartText.get();
    // The displayed text is the state itself, so this literal must stay equal to the last step in
    // SetStartCounterText.
    return start && start->text == "Start";
}

void VehicleMenu::DesktopPause() {
    if (Application::backButtonPressed()) {
        // The back button closes the pause panel or the shop and asks for a pause when nothing is
        // open. On the result and revive panels it does nothing.
        if (PanelVisible(kPausePanel))
            ButtonEvents("Resume");
        else if (PanelVisible(kShopPanel))
            ButtonEvents("Cancel");
        else if (!AnyPanelVisible(kRevivePanel))
            pauseOwed_ = true;
    } else if (Application::focusLost() && (PanelVisible(kPausePanel) || !AnyPanelVisible(kRevivePanel))) {
        // Also noted while the pause panel is open, because its freeze comes a second later and
        // the race may still be running.
        pauseOwed_ = true;
    }
    // The request is kept through the "Start" second, when PlayGame would close the pause panel
    // again at once.
    if (!pauseOwed_ || InStartSecond()) return;
    if (PanelVisible(kPausePanel)) {
        if (Component::engine().time.timeScale == 0) pauseOwed_ = false; // frozen: only "Resume" goes on
    } else if (AnyPanelVisible(kRevivePanel)) {
        pauseOwed_ = false; // the race ended, or the shop holds it
    } else {
        // The request stays open after this call and is dropped only when the panel is seen with
        // time frozen, so a panel closed in between is asked for again.
        ButtonEvents("Pause");
        if (!PanelVisible(kPausePanel)) pauseOwed_ = false; // a scene without the panel: asked once
    }
}

// ---- every physics step --------------------------------------------------------------------------

void VehicleMenu::FixedUpdate() {
    // Queued on every physics step; SpawnChaseVehicle itself limits what gets through with its
    // timer and its count.
    Invoke("SpawnChaseVehicle", kChaseDelay, [this] { SpawnChaseVehicle(); });
    PrefStore& store = Prefs();
    // Clamped before the texts are filled, so the experience shown is within 0..100.
    ClampStoredExperience(store);
    SetInt(expText, store.GetInt(kTotalExp, 0));
    SetInt(cashText, store.GetInt(kTotalCash, 0));
    SetInt(rePairText, store.GetInt(kRepairPickUp, 0));
    SetInt(boostText, store.GetInt(kBoostRemaining, 0));
    SetInt(gemText, store.GetInt(kGemPickUp, 0));
    // Repeats on each step while health is 0, and has to: GameOverFunction returns early during
    // the revive countdown, and a later call is what ends the race. A crash also takes priority
    // over a finish on the same step.
    if (healthSlider && healthSlider->value() <= 0) {
        failReason_ = "Crashed";
        GameOverFunction();
        SetText(gameOverText, "Crashed!");
    } else if (lapsCount > totalLaps) {
        // Pulled back so the finish is handled once per overrun: with 2 laps, a count of 3
        // completes the level and becomes 2, which no longer passes the test.
        lapsCount = totalLaps;
        LevelCompleteFunction();
    }
    // Starts a routine on each step off the ground. They may overlap, but each tests the tilt
    // again after its wait and leaves an upright vehicle alone.
    if (VehicleParent* h = vp.get(); h && h->groundedWheels <= 0) StartRoutine(RespawnVehicle());
}

// ---- end of race ---------------------------------------------------------------------------------

void VehicleMenu::GameOverFunction() {
    // With a gem in stock the race is not ended yet: the revive panel is shown and the call
    // returns until the countdown text reads "0". A later call then hides the panel and goes on to
    // the ending.
    if (StoredInt(kGemPickUp) > 0) {
        ShowPanel(kRevivePanel, true);
        // A revive does not reset i2, so the countdown is started once per race.
        if (i2 == 0) {
            StartRoutine(SetCounterText());
            i2 = 1;
        }
        if (!counterText || counterText->text != "0") return;
        ShowPanel(kRevivePanel, false);
    }
    if (!failReason_.empty()) Prefs().SetString(kLevelFailedReason, failReason_);
    // The panel appears first and time freezes about a second later, which leaves the scene moving
    // behind it for that moment.
    StartRoutine(Menues(kGameOverPanel));
    StartRoutine(wait(1));
}

void VehicleMenu::LevelCompleteFunction() {
    // i is the once-guard: it limits the level progression to one step per race, while the cash
    // bonus is banked on each call.
    CompleteLevel(Prefs(), i, totalCash);
    Prefs().SetInt(kRaceCompleted, 1);
    StartRoutine(Menues(kLevelCompletePanel));
    StartRoutine(wait(1));
    Log("b:", StoredInt(kBoostRemaining));
}

Routine VehicleMenu::SetCounterText() {
    if (AdsController* ad = ads.get()) ad->showAdmobInter();
    for (const char* digit : {"5", "4", "3", "2", "1"}) {
        SetText(counterText, digit);
        co_await WaitSeconds{kCountdownStep};
    }
    // Signals that the offer has run out; GameOverFunction and Update both compare the text with
    // "0".
    SetText(counterText, "0");
}

Routine VehicleMenu::Menues(int index) {
    ShowPanel(index, true);
    // GameOverFunction can reach this on many steps in a row, so s limits the sound and the ad to
    // one per race. l and a do the same for the level-complete and shop panels.
    if (index == kGameOverPanel && s == 0) {
        if (AudioSource* src = audioSource.get(); src && gameOverSnd) src->PlayOneShot(gameOverSnd);
        StartRoutine(ShowAdWhenReady());
        s = 1;
    } else if (index == kLevelCompletePanel && l == 0) {
        if (AudioSource* src = audioSource.get(); src && levelCompleteSnd) src->PlayOneShot(levelCompleteSnd);
        StartRoutine(ShowAdWhenReady());
        l = 1;
    } else if (index == kShopPanel && a == 0) {
        if (AdsController* ad = ads.get()) ad->showAdmobInter();
        a = 1;
    }
    // Also what makes this function a coroutine; without a suspension point it would have to
    // return a Routine itself.
    co_await WaitFrame{};
}

Routine VehicleMenu::wait(float t) {
    co_await WaitSeconds{t};
    // Freezes without checking which panel is open; Update lifts the freeze if there is none.
    Component::engine().time.timeScale = 0;
}

Routine VehicleMenu::ShowAdWhenReady() {
    while (!VideoAds::IsReady()) co_await WaitFrame{};
    // Reached only after the ad reports ready, however many frames that takes; until then the
    // routine stays suspended.
    VideoAds::Show();
}

// ---- buttons, shop and boost ---------------------------------------------------------------------

void VehicleMenu::Repair() {
    const int v = StoredInt(kVehicleIndex);
    // Vehicles 0 and 1 also have their damage component repaired, and if none was spawned the
    // health bar is left alone. For the other vehicles only the bar is refilled.
    if (v == 0 || v == 1) {
        if (!newVehicle) return;
        RepairVehicleDamage(*newVehicle);
    }
    if (Slider* h = healthSlider.get()) h->SetValue(h->maxValue);
}

void VehicleMenu::ButtonEvents(const std::string& btnName) {
    PrefStore& store = Prefs();
    auto releaseBoost = [this] {
        if (MobileInput* in = mInput.get()) in->boostUsed = false;
    };
    // Filled by position, so the order must follow the fields of ShopPrices; all are ints and a
    // swap would compile.
    const ShopPrices prices{r5RequiredCash, r10RequiredCash, b5RequiredCash, b10RequiredCash,
                            r15_b15RequiredCash};
    if (btnName == "Home") {
        StartRoutine(LoadLevel("MainMenu"));
    } else if (btnName == "Restart") {
        StartRoutine(LoadLevel(Component::engine().activeSceneName()));
    } else if (btnName == "Next") {
        StartRoutine(LoadLevel("LevelSelection"));
    } else if (btnName == "Resume") {
        // Cleared first, or a pause request still open would bring the panel back on the next
        // frame.
        pauseOwed_ = false;
        ShowPanel(kPausePanel, false);
        PlayGame();
    } else if (btnName == "Pause") {
        StartRoutine(Menues(kPausePanel));
        StartRoutine(wait(1));
        StartRoutine(ShowAdWhenReady());
    } else if (btnName == "Repair") {
        // Without a kit the shop opens instead of a repair, and nothing is taken from the stock.
        if (store.GetInt(kRepairPickUp, 0) <= 0) {
            StartRoutine(Menues(kShopPanel));
            StartRoutine(wait(1));
            if (AudioSource* src = audioSource.get(); src && noRepairSnd) src->PlayOneShot(noRepairSnd);
        } else {
            Repair();
            UseRepairKit(store);
            Log("r:", store.GetInt(kRepairPickUp, 0));
        }
    } else if (btnName == "Cancel") {
        PlayGame();
        // Update calls BoostControll only while boost is held, so letting go here stops those
        // calls until the next press.
        releaseBoost();
    } else if (btnName == "Buy") {
        StartRoutine(Menues(kShopPanel));
        StartRoutine(wait(1));
    } else if (btnName == "Gem") {
        // Health is refilled before time runs on; otherwise the next physics step would find it at
        // 0 and end the race again.
        Repair();
        Log("g:", UseGem(store));
        if (Slider* f = feulSlider.get()) f->SetValue(f->maxValue);
        // A revive after a fuel-out fills the tank too, or the race would run on empty for good.
        if (z != 0) {
            // timeLeft has to be positive again before z is cleared, or Update would treat the
            // tank as newly empty.
            timeLeft = totalTime;
            z = 0;
            fuelOutOffer_ = false;
        }
        PlayGame();
    } else if (const std::optional<ShopPack> pack = ShopPackFromButton(btnName)) {
        // With too little cash the shop stays open and the race frozen.
        if (!BuyShopPack(store, *pack, prices)) return;
        PlayGame();
        if (*pack == ShopPack::Repair5 || *pack == ShopPack::Boost5) releaseBoost();
    }
}

// The name is taken by value because a coroutine keeps its parameters across suspensions, while a
// reference could outlive the caller's string.
Routine VehicleMenu::LoadLevel(std::string levelName) {
    ShowObject(pLoading, true);
    std::shared_ptr<AsyncOperation> op = Component::engine().LoadSceneAsync(levelName);
    Log("async ", op->progress);
    if (Slider* ls = loadingSlider.get()) ls->SetValue(op->progress);
    co_await WaitSeconds{3};
    if (!op->isDone) co_await WaitFrame{};
}

void VehicleMenu::BoostControll() {
    PrefStore& store = Prefs();
    Motor* m = engine.get();
    // An empty stock stops the motor's boost and empties the meter before the shop is considered.
    if (!CheckBoostStock(store)) {
        if (m) m->boosting = false;
        if (Slider* bm = boostMeter.get()) bm->SetValue(0);
        StartRoutine(CallBoostPanel());
        if (!AnyPanelVisible(kShopPanel)) Component::engine().time.timeScale = 1;
        return;
    }
    const Slider* bm = boostMeter.get();
    // Above 0.1 the current charge is still being used. Without a meter no charge is taken at all.
    if (!bm || bm->value() > 0.1f) return;
    // b marks a charge as already taken; without it, each call on a low meter would take another
    // one from the stock.
    if (b == 0) {
        TakeBoostCharge(store);
        // Lets the no-boost sound play again the next time the stock runs out.
        d = 0;
        boostMeter->SetValue(boostMeter->maxValue);
        b = 1;
    }
    ShowObject(boostButton, true);
    const int left = store.GetInt(kBoostRemaining, 0);
    Log("b:", left);
    const MobileInput* in = mInput.get();
    if (left > 0 && in && in->boostUsed && bCheck == 0) {
        b = 0;
        if (m) m->boost = 1;
        bCheck = 1;
    }
}

Routine VehicleMenu::CallBoostPanel() {
    const bool held = mInput && mInput->boostUsed;
    // b0 opens the shop once per press: it is set when the panel opens and cleared by a call that
    // finds the button released.
    if (!held) b0 = 0;
    Log("b0", b0);
    ShowObject(boostButton, true);
    if (held && b0 == 0) {
        StartRoutine(Menues(kShopPanel));
        StartRoutine(wait(1));
        b0 = 1;
        // Keeps the sound to one play until BoostControll takes a charge again.
        if (d == 0) {
            if (AudioSource* src = audioSource.get(); src && noBoostSnd) src->PlayOneShot(noBoostSnd);
            d = 1;
        }
        co_await WaitFrame{};
    }
}

void VehicleMenu::ShiftGear(int gear) {
    // The cast gives null for an unset or continuous transmission, which then ignores the request.
    if (GearboxTransmission* g = dynamic_cast<GearboxTransmission*>(trans.get())) g->Shift(gear);
}

void VehicleMenu::ChangeGear() {
    // Writes gear 0, shown as "Gear: R", directly instead of going through Shift.
    if (GearboxTransmission* g = dynamic_cast<GearboxTransmission*>(trans.get())) g->currentGear = 0;
}

// ---- start countdown and righting ----------------------------------------------------------------

Routine VehicleMenu::SetStartCounterText() {
    for (const char* step : {"3", "2", "1", "Start"}) {
        SetText(gameStartText, step);
        co_await WaitSeconds{kCountdownStep};
    }
    // The bodies are freed after "Start" has stood for its second, about 4 s into the race.
    for (const Handle<RigidBody>& body : rigidBodies)
        if (RigidBody* rbody = body.get()) rbody->isKinematic = false;
    // Ends the "Start" state. If the text stayed, Update would close every panel each frame and no
    // pause could open.
    SetText(gameStartText, "");
    if (Text* t = gameStartText.get()) t->gameObject().SetActive(false);
}

// For a turn about one axis the component is the sine of half the angle, so 0.15 is about 17
// degrees in x and 0.3 about 35 degrees in z.
bool VehicleMenu::Tilted(const Quat& q) { return q.x > 0.15f || q.x < -0.15f || q.z > 0.3f || q.z < -0.3f; }

Quat VehicleMenu::Righted(const Quat& q) {
    const float len = std::sqrt(q.y * q.y + q.z * q.z);
    // The test avoids dividing by almost nothing. With y 0.3 and z 0.4 the length is 0.5 and the
    // parts become 0.6 and 0.8, a rotation of length 1.
    if (len > 1e-4f) return {0, q.y / len, 0, q.z / len};
    // Pitched with no roll and no turn: stand it on its wheels along its own heading.
    Vec3 fwd = q * Vec3{0, 0, 1};
    fwd.y = 0;
    // With the nose straight up, no horizontal heading is left. The vehicle's own up axis then
    // points backwards, so its negative gives the heading.
    if (fwd.sqrMagnitude() < 1e-8f) {
        fwd = q * Vec3{0, 1, 0};
        fwd = Vec3{-fwd.x, 0, -fwd.z};
    }
    return fwd.sqrMagnitude() < 1e-8f ? Quat::identity() : LookRotation(fwd.normalized(), Vec3::up());
}

Routine VehicleMenu::RespawnVehicle() {
    // Tilt is tested now and again after the wait, so a vehicle that lands on its wheels in the
    // meantime keeps its rotation.
    if (!vp || !vp->tr || !Tilted(vp->tr->localRotation())) co_return;
    co_await WaitSeconds{kRightingWait};
    // Fetched again after the wait, because the vehicle may be gone by then.
    VehicleParent* h = vp.get();
    if (!h || !h->tr) co_return;
    const Quat q = h->tr->localRotation();
    if (Tilted(q)) h->tr->SetLocalRotation(Righted(q));
}

// ---- chase vehicles ------------------------------------------------------------------------------

GameObject* VehicleMenu::SpawnChaser(const TemplateRef& tmpl, Vec3 pos) {
    // A null result tells the caller that nothing was created, so failed spawns are not counted.
    if (!tmpl) return nullptr;
    GameObject* chaser = Component::engine().Instantiate(*tmpl.data, pos, LookRotation(spawnRot, WorldUp()));
    if (!chaser) return nullptr;
    if (FollowAI* ai = chaser->GetComponent<FollowAI>()) ai->target = newVehicle;
    return chaser;
}

void VehicleMenu::SpawnChaseVehicle() {
    if (chaseCarSpawnTime != 0) return;
    // Restarted before the other tests, so calls queued close together pass at most about once per
    // second of game time.
    chaseCarSpawnTime = 1;
    // One chaser is the limit for a race, since nothing here lowers chaseCarNum again.
    if (chaseCarNum > 0 || chaseVehicle.empty()) return;
    const int v = TemplateIndex(StoredInt(kVehicleIndex), chaseVehicle.size(), "chaseVehicle");
    // Offset along world z whatever spawnRot says: a spawn point at z 100 puts the chaser at 85.
    const Vec3 pos{spawnPoint.x, spawnPoint.y, spawnPoint.z - kChaseBehind};
    if (SpawnChaser(chaseVehicle[size_t(v)], pos)) ++chaseCarNum;
}

void VehicleMenu::SpawnChaseVehicleDamage() {
    if (chaseCarSpawnTime != 0) return;
    chaseCarSpawnTime = 1;
    // Shares the timer with SpawnChaseVehicle but not its count, and appears at the spawn point
    // itself.
    SpawnChaser(chaseVehicleDamage, spawnPoint);
}

} // namespace fr
