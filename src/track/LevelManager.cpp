/*
 * Fills the race track with AI cars and pickups and keeps the sound setting applied. Start turns
 * the path object into pathPoints, sets up a repeating call for each pickup kind and places the AI
 * cars at once, so GetChildPoints has to run first. The pickup methods check their own condition
 * and hand over to TrySpawn, which compares the last picks of the kinds to keep them apart. Update
 * finds the player, on whose progress gems and boosts wait, and mutes or unmutes the audio
 * sources.
 */
#include "track/LevelManager.h"

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Slider.h"
#include "progress/PrefKeys.h"
#include "vehicle/FollowAI.h"
#include "vehicle/RaceLink.h"
#include "vehicle/VehicleParent.h"

namespace fr {

FR_COMPONENT(LevelManager, t) {
    t.Field("gems", &LevelManager::gems);
    t.Field("feulPickup", &LevelManager::feulPickup);
    t.Field("cashPickup", &LevelManager::cashPickup);
    t.Field("boost", &LevelManager::boost);
    t.Field("repairKit", &LevelManager::repairKit);
    t.Field("path", &LevelManager::path);
    t.Field("cashPickupCounter", &LevelManager::cashPickupCounter);
    t.Field("totalCashPickups", &LevelManager::totalCashPickups);
    t.Field("feulPickupCounter", &LevelManager::feulPickupCounter);
    t.Field("totalFeulPickups", &LevelManager::totalFeulPickups);
    t.Field("gemPickupCounter", &LevelManager::gemPickupCounter);
    t.Field("boostPickupCounter", &LevelManager::boostPickupCounter);
    t.Field("repairPickupCounter", &LevelManager::repairPickupCounter);
    t.Field("indexCashPickup", &LevelManager::indexCashPickup);
    t.Field("indexFeulPickup", &LevelManager::indexFeulPickup);
    t.Field("indexGemPickup", &LevelManager::indexGemPickup);
    t.Field("indexBoostPickup", &LevelManager::indexBoostPickup);
    t.Field("indexRepairPickup", &LevelManager::indexRepairPickup);
    t.Field("chaseCarsAI0", &LevelManager::chaseCarsAI0);
    t.Field("chaseCarsAI2", &LevelManager::chaseCarsAI2);
    t.Field("chaseCarsAI4", &LevelManager::chaseCarsAI4);
}

namespace {

constexpr float kCashSpread = 1, kCashLift = 1.5f;
constexpr float kFuelSpread = 4, kFuelLift = 1.0f;
constexpr float kOtherSpread = 4, kOtherLift = 1.5f;
constexpr int kAiSpacing = 10; ///< path points between AI vehicles

// Parents come before their children, so the object passed in first lands at index 0.
void CollectActive(Transform& t, std::vector<Transform*>& out) {
    if (!t.gameObject().activeSelf()) return; // an inactive object hides its whole subtree
    out.push_back(&t);
    for (Transform* c : t.children()) CollectActive(*c, out);
}

} // namespace

void LevelManager::Start() {
    if (GameObject* canvas = engine().FindWithTag("Canvas")) vehicleMenu = canvas->GetComponent<RaceLink>();
    GetChildPoints();
    InvokeRepeating("SpawnCashPickups", 2, 1, [this] { SpawnCashPickups(); });
    InvokeRepeating("SpawnFuelPickups", 3, 1.5f, [this] { SpawnFuelPickups(); });
    InvokeRepeating("SpawnGemPickups", 2, 1, [this] { SpawnGemPickups(); });
    InvokeRepeating("SpawnBoostPickups", 2, 1, [this] { SpawnBoostPickups(); });
    InvokeRepeating("SpawnRepairPickups", 2, 1, [this] { SpawnRepairPickups(); });
    // The second list is not used by the callee. Vehicles 0 and 1 get chaseCarsAI0, 2 and 3 both
    // get chaseCarsAI2, and 4 gets chaseCarsAI4.
    SpawnAIvehicles(chaseCarsAI0, {}, chaseCarsAI2, chaseCarsAI2, chaseCarsAI4,
                    Prefs().GetInt(kVehicleIndex, 0));
}

void LevelManager::GetChildPoints() {
    pathPoints.clear();
    GameObject* p = path.get();
    // The walk below tests objects from the path downwards, so an inactive ancestor has to be
    // caught here.
    if (!p || !p->activeInHierarchy()) return;
    std::vector<Transform*> all;
    CollectActive(p->transform(), all);
    const int n = int(all.size());
    // Leaves out the path object itself and the last four entries: 20 collected transforms give
    // the 15 points from 1 to 15, and 5 or fewer give none.
    for (int i = 1; i <= n - 5; ++i) pathPoints.emplace_back(&all[size_t(i)]->gameObject());
}

void LevelManager::TrySpawn(int& index, int lo, int hi, float spread, float lift, const TemplateRef& tmpl,
                            int& counter) {
    if (hi <= lo) return; // a path too short for this kind
    Random& rnd = engine().random;
    const int k = rnd.RangeExclusive(lo, hi);
    const int* others[] = {&indexCashPickup, &indexFeulPickup, &indexGemPickup, &indexBoostPickup,
                           &indexRepairPickup};
    // index refers to one of these five members, so the address test skips the kind's own last
    // pick. When another kind holds k, nothing is placed and the counter stays, which lets a later
    // call try again.
    for (const int* o : others)
        if (o != &index && *o == k) {
            index = k;
            return;
        }
    index = k;
    GameObject* point = pathPoints[size_t(k)].get();
    if (!point) return;
    Vec3 p = point->transform().position();
    // A point at x = 10 with a spread of 4 gives an x between 6 and 14; the height follows the
    // point and not the ground at the shifted spot.
    float x = rnd.Range(p.x - spread, p.x + spread);
    float z = rnd.Range(p.z - spread, p.z + spread);
    // Pickups stand upright: no rotation (a zero quaternion would not be one).
    if (tmpl) engine().Instantiate(*tmpl.data, {x, p.y + lift, z}, Quat::identity());
    // An empty template counts too, so a kind without one also stops at its limit.
    ++counter;
}

void LevelManager::SpawnCashPickups() {
    if (cashPickupCounter >= totalCashPickups) return;
    const int n = int(pathPoints.size());
    TrySpawn(indexCashPickup, 2, n - 1, kCashSpread, kCashLift, cashPickup, cashPickupCounter);
}

void LevelManager::SpawnFuelPickups() {
    if (feulPickupCounter >= totalFeulPickups) return;
    const int n = int(pathPoints.size());
    // Keeps clear of both ends of the path; with fewer than 12 points, n - 6 is not above 5 and
    // TrySpawn gives up.
    TrySpawn(indexFeulPickup, 5, n - 6, kFuelSpread, kFuelLift, feulPickup, feulPickupCounter);
}

void LevelManager::SpawnGemPickups() {
    const VehicleParent* player = vehicleParent.get();
    // vehicleParent is filled in by Update once the player is found. A placed gem raises the
    // counter to 1, which rules out a second while it stays there.
    if (gemPickupCounter != 0 || !player || player->finishCounter != 2) return;
    const int n = int(pathPoints.size());
    TrySpawn(indexGemPickup, 5, n - 6, kOtherSpread, kOtherLift, gems, gemPickupCounter);
}

void LevelManager::SpawnBoostPickups() {
    const VehicleParent* player = vehicleParent.get();
    if (boostPickupCounter != 0 || !player || player->finishCounter != 1) return;
    const int n = int(pathPoints.size());
    TrySpawn(indexBoostPickup, 5, n - 6, kOtherSpread, kOtherLift, boost, boostPickupCounter);
}

void LevelManager::SpawnRepairPickups() {
    // Negating the comparison also rejects a NaN health, which a plain >= test would let through.
    if (repairPickupCounter != 0 || !(PlayerHealth() < kRepairBelowHealth)) return;
    const int n = int(pathPoints.size());
    TrySpawn(indexRepairPickup, 5, n - 6, kOtherSpread, kOtherLift, repairKit, repairPickupCounter);
}

float LevelManager::PlayerHealth() const {
    if (const RaceLink* m = vehicleMenu.get())
        if (const Slider* s = m->healthSlider.get()) return s->value();
    return 1;
}

void LevelManager::SpawnAIvehicles(const std::vector<TemplateRef>& vehicles0, const std::vector<TemplateRef>&,
                                   const std::vector<TemplateRef>& vehicles2,
                                   const std::vector<TemplateRef>& vehicles3,
                                   const std::vector<TemplateRef>& vehicles4, int vIndex) {
    // An index outside 0 to 4 selects no list and places no cars.
    const std::vector<TemplateRef>* set = vIndex == 0 || vIndex == 1 ? &vehicles0
                                          : vIndex == 2              ? &vehicles2
                                          : vIndex == 3              ? &vehicles3
                                          : vIndex == 4              ? &vehicles4
                                                                     : nullptr;
    if (!set) return;
    const int n = int(pathPoints.size());
    for (size_t j = 0; j < set->size(); ++j) {
        const int i = kAiSpacing * int(j);
        // The car stands on point i + 1 and heads for i + 2, so both must exist: with 15 points,
        // cars 0 and 1 take points 1 and 11, and car 2 would need 21.
        if (!(i + 1 < n - 1)) continue;
        const TemplateRef& t = (*set)[j];
        GameObject* at = pathPoints[size_t(i + 1)].get();
        if (!t || !at) continue;
        GameObject* car =
            engine().Instantiate(*t.data, at->transform().position(), at->transform().rotation());
        if (!car) continue;
        if (FollowAI* ai = car->GetComponent<FollowAI>()) ai->target = pathPoints[size_t(i + 2)];
    }
}

void LevelManager::Update() {
    // Repeated on each update so that sources activated later follow the setting too; a missing
    // setting reads as 0 and mutes.
    if (Prefs().GetInt(kSound, 0) != 0)
        UnMuteSound();
    else
        muteSound();
    VehicleParent* player = vehicleParent.get();
    if (!player) {
        if (GameObject* o = engine().FindWithTag("Player")) vehicleParent = o->GetComponent<VehicleParent>();
        return;
    }
    if (player->finishCounter == 3) {
        cashPickupCounter = 0;
        totalCashPickups = 7;
        feulPickupCounter = 0;
        totalFeulPickups = 1;
    }
}

void LevelManager::muteSound() { SetAllSources(true); }

void LevelManager::UnMuteSound() { SetAllSources(false); }

void LevelManager::SetAllSources(bool muted) {
    const AudioSystem* audio = engine().FindSystem<AudioSystem>();
    if (!audio) return;
    for (size_t i = 0, n = audio->sourceCount(); i < n; ++i) {
        AudioSource* s = audio->source(i);
        if (!s || !s->gameObject().activeInHierarchy()) continue;
        s->mute = muted;
        // Volume is overwritten along with mute, so a level set elsewhere on an active source does
        // not last past the next update.
        s->volume = muted ? 0.0f : 1.0f;
    }
}

} // namespace fr
