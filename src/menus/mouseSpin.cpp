/*
 * Turns the object while the button is held. LookAt resets the rotation each frame, so the yaw
 * offset never builds up: movement 0.5 over 0.02 s turns it 1 degree.
 */
#include "menus/mouseSpin.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"

namespace fr {

FR_COMPONENT(mouseSpin, t) { t.Field("player", &mouseSpin::player); }

void mouseSpin::Update() {
    if (!Input::GetMouseButton(0)) return;
    GameObject* p = player.get();
    if (!p) return;
    Transform& t = transform();
    t.LookAt(p->transform().position());
    const Vec3 e = t.eulerAngles();
    const float h = Input::GetAxis("Mouse X");
    t.SetEulerAngles({e.x, e.y - kYawPerPointer * h * engine().time.deltaTime, e.z});
}

} // namespace fr
