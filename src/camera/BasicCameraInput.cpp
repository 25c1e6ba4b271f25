/*
 * Copies two named axes into the camera's xInput and yInput, which the camera reads in its own
 * physics step.
 */
#include "camera/BasicCameraInput.h"

#include "camera/CameraControl.h"
#include "platform/core/Reflection.h"
#include "platform/input/Input.h"

namespace fr {

FR_COMPONENT(BasicCameraInput, t) {
    t.Field("cam", &BasicCameraInput::cam);
    t.Field("xInputAxis", &BasicCameraInput::xInputAxis);
    t.Field("yInputAxis", &BasicCameraInput::yInputAxis);
}

void BasicCameraInput::Start() { cam = GetComponent<CameraControl>(); }

void BasicCameraInput::FixedUpdate() {
    CameraControl* c = cam.get();
    // With either axis name empty, the camera keeps the input it last had.
    if (!c || xInputAxis.empty() || yInputAxis.empty()) return;
    c->xInput = Input::GetAxis(xInputAxis);
    c->yInput = Input::GetAxis(yInputAxis);
}

} // namespace fr
