/*
 * Runs the vehicle showroom: button names arrive at VehicleButtonEvents, which moves the shown
 * index, opens or closes panels, buys a vehicle or loads a scene. Update redraws from that index
 * and from the stored totals each frame, so handlers need only change state and the display
 * follows. The lock and buy controls are the exception: Locker and UnlockVehicles set them when
 * the index or ownership changes. Cash, experience and the chosen vehicle live in the preference
 * store, not in this component.
 */
#include "menus/VehicleSelection.h"

#include "menus/MenuSound.h"
#include "platform/ads/AdSettings.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/Application.h"
#include "platform/store/PrefStore.h"
#include "progress/PrefKeys.h"

namespace fr {

FR_COMPONENT(VehicleSelection, t) {
    t.Field("vSpecifcations", &VehicleSelection::vSpecifcations);
    t.Field("cashText", &VehicleSelection::cashText);
    t.Field("expText", &VehicleSelection::expText);
    t.Field("priceTexts", &VehicleSelection::priceTexts);
    t.Field("vehicles", &VehicleSelection::vehicles);
    t.Field("goLock", &VehicleSelection::goLock);
    t.Field("pConfirm", &VehicleSelection::pConfirm);
    t.Field("pNoCash", &VehicleSelection::pNoCash);
    t.Field("pNoExp", &VehicleSelection::pNoExp);
    t.Field("buyButton", &VehicleSelection::buyButton);
    t.Field("pGift", &VehicleSelection::pGift);
    t.Field("vIndex", &VehicleSelection::vIndex);
    t.Field("v2Cash", &VehicleSelection::v2Cash);
    t.Field("v3Cash", &VehicleSelection::v3Cash);
    t.Field("v4Cash", &VehicleSelection::v4Cash);
    t.Field("v5Cash", &VehicleSelection::v5Cash);
    t.Field("v4Exp", &VehicleSelection::v4Exp);
    t.Field("v5Exp", &VehicleSelection::v5Exp);
    t.Field("audioSource", &VehicleSelection::audioSource);
    t.Field("btnClickSnd", &VehicleSelection::btnClickSnd);
    t.Field("gameId", &VehicleSelection::gameId);
}

namespace {

// SetActive is called only on a real change, because Update comes through here every frame; an
// empty handle is ignored.
void Show(const Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get())
        if (o->activeSelf() != on) o->SetActive(on);
}

template <typename T>
void ShowOwner(const Handle<T>& h, bool on) {
    if (T* c = h.get())
        if (c->gameObject().activeSelf() != on) c->gameObject().SetActive(on);
}

bool Shown(const Handle<GameObject>& h) {
    const GameObject* o = h.get();
    return o && o->activeSelf();
}

} // namespace

// The garage opens on vehicle 0 and stores it as the choice, replacing the earlier one. Video ads
// are initialised here, before any button can ask for one.
void VehicleSelection::Start() {
    if (gameId.empty()) gameId = AdSettings::Get().gameId;
    VideoAds::Initialize(gameId, false);
    engine().time.timeScale = 1;
    vIndex = 0;
    Show(goLock, false);
    Show(buyButton, true);
    Prefs().SetInt(kVehicleIndex, 0);
    ShowTotals();
}

void VehicleSelection::Update() {
    ShowTotals();
    ApplySoundSetting(engine());
    // Only the shown vehicle's model, figures panel and price label are up.
    for (size_t i = 0; i < vehicles.size(); ++i) {
        const bool shown = int(i) == vIndex;
        Show(vehicles[i], shown);
        // The panel and label lists may be shorter than the vehicle list, hence the separate
        // bounds checks.
        if (i < vSpecifcations.size()) Show(vSpecifcations[i], shown);
        if (i < priceTexts.size()) ShowOwner(priceTexts[i], shown);
    }

    if (!Application::backButtonPressed()) return;
    // Back closes an open panel ("No"), else leaves the garage ("Back").
    const bool panelOpen = Shown(pConfirm) || Shown(pNoCash) || Shown(pNoExp) || Shown(pGift);
    // Going through the button handler gives the back key the same effects as the on-screen
    // buttons, click sound included.
    VehicleButtonEvents(panelOpen ? "No" : "Back");
}

void VehicleSelection::ShowTotals() {
    if (Text* t = cashText.get()) t->text = std::to_string(Prefs().GetInt(kTotalCash, 0));
    if (Text* t = expText.get()) t->text = std::to_string(Prefs().GetInt(kTotalExp, 0));
}

void VehicleSelection::VehicleButtonEvents(const std::string& btnName) {
    if (btnName == "Back") {
        LoadLevel("MainMenu");
    } else if (btnName == "Select") {
        LoadLevel("LevelSelection");
        // While the lock is showing, the vehicle on view is not stored, so the previously stored
        // index stays in force.
        if (!Shown(goLock)) Prefs().SetInt(kVehicleIndex, vIndex);
    } else if (btnName == "Next") {
        // Browsing wraps at both ends of 0..4: Next from 4 gives 0, and Previous from 0 gives 4.
        vIndex = vIndex + 1 > 4 ? 0 : vIndex + 1;
        Locker(vIndex);
    } else if (btnName == "Previous") {
        vIndex = vIndex - 1 < 0 ? 4 : vIndex - 1;
        Locker(vIndex);
    } else if (btnName == "Lock") {
        CheckCash(vIndex);
    } else if (btnName == "No") {
        Show(pConfirm, false);
        Show(pNoCash, false);
        Show(pNoExp, false);
        Show(pGift, false);
    } else if (btnName == "Yes") {
        Show(pConfirm, false);
        UnlockVehicles(vIndex);
    } else if (btnName == "Gift") {
        Show(pGift, true);
    } else if (btnName == "WatchVideo") {
        Show(pGift, false);
        StartRoutine(ShowAdWhenReady());
    }
    // Reached for every name, even one that matches no branch above.
    PlayClick();
}

// Vehicle 0 needs no ownership check and is stored as the choice as soon as it is browsed to; the
// others only switch the lock and buy controls here. Other indices change nothing.
void VehicleSelection::Locker(int index) {
    if (index == 0) {
        Show(goLock, false);
        Show(buyButton, true);
        Prefs().SetInt(kVehicleIndex, 0);
    } else if (index >= 1 && index <= 4) {
        const bool owned = IsVehicleOwned(Prefs(), index);
        Show(goLock, !owned);
        Show(buyButton, owned);
    }
}

void VehicleSelection::ShowPanels(bool confirm, bool noCash, bool noExp) {
    Show(pConfirm, confirm);
    Show(pNoCash, noCash);
    Show(pNoExp, noExp);
}

// Decides which panel a lock press opens and spends nothing; payment waits for "Yes". Cash is
// tested first, so a player short of both cash and experience sees the cash panel. Having exactly
// the price is enough.
void VehicleSelection::CheckCash(int index) {
    if (index == 0) {
        Show(goLock, false);
        Show(buyButton, true);
        return;
    }
    if (index < 1 || index > 4) return;
    // The leading zeros line both tables up with the vehicle index, so price[1] is v2Cash and
    // need[3] is v4Exp.
    const int price[] = {0, v2Cash, v3Cash, v4Cash, v5Cash};
    const int need[] = {0, 0, 0, v4Exp, v5Exp};
    if (Prefs().GetInt(kTotalCash, 0) < price[index])
        ShowPanels(false, true, false);
    else if (index >= 3 && Prefs().GetInt(kTotalExp, 0) < need[index])
        ShowPanels(false, false, true);
    else
        ShowPanels(true, false, false);
}

void VehicleSelection::UnlockVehicles(int index) {
    if (index == 0) {
        Show(goLock, false);
        Show(buyButton, true);
        Prefs().SetInt(kVehicleIndex, 0);
        return;
    }
    // The stored rules buy it ("VehicleIndex", then the price off "TotalCash", then its key) and
    // refuse what cannot be paid, so cash never goes below 0.
    if (BuyVehicle(Prefs(), index, prices())) {
        Show(goLock, false);
        Show(buyButton, true);
    }
}

// Checks once a frame until a video is ready, shows it, then ends, so the wait does not block the
// menu.
Routine VehicleSelection::ShowAdWhenReady() {
    for (;;) {
        if (VideoAds::IsReady()) {
            VideoAds::Show(kRewardPlacement, [](ShowResult r) { HandleShowResult(r); });
            co_return;
        }
        co_await WaitFrame{};
    }
}

void VehicleSelection::HandleShowResult(ShowResult result) {
    // Any result other than Finished is passed on as false.
    ApplyVideoReward(Prefs(), result == ShowResult::Finished);
}

void VehicleSelection::LoadLevel(const std::string& levelName) { engine().LoadSceneAsync(levelName); }

void VehicleSelection::PlayClick() {
    if (AudioSource* a = audioSource.get()) a->PlayOneShot(btnClickSnd);
}

} // namespace fr
