#pragma once
// The garage: five vehicles shown one at a time, "Next"/"Previous" to browse, the lock control
// ("Lock") of a vehicle not yet owned opening the confirmation, not-enough-cash or
// not-enough-experience panel, "Yes"/"No" on them, the gift panel with its rewarded video
// ("Gift", "WatchVideo": 5000 cash when watched to the end), "Select" and "Back".
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/VideoAds.h"
#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvents.h"
#include "progress/ProgressRules.h"

namespace fr {

class VehicleSelection : public Component, public IButtonHandler {
  public:
    // settings
    std::vector<Handle<GameObject>> vSpecifcations; ///< figures panel of each vehicle
    Handle<Text> cashText;                          ///< shows "TotalCash"
    Handle<Text> expText;                           ///< shows "TotalExp"
    std::vector<Handle<Text>> priceTexts;           ///< price label of each vehicle
    std::vector<Handle<GameObject>> vehicles;       ///< showroom model of each vehicle (five)
    Handle<GameObject> goLock;                      ///< lock control, shown while the vehicle is not owned
    Handle<GameObject> pConfirm;                    ///< purchase confirmation ("Yes", "No")
    Handle<GameObject> pNoCash;                     ///< not-enough-cash panel
    Handle<GameObject> pNoExp;                      ///< not-enough-experience panel
    Handle<GameObject> buyButton;                   ///< shown in place of the lock while owned
    Handle<GameObject> pGift;                       ///< gift panel offering the rewarded video
    int v2Cash = 0, v3Cash = 0, v4Cash = 0, v5Cash = 0; ///< prices of vehicles 1..4, cash
    int v4Exp = 0, v5Exp = 0;                           ///< experience vehicles 3 and 4 need (never spent)
    Handle<AudioSource> audioSource;                    ///< plays the button click
    std::shared_ptr<AudioClip> btnClickSnd;
    std::string gameId; ///< the game's id on the video-ad service; empty: assets/settings/ads.json

    // state
    int vIndex = 0; ///< vehicle shown, 0..4

    static constexpr std::string_view kRewardPlacement = "rewardedVideo";

    void VehicleButtonEvents(const std::string& btnName);
    void Locker(int index);
    void CheckCash(int index);
    void UnlockVehicles(int index);
    Routine ShowAdWhenReady();
    /// The rewarded video's result: finished adds 5000 to "TotalCash". Works on the store alone, so
    /// a result that arrives after the garage has closed is still paid.
    static void HandleShowResult(ShowResult result);
    void LoadLevel(const std::string& levelName);
    VehiclePrices prices() const { return {v2Cash, v3Cash, v4Cash, v5Cash, v4Exp, v5Exp}; }

    void OnButtonClick(const std::string& buttonName) override { VehicleButtonEvents(buttonName); }
    void Start() override;
    void Update() override;

  private:
    void ShowTotals();
    void PlayClick();
    /// One of the three panels of a lock press (or none).
    void ShowPanels(bool confirm, bool noCash, bool noExp);
};

} // namespace fr
