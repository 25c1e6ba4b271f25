#pragma once
// A hover vehicle with a hand-set hub: a body with gravity off, hover units as children, and a
// static ground slab whose top is at y = 0. Each Step() is one 0.02 s frame of one physics step.
#include "physics/HoverWheel.h"
#include "platform/physics/Collider.h"
#include "vehicle/VehicleParentRig.h"
#include "world/GlobalControl.h"

namespace fr::test {

struct HoverRig : VehicleParentRig {
    GameObject* ground = nullptr;

    HoverRig() : VehicleParentRig(false) {
        GlobalControl::wheelCastMaskStatic = kAllLayers;
        vp->hover = true;
        ground = e.CreateObject("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {100, 1, 100};
    }

    /// A unit at `height` above the body's origin, its forward along the vehicle's left
    /// (flippedSideFactor 1), so its x axis runs along the vehicle's forward.
    HoverWheel* Unit(float height, float hoverDistance = 1) {
        GameObject* o = Child("Hover Unit");
        o->transform().SetLocalPosition({0, height, 0});
        o->transform().SetLocalRotation(Euler(0, -90, 0));
        HoverWheel* w = o->AddComponent<HoverWheel>();
        w->hoverDistance = hoverDistance;
        vp->hoverWheels.push_back(w);
        return w;
    }
};

} // namespace fr::test
