/*
 * Copies the component's settings into static values at start, so other code can read them without
 * finding the object. Later changes to the instance fields don't reach those copies. Each physics
 * step refreshes the world up direction from gravity, and each frame polls for the restart button.
 */
#include "world/GlobalControl.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"

namespace fr {

FR_COMPONENT(GlobalControl, t) {
    t.Field("quickRestart", &GlobalControl::quickRestart);
    t.Field("wheelCastMask", &GlobalControl::wheelCastMask);
    t.Field("groundMask", &GlobalControl::groundMask);
    t.Field("damageMask", &GlobalControl::damageMask);
    t.Field("frictionlessMat", &GlobalControl::frictionlessMat);
    t.Field("tireMarkLength", &GlobalControl::tireMarkLength);
    t.Field("tireMarkGap", &GlobalControl::tireMarkGap);
    t.Field("tireMarkHeight", &GlobalControl::tireMarkHeight);
    t.Field("tireFadeTime", &GlobalControl::tireFadeTime);
    t.Field("initialFixedTime", &GlobalControl::initialFixedTime);
}

// Zero gravity has no direction to normalize, hence the separate case; gravity (0, -9.81, 0) gives
// (0, 1, 0).
Vec3 GlobalControl::UpFromGravity(Vec3 g) { return g == Vec3::zero() ? Vec3::up() : (-g).normalized(); }

void GlobalControl::Start() {
    initialFixedTime = engine().time.fixedDeltaTime;
    wheelCastMaskStatic = wheelCastMask;
    groundMaskStatic = groundMask;
    damageMaskStatic = damageMask;
    ignoreWheelCastLayer = Physics::NameToLayer("Ignore Wheel Cast");
    frictionlessMatStatic = frictionlessMat;
    // A setting of 0 or 1 is published as 2.
    tireMarkLengthStatic = std::max(tireMarkLength, 2);
    tireMarkGapStatic = tireMarkGap;
    tireMarkHeightStatic = tireMarkHeight;
    tireFadeTimeStatic = tireFadeTime;
}

void GlobalControl::Update() {
    if (!quickRestart || !Input::GetButtonDown("Restart")) return;
    Engine& e = engine();
    e.LoadSceneAsync(e.activeSceneName());
    e.time.timeScale = 1;
    // TimeMaster scales the step with timeScale, so both are restored together: at scale 0.5, a
    // 0.02 s step would have become 0.01 s.
    e.time.fixedDeltaTime = initialFixedTime;
}

void GlobalControl::FixedUpdate() { worldUpDir = UpFromGravity(Physics::gravity()); }

} // namespace fr
