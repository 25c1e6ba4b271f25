/*
 * Copies the body's kinematic state, inverted, to the driver's enabled state, and acts on a change
 * alone, so between changes the driver's state is not touched.
 */
#include "track/HoldAtStart.h"

#include "platform/core/Reflection.h"
#include "platform/physics/RigidBody.h"
#include "vehicle/FollowAI.h"

namespace fr {

FR_COMPONENT(HoldAtStart, t) { t.Field("holding", &HoldAtStart::holding); }

void HoldAtStart::FixedUpdate() {
    const RigidBody* body = GetComponent<RigidBody>();
    FollowAI* driver = GetComponent<FollowAI>();
    if (!body || !driver) return;
    const bool held = body->isKinematic;
    if (held == holding) return;
    holding = held;
    driver->SetEnabled(!held);
}

} // namespace fr
