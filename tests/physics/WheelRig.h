#pragma once
// A small car for wheel tests: a root with a body and a hub, suspensions with a wheel, rim and tyre
// each, and a static ground box; stepped at a fixed 0.02 s with the step factor F = 2.
#include <string>
#include <vector>

#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "vehicle/DriveForce.h"
#include "vehicle/VehicleParent.h"
#include "vehicle/VehicleWorld.h"
#include "world/GlobalControl.h"

namespace fr::test {

struct WheelRig : VehicleWorld {
    GameObject* root = nullptr;
    RigidBody* rb = nullptr;
    VehicleParent* vp = nullptr;
    std::vector<Suspension*> s;
    std::vector<Wheel*> w;

    /// The car's root at `height`; gravity off unless asked, so a test controls the motion.
    explicit WheelRig(float height = 1.0f, bool gravity = false) {
        PhysicsSettings::Get().Reset();
        GlobalControl::ignoreWheelCastLayer = Physics::NameToLayer("Ignore Wheel Cast");
        GlobalControl::wheelCastMaskStatic = LayerMask{~(1u << GlobalControl::ignoreWheelCastLayer)};
        GlobalControl::frictionlessMatStatic = PhysicsMaterial{0, 0, 0};
        e.GetSystem<PhysicsWorld>();
        root = e.CreateObject("Car");
        root->transform().SetPosition({0, height, 0});
        root->AddComponent<BoxCollider>()->size = {1.6f, 0.4f, 3.6f};
        rb = root->AddComponent<RigidBody>();
        rb->mass = 1000;
        rb->useGravity = gravity;
        rb->angularDrag = 0;
        vp = root->AddComponent<VehicleParent>();
    }

    /// A suspension at `local` (car frame) on the right (axle towards +x) or left side, with its wheel.
    Wheel* AddWheel(Vec3 local, bool right, float travel = 0.5f, float springForce = 0) {
        GameObject* so = e.CreateObject("Suspension " + std::to_string(s.size()), &root->transform());
        so->transform().SetLocalPosition(local);
        so->transform().SetLocalEulerAngles({0, right ? 90.0f : -90.0f, 0});
        so->AddComponent<DriveForce>();
        Suspension* sp = so->AddComponent<Suspension>();
        sp->suspensionDistance = travel;
        sp->springForce = springForce;
        GameObject* wo = e.CreateObject("Wheel", &so->transform());
        wo->AddComponent<DriveForce>();
        Wheel* wh = wo->AddComponent<Wheel>();
        wh->tireRadius = 0.35f, wh->rimRadius = 0.25f, wh->tireWidth = 0.25f, wh->rimWidth = 0.2f;
        GameObject* rim = e.CreateObject("Rim", &wo->transform());
        e.CreateObject("Tire", &rim->transform());
        sp->wheel = wh;
        vp->wheels.push_back(wh);
        s.push_back(sp);
        w.push_back(wh);
        return wh;
    }
    /// Four wheels at the corners of a 1.6 m x 2.6 m wheelbase, `y` below the root.
    void AddFourWheels(float y = -0.3f, float travel = 0.5f, float springForce = 0) {
        AddWheel({0.8f, y, 1.3f}, true, travel, springForce);
        AddWheel({-0.8f, y, 1.3f}, false, travel, springForce);
        AddWheel({0.8f, y, -1.3f}, true, travel, springForce);
        AddWheel({-0.8f, y, -1.3f}, false, travel, springForce);
    }

    /// A static box whose top face is at y = 0.
    GameObject* Ground(float dynamicFriction = 0.6f, Vec3 size = {400, 1, 400}, const char* tag = nullptr) {
        GameObject* g = e.CreateObject("Ground");
        g->transform().SetPosition({0, -0.5f, 0});
        BoxCollider* b = g->AddComponent<BoxCollider>();
        b->size = size;
        b->material.dynamicFriction = dynamicFriction;
        if (tag) g->tag = tag;
        return g;
    }

    DriveForce& SuspensionDrive(size_t i) { return *s[i]->GetComponent<DriveForce>(); }
};

} // namespace fr::test
