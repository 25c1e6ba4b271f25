/*
 * Builds a small world in which tyre marks and the sliding sound can be tested without driving
 * physics. The constructor fills the global mark settings and the surface table, then makes the
 * ground, the car, the wheel, the mark creator and the sound. A test sets the wheel's state with
 * Slide or Lift and then calls Frame, which moves the car and the contact point before it steps
 * the engine. The settings are static and shared, so each rig overwrites what the last one left.
 */
#pragma once
// One wheel on a static ground collider, its state set by hand each frame (the wheel itself does not
// run), with a tyre-mark creator and a sliding sound; strips of 20 edges' worth of vertices.
#include <memory>

#include "SilentEngine.h"
#include "effects/TireMarkCreate.h"
#include "effects/TireScreech.h"
#include "physics/GroundSurfaceMaster.h"
#include "physics/Wheel.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Collider.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"

namespace fr::test {

struct TireMarkRig : SilentEngine {
    static constexpr int kLength = 20;
    GameObject* car = nullptr;
    VehicleParent* vp = nullptr;
    Wheel* wheel = nullptr;
    TireMarkCreate* marks = nullptr;
    TireScreech* screech = nullptr;
    AudioSource* snd = nullptr;
    Collider* ground = nullptr;
    MaterialPtr tireMats[2] = {std::make_shared<Material>(), std::make_shared<Material>()};
    MaterialPtr rimMat = std::make_shared<Material>();

    explicit TireMarkRig(float gap = 0, float fade = -1) {
        GlobalControl::tireMarkLengthStatic = kLength;
        GlobalControl::tireMarkGapStatic = gap;
        GlobalControl::tireMarkHeightStatic = 0.02f;
        GlobalControl::tireFadeTimeStatic = fade;
        GroundSurface asphalt, grass, gravel;
        asphalt.name = "Asphalt", grass.name = "Grass", gravel.name = "Gravel";
        asphalt.tireSnd = Synth::Noise({.seed = 1});
        asphalt.rimSnd = Synth::Noise({.seed = 2});
        asphalt.tireRimSnd = Synth::Noise({.seed = 3});
        asphalt.leaveSparks = true;
        gravel.alwaysScrape = true;
        gravel.tireSnd = gravel.rimSnd = gravel.tireRimSnd = Synth::Noise({.seed = 4});
        // The position in this list is the surface number passed to Slide: 0 asphalt, 1 grass, 2
        // gravel. Only asphalt leaves sparks and only gravel always scrapes.
        GroundSurfaceMaster::surfaceTypesStatic = {asphalt, grass, gravel};
        ground = e.CreateObject("Ground")->AddComponent<BoxCollider>();
        car = e.CreateObject("Car");
        vp = car->AddComponent<VehicleParent>();
        // The vehicle and the wheel are disabled so that their own updates don't replace the state
        // set by hand.
        vp->SetEnabled(false);
        GameObject* wo = e.CreateObject("Wheel", &car->transform());
        wheel = wo->AddComponent<Wheel>();
        wheel->SetEnabled(false);
        wheel->tireWidth = 0.2f, wheel->rimWidth = 0.15f;
        marks = wo->AddComponent<TireMarkCreate>();
        // One tyre material for each of the first two surfaces, so a test can tell from a strip's
        // material where it was laid.
        marks->tireMarkMaterials = {tireMats[0], tireMats[1]};
        marks->rimMarkMaterials = {rimMat};
        vp->wheels = {wheel};
        GameObject* so = e.CreateObject("Tire Screech", &car->transform());
        snd = so->AddComponent<AudioSource>();
        snd->playOnAwake = false;
        screech = so->AddComponent<TireScreech>();
        // Starts grounded on asphalt without slip, so frames run before the first slide lay
        // nothing.
        Slide(0, 0);
    }
    /// The wheel on `surface` with a sideways slip, grounded, rolling forward.
    void Slide(float slip, int surface, float rpm = 100) {
        wheel->grounded = true;
        wheel->connected = true;
        wheel->sidewaysSlip = slip;
        wheel->forwardSlip = 0;
        wheel->rawRPM = rpm;
        wheel->contactPoint.grounded = true;
        wheel->contactPoint.col = ground;
        wheel->contactPoint.point = car->transform().position();
        wheel->contactPoint.normal = Vec3::up();
        wheel->contactPoint.surfaceType = surface;
        vp->groundedWheels = 1;
    }
    // Slip and rpm keep their values; only ground contact is lost, and Slide restores it.
    void Lift() {
        wheel->grounded = false;
        wheel->contactPoint.grounded = false;
        vp->groundedWheels = 0;
    }
    void Frame(int n = 1, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            // The car moves 0.2 forward before each step, so edges laid in successive frames lie
            // apart. The contact point has to follow before the engine runs, or the creator would
            // see the place of the frame before.
            car->transform().SetPosition(car->transform().position() + Vec3{0, 0, 0.2f});
            wheel->contactPoint.point = car->transform().position();
            e.Frame(dt);
        }
    }
    /// Active strips on the ground.
    int StripCount() const {
        int n = 0;
        // Pooled strips that are inactive are left out, so a faded strip no longer counts.
        for (Transform* c : ground->transform().children())
            if (c->gameObject().activeSelf()) ++n;
        return n;
    }
};

} // namespace fr::test
