#pragma once
// Fills a race with content along the level's path: turns the children of the path object into
// path points, spawns pickups of five kinds at random path points on repeating timers (cash and
// fuel throughout, a boost pickup in the first sector of a lap, a revive gem in the second, a repair
// kit once the player's health is below three quarters), places the AI set that goes with the
// player's vehicle, and applies the stored sound setting to every audio source every frame.
// Lives on the scene object named "GamePlayMobile".
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class RaceLink;
class VehicleParent;

class LevelManager : public Component {
  public:
    // ---- settings
    TemplateRef gems;        ///< revive gem pickup
    TemplateRef feulPickup;  ///< fuel pickup
    TemplateRef cashPickup;  ///< cash pickup
    TemplateRef boost;       ///< boost pickup
    TemplateRef repairKit;   ///< repair kit pickup
    Handle<GameObject> path; ///< parent of the path's point objects
    // ---- state
    std::vector<Handle<GameObject>> pathPoints; ///< the path points' objects, built at start
    int cashPickupCounter = 0;                  ///< cash pickups spawned in the current allowance
    int totalCashPickups = 10;                  ///< cash allowance
    int feulPickupCounter = 0;                  ///< fuel pickups spawned in the current allowance
    int totalFeulPickups = 5;                   ///< fuel allowance
    int gemPickupCounter = 0;                   ///< gem pickups spawned this race
    int boostPickupCounter = 0;                 ///< boost pickups spawned this race
    int repairPickupCounter = 0;                ///< repair kits spawned this race
    Handle<RaceLink> vehicleMenu;               ///< the race controller, looked up at start
    Handle<VehicleParent> vehicleParent;        ///< the player's hub, looked up every frame until found
    int indexCashPickup = 0;                    ///< path index last drawn for cash
    int indexFeulPickup = 0;                    ///< path index last drawn for fuel
    int indexGemPickup = 0;                     ///< path index last drawn for the gem
    int indexBoostPickup = 0;                   ///< path index last drawn for boost
    int indexRepairPickup = 0;                  ///< path index last drawn for the repair kit
    // ---- settings
    std::vector<TemplateRef> chaseCarsAI0; ///< AI set for vehicle indices 0 and 1
    std::vector<TemplateRef> chaseCarsAI2; ///< AI set for vehicle indices 2 and 3
    std::vector<TemplateRef> chaseCarsAI4; ///< AI set for vehicle index 4

    static constexpr float kRepairBelowHealth = 0.75f; ///< health under which the repair kit spawns

    /// Builds pathPoints from the path object's hierarchy: the active transforms depth first, the path
    /// object itself and the last four left out.
    void GetChildPoints();
    void SpawnCashPickups();
    void SpawnFuelPickups();
    void SpawnGemPickups();
    void SpawnBoostPickups();
    void SpawnRepairPickups();
    /// Spawns the set for `vIndex` (0 and 1: vehicles0, 2: vehicles2, 3: vehicles3, 4: vehicles4)
    /// ten path points apart from point 1, each aimed at the point after its own.
    void SpawnAIvehicles(const std::vector<TemplateRef>& vehicles0, const std::vector<TemplateRef>& vehicles1,
                         const std::vector<TemplateRef>& vehicles2, const std::vector<TemplateRef>& vehicles3,
                         const std::vector<TemplateRef>& vehicles4, int vIndex);
    void muteSound();
    void UnMuteSound();

    /// The player's health as the race controller shows it; 1 without a race controller.
    float PlayerHealth() const;

    void Start() override;
    void Update() override;

  private:
    /// One spawn attempt: draws k in [lo, hi) into `index`, gives up when another kind's last draw
    /// is k, else spawns `tmpl` around path point k and counts it. An empty range draws nothing.
    void TrySpawn(int& index, int lo, int hi, float spread, float lift, const TemplateRef& tmpl,
                  int& counter);
    void SetAllSources(bool muted);
};

} // namespace fr
