/*
 * Drives the camera's look input from two named input axes for one frame and reads back what the
 * camera control received. The axes are overridden with fixed values, so no device is involved.
 */
#include <gtest/gtest.h>

#include "camera/BasicCameraInput.h"
#include "camera/CameraControl.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"

using namespace fr;

namespace {

TEST(BasicCameraInput, FeedsBothAxesOnlyWhenBothAreNamed) {
    struct Row {
        const char* x;
        const char* y;
        float wantX, wantY;
        const char* why;
    } rows[] = {
        {"Look X", "Look Y", 0.5f, -1, "both named"},
        {"Look X", "", 0.25f, 0.75f, "one name missing: inputs untouched"},
        {"", "", 0.25f, 0.75f, "switched off"},
    };
    for (const Row& r : rows) {
        Engine e;
        auto& input = e.GetSystem<InputSystem>();
        input.SetAxisOverride("Look X", 0.5f);
        input.SetAxisOverride("Look Y", -1);
        GameObject* o = e.CreateObject("Main Camera");
        auto* cc = o->AddComponent<CameraControl>();
        auto* in = o->AddComponent<BasicCameraInput>();
        in->xInputAxis = r.x;
        in->yInputAxis = r.y;
        // Starting values that neither axis supplies, so an input left alone can be told from one
        // that was overwritten.
        cc->SetInput(0.25f, 0.75f);
        e.Frame(e.time.fixedDeltaTime);
        // The camera control is found in every row, even with both names empty.
        EXPECT_EQ(in->cam.get(), cc) << r.why;
        EXPECT_FLOAT_EQ(cc->xInput, r.wantX) << r.why;
        EXPECT_FLOAT_EQ(cc->yInput, r.wantY) << r.why;
    }
}

} // namespace
