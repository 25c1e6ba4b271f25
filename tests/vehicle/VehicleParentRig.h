#pragma once
// A bare vehicle for drivetrain tests: a root with a body and a hub, parts added as children, stepped
// at a fixed 0.02 s with the step factor F = 2 and world up along +y.
#include <string>

#include "platform/physics/RigidBody.h"
#include "vehicle/VehicleParent.h"
#include "vehicle/VehicleWorld.h"

namespace fr::test {

struct VehicleParentRig : VehicleWorld {
    GameObject* root = nullptr;
    RigidBody* rb = nullptr;
    VehicleParent* vp = nullptr;

    /// `liveHub` off keeps the hub's own step from running, so a test can set its motion state by hand.
    explicit VehicleParentRig(bool liveHub = true) {
        root = e.CreateObject("Car");
        rb = root->AddComponent<RigidBody>();
        rb->useGravity = false;
        vp = root->AddComponent<VehicleParent>();
        if (!liveHub) vp->SetEnabled(false);
    }

    GameObject* Child(const std::string& name, GameObject* parent = nullptr) {
        return e.CreateObject(name, &(parent ? parent : root)->transform());
    }
};

} // namespace fr::test
