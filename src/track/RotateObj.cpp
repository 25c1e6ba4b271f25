/*
 * Turns the object about its own up axis each physics step, negating speed times the step length
 * in seconds.
 */
#include "track/RotateObj.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(RotateObj, t) { t.Field("speed", &RotateObj::speed); }

void RotateObj::FixedUpdate() {
    Log("rot", transform().rotation().y);
    transform().Rotate(Vec3::up(), -(engine().time.fixedDeltaTime * speed), Space::Self);
}

} // namespace fr
