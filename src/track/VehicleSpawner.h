#pragma once
// Puts the vehicles of a test scene on the track when the scene wakes: the player's vehicle from
// the template chosen by the saved "VehicleIndex" (an index without a template falls back to 0),
// bound to the chase camera, and AI vehicles at their spawn points, each sent to the first waypoint
// ahead of it.
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class CameraControl;
class TrackBuilder;

class VehicleSpawner : public Component {
  public:
    // ---- settings
    std::vector<TemplateRef> templates;            ///< player vehicles by garage index
    Handle<GameObject> spawnPoint;                 ///< where the player starts; empty: this object
    Handle<CameraControl> cameraControl;           ///< chase camera given the player as target
    std::vector<TemplateRef> aiTemplates;          ///< AI vehicles, one per spawn point (cycled)
    std::vector<Handle<GameObject>> aiSpawnPoints; ///< where the AI vehicles start
    Handle<TrackBuilder> track;                    ///< gives the AI vehicles their first waypoint

    // ---- state
    int vehicleIndex = 0;               ///< index used for the player
    Handle<GameObject> player;          ///< the player's vehicle
    std::vector<Handle<GameObject>> ai; ///< the AI vehicles

    /// The template index to use for a stored index: itself when a template exists, else 0.
    static int UsableIndex(int stored, int templateCount);

    void Awake() override;

  private:
    void SpawnPlayer();
    void SpawnAI();
};

} // namespace fr
