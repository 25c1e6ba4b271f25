/*
 * Populates the scene in Awake: the track is built, then the player's vehicle and the AI vehicles
 * are instantiated from their templates. The track comes first because SpawnAI asks it for the
 * waypoint ahead of each AI start. A missing template or a failed instantiation skips that vehicle
 * and the rest carries on, so player may stay empty.
 */
#include "track/VehicleSpawner.h"

#include "camera/CameraControl.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/store/PrefStore.h"
#include "track/TrackBuilder.h"
#include "vehicle/FollowAI.h"
#include "vehicle/VehicleWaypoint.h"

namespace fr {

FR_COMPONENT(VehicleSpawner, t) {
    t.Field("templates", &VehicleSpawner::templates);
    t.Field("spawnPoint", &VehicleSpawner::spawnPoint);
    t.Field("cameraControl", &VehicleSpawner::cameraControl);
    t.Field("aiTemplates", &VehicleSpawner::aiTemplates);
    t.Field("aiSpawnPoints", &VehicleSpawner::aiSpawnPoints);
    t.Field("track", &VehicleSpawner::track);
    t.Field("vehicleIndex", &VehicleSpawner::vehicleIndex);
    t.Field("player", &VehicleSpawner::player);
}

int VehicleSpawner::UsableIndex(int stored, int templateCount) {
    return stored >= 0 && stored < templateCount ? stored : 0;
}

void VehicleSpawner::Awake() {
    if (TrackBuilder* tb = track.get()) tb->Build();
    SpawnPlayer();
    SpawnAI();
}

void VehicleSpawner::SpawnPlayer() {
    if (templates.empty()) return;
    int stored = Prefs().GetInt("VehicleIndex", 0);
    // With 3 templates a stored 2 stays 2, while 3 or -1 becomes 0; the preference itself is not
    // rewritten.
    vehicleIndex = UsableIndex(stored, int(templates.size()));
    if (vehicleIndex != stored) Log("VehicleIndex out of range, using", vehicleIndex);
    const TemplateRef& t = templates[size_t(vehicleIndex)];
    if (!t) {
        LogError("spawn", "no template for vehicle " + std::to_string(vehicleIndex));
        return;
    }
    Transform& at = spawnPoint ? spawnPoint->transform() : transform();
    GameObject* car = engine().Instantiate(*t.data, at.position(), at.rotation());
    if (!car) return;
    player = car;
    if (CameraControl* cam = cameraControl.get()) {
        cam->target = car;
        // A camera that has started already binds now; one that has not binds when it starts.
        if (cam->started()) cam->Initialize();
    }
}

void VehicleSpawner::SpawnAI() {
    if (aiTemplates.empty()) return;
    for (size_t k = 0; k < aiSpawnPoints.size(); ++k) {
        GameObject* at = aiSpawnPoints[k].get();
        // Templates repeat when there are more start points than templates: with 2 templates,
        // start 3 uses template 1. An empty template skips its start instead of trying the next
        // one.
        const TemplateRef& t = aiTemplates[k % aiTemplates.size()];
        if (!at || !t) continue;
        GameObject* car =
            engine().Instantiate(*t.data, at->transform().position(), at->transform().rotation());
        if (!car) continue;
        ai.emplace_back(car);
        // Without a driver, a track or a waypoint ahead the vehicle is still spawned and its
        // target stays as instantiated.
        if (FollowAI* driver = car->GetComponent<FollowAI>(); driver && track)
            if (VehicleWaypoint* w = track->WaypointAhead(at->transform().position()))
                driver->target = &w->gameObject();
    }
}

} // namespace fr
