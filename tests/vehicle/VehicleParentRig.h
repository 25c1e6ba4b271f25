#pragma once
// A bare vehicle for drivetrain tests: a root with a body and a hub, parts added as children, stepped
// at a fixed 0.02 s with the step factor F = 2 and world up along +y.
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/physics/RigidBody.h"
#include "platform/store/PrefStore.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"
#include "world/TimeMaster.h"

namespace fr::test {

struct VehicleParentRig {
    static constexpr double kStep = 0.02;

    ScopedPrefs prefs;
    Engine e;
    GameObject* root = nullptr;
    RigidBody* rb = nullptr;
    VehicleParent* vp = nullptr;

    /// `liveHub` off keeps the hub's own step from running, so a test can set its motion state by hand.
    explicit VehicleParentRig(bool liveHub = true) {
        TimeMaster::inverseFixedTimeFactor = 2;
        TimeMaster::fixedTimeFactor = 0.5f;
        GlobalControl::worldUpDir = Vec3::up();
        e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Off}));
        root = e.CreateObject("Car");
        rb = root->AddComponent<RigidBody>();
        rb->useGravity = false;
        vp = root->AddComponent<VehicleParent>();
        if (!liveHub) vp->SetEnabled(false);
    }

    GameObject* Child(const std::string& name, GameObject* parent = nullptr) {
        return e.CreateObject(name, &(parent ? parent : root)->transform());
    }

    /// One frame of one physics step.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) e.Frame(kStep);
    }
};

} // namespace fr::test
