/*
 * Loads the UiSandbox scene into a real engine, draws it to an offscreen window and checks colours
 * in the pixels read back. SetUp opens the window, loads the scene and draws once, so a test body
 * starts with px, w, h and scale filled in. A test that changes a widget must call Draw again,
 * because px holds the last frame read. RectOf gives the screen rect of a widget, and At and
 * Greenish look at pixels by screen position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UiSystem.h"

using namespace fr;

namespace {

// The sandbox drawn offscreen on Mesa's software renderer.
class RenderedSandbox : public ::testing::TestWithParam<Vec2> {
  protected:
    Engine engine;
    // The two references are bound from engine while the fixture is constructed, so engine must
    // stay declared above them.
    RenderSystem& render = engine.GetSystem<RenderSystem>();
    UiSystem& ui = engine.GetSystem<UiSystem>();
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    float scale = 1;

    void SetUp() override {
        Vec2 size = GetParam();
        WindowDef def;
        def.width = int(size.x);
        def.height = int(size.y);
        def.offscreen = true;
        def.vsync = false;
        // GTEST_SKIP returns from SetUp and the test body is not run, so nothing after this line
        // has to handle a window that failed to open.
        if (!render.Open(def)) GTEST_SKIP() << "no offscreen GL context on this machine";
        render.SetKeepLastFrame(true);
        std::string error;
        ASSERT_TRUE(engine.LoadSceneNow("UiSandbox", &error)) << error;
        Draw();
        scale = engine.FindObjectOfType<Canvas>()->ScaleFor(ui.screenSize());
    }
    void Draw() {
        engine.Frame(1.0 / 60.0);
        ASSERT_TRUE(render.ReadPixels(px, w, h));
    }
    // Rows follow one another with four bytes a pixel: at w = 1280, pixel (2, 1) starts at byte
    // (1280 + 2) * 4 = 5128. The position must lie inside the w by h frame.
    const uint8_t* At(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    bool Greenish(int x, int y) const {
        const uint8_t* p = At(x, y);
        return p[1] > 150 && p[0] < 80 && p[2] < 110;
    }
    /// Screen rect of a named widget.
    Rect2D RectOf(const char* name) const {
        Rect2D r;
        EXPECT_TRUE(ui.ScreenRectOf(*ui.FindWidget(name), r)) << name;
        return r;
    }
    /// Pixels of the slider fill's green on a row near the bottom of the fill area (below the label).
    int FillWidth() const {
        Rect2D bar = RectOf("Fill Area");
        int y = int(bar.y + bar.h) - 2, n = 0;
        // Greenish adds 1 for a match and 0 otherwise, so n ends as a width in pixels.
        for (int x = int(bar.x); x < int(bar.x + bar.w); ++x) n += Greenish(x, y);
        return n;
    }
};

} // namespace

TEST_P(RenderedSandbox, TextPixelsAppearWhereTheTitleSits) {
    Rect2D title = RectOf("Title");
    int bright = 0, brightBelow = 0;
    for (int y = int(title.y); y < int(title.y + title.h); ++y)
        for (int x = int(title.x); x < int(title.x + title.w); ++x) {
            const uint8_t* p = At(x, y);
            bright += p[0] > 200 && p[1] > 200 && p[2] > 200;
            const uint8_t* q = At(x, std::min(h - 1, y + int(title.h))); // the empty band under the title
            brightBelow += q[0] > 200 && q[1] > 200 && q[2] > 200;
        }
    // Glyph area grows with the square of the canvas scale: at a scale of 1.5 the bar is 60 * 2.25
    // = 135 pixels.
    EXPECT_GT(bright, int(60 * scale * scale)) << "white glyph pixels in the title's rect";
    EXPECT_LT(brightBelow, bright / 10) << "and hardly any next to it";
}

TEST_P(RenderedSandbox, TheSliderFillIsProportionalToItsValue) {
    Slider* health = engine.FindObjectOfType<Slider>();
    float track = RectOf("Fill Area").w;
    for (float v : {0.5f, 0.25f, 1.0f, 0.0f}) {
        health->SetValue(v);
        Draw();
        EXPECT_NEAR(FillWidth(), track * v, 2.0f) << "value " << v;
    }
}

TEST_P(RenderedSandbox, PedalsSitAtTheBottomCorners) {
    // At scale 1 this is 32, so a 1280 by 720 screen is sampled at (1248, 688) and (32, 688).
    float inset = 24 * scale + 8; // inside the pedal, past its margin
    EXPECT_TRUE(Greenish(w - int(inset), h - int(inset))) << "Accel at the bottom-right";
    const uint8_t* brake = At(int(inset), h - int(inset));
    EXPECT_GT(brake[0], 150) << "Brake (red) at the bottom-left";
    EXPECT_LT(brake[1], 80);
}

INSTANTIATE_TEST_SUITE_P(Screens, RenderedSandbox, ::testing::Values(Vec2{1280, 720}, Vec2{2340, 1080}),
                         [](const auto& row) {
                             return std::to_string(int(row.param.x)) + "x" + std::to_string(int(row.param.y));
                         });
