/*
 * Turns a linkage part on every update so that its forward axis points at a spot fixed in another
 * object's frame, and so follows that object as it moves or turns.
 */
#include "physics/SuspensionPart.h"

#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(SuspensionPart, t) {
    t.Field("connectObj", &SuspensionPart::connectObj);
    t.Field("isHub", &SuspensionPart::isHub);
    t.Field("solidAxle", &SuspensionPart::solidAxle);
    t.Field("connectPoint", &SuspensionPart::connectPoint);
    t.Field("initialConnectPoint", &SuspensionPart::initialConnectPoint);
}

void SuspensionPart::Start() { initialConnectPoint = connectPoint; }

void SuspensionPart::Update() {
    const GameObject* target = connectObj.get();
    if (!target || isHub) return;
    Transform& t = transform();
    const Vec3 aim = target->transform().TransformPoint(connectPoint) - t.position();
    // The length is squared, so the limit is 0.1 mm; any closer, the direction means nothing and
    // the last rotation stays.
    if (aim.sqrMagnitude() > 1e-8f)
        t.SetRotation(LookRotation(aim, t.parent() ? t.parent()->up() : Vec3::up()));
}

} // namespace fr
