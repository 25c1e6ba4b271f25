#include "RenderTestUtil.h"
#include "platform/core/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSettings.h"

namespace fr::test {

class Sandbox : public OffscreenScene {
  protected:
    void SetUp() override { Open(640, 360); }
};

TEST_F(Sandbox, RenderSandboxSceneLoadsAndDraws) {
    std::string error;
    ASSERT_TRUE(engine.LoadSceneNow("RenderSandbox", &error)) << error;
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 30.0);
    Draw();
    const RenderStats& s = render->stats();
    EXPECT_GE(s.objects, 6);
    EXPECT_GT(s.particles, 0);
    EXPECT_LT(s.drawCalls, 16);
    // The sky colour at the top, the red cube in the middle of the lower half.
    EXPECT_TRUE(Near(At(0.5f, 0.02f), {140, 173, 209}, 4));
    Rgba cube = At(0.5f, 0.6f);
    EXPECT_GT(cube.r, 120);
    EXPECT_LT(cube.g, 60);
    render->SaveScreenshot(std::string(FR_TEST_BIN_DIR) + "/RenderSandbox.png"); // for a look by eye
}

} // namespace fr::test
