// Drawing quality: the presets change what is drawn (the shadow pass, the render target's size,
// multisampling, how far the view reaches), the first start picks by the GL renderer, and the sky
// meets the fog at the horizon.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "RenderTestUtil.h"
#include "platform/core/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderQuality.h"
#include "platform/render/RenderSettings.h"

namespace fr {
namespace {

using test::Near;
using test::Rgba;
using test::ToRgba;

// The rows with longer names show that the match cannot rest on the whole string or on its start:
// SwiftShader stands in the middle of the ANGLE name. The Intel row starts with Mesa and still
// wants Medium, so that word alone must not count as a CPU renderer.
TEST(RenderQualityPick, SoftwareRenderersStartLowEverythingElseMedium) {
    struct Row {
        const char* renderer;
        QualityPreset want;
        const char* why;
    };
    const Row rows[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", QualityPreset::Low, "Mesa's usual CPU renderer"},
        {"softpipe", QualityPreset::Low, "Mesa's reference CPU renderer"},
        {"Google SwiftShader", QualityPreset::Low, "the CPU renderer of browsers and emulators"},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)",
         QualityPreset::Low, "SwiftShader under ANGLE"},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", QualityPreset::Medium, "a laptop's GPU"},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", QualityPreset::Medium, "a desktop GPU"},
        {"Adreno (TM) 640", QualityPreset::Medium, "a phone's GPU"},
        {"", QualityPreset::Medium, "no name reported"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(FirstStartPreset(r.renderer), r.want) << r.renderer;
    }
}

/// A grey ground, a cube standing on it and a low sun shining from the left.
class QualityScene : public test::OffscreenScene {
  protected:
    // Empty on purpose: the base SetUp would open the window at once, but these tests differ in
    // whether a quality is set before opening, so Build does the opening.
    void SetUp() override {}
    // With a quality given, it is set before Open, so it counts as a choice already made. With
    // null nothing is set here, and opening the window has to settle the quality.
    void Build(const RenderQuality* quality) {
        if (quality) {
            render = &engine.GetSystem<RenderSystem>();
            render->SetQuality(*quality);
        }
        Open(320, 180);
        // A skip inside Open leaves only Open, not its callers. So Build stops here when there is
        // no context, and each test checks isOpen again before it draws.
        if (!render || !render->isOpen()) return;
        AddCamera({0, 4, -8}, {25, 0, 0}, {1, 0, 1, 1});
        sun = AddLight({35, 90, 0});
        // The quad's visible side looks along -z; turning it 90 degrees about x lays it flat with
        // that side up.
        AddMesh("Ground", Mesh::Find("quad"), Solid({0.6f, 0.6f, 0.6f, 1}), {0, 0, 0}, {40, 40, 1})
            ->transform()
            .SetEulerAngles({90, 0, 0});
        cube = AddMesh("Cube", Mesh::Find("cube"), Solid({0.9f, 0.2f, 0.2f, 1}), {0, 0.5f, 0});
    }
    /// Where the cube's shadow falls on the ground, in picture fractions: behind it, away from the sun.
    Vec2 ShadowSpot() {
        // The light's forward is the way its rays travel, so the negated vector points from the
        // scene to the sun.
        const Vec3 toLight = -sun->transform().forward();
        // From the cube's top centre down along the light to the ground.
        const Vec3 top{0, 1.0f, 0};
        // Slides down the ray until y is 0, which needs a sun above the horizon (toLight.y above
        // 0). With the sun at {35, 90, 0}, toLight is about (-0.82, 0.57, 0), so the step is 1 /
        // 0.57 = 1.74 and the spot lies near (1.43, 0, 0), well inside the shadow.
        const Vec3 ground = top - toLight * (top.y / toLight.y);
        Camera* cam = Camera::main();
        const Vec3 sp = cam->WorldToScreenPoint(ground);
        // Screen y grows upwards while At counts from the top, hence the flip. The size comes from
        // the last picture read, so a Draw must come before this call.
        return {sp.x / float(width), 1.0f - sp.y / float(height)};
    }
    Light* sun = nullptr;
    GameObject* cube = nullptr;
};

TEST_F(QualityScene, HighDrawsTheShadowPassAndLowDoesNot) {
    struct Row {
        QualityPreset preset;
        bool shadowPass;
        int targetWidth, targetHeight;
        const char* why;
    };
    // Low's target follows from its scale: 320 x 0.7 = 224 and 180 x 0.7 = 126.
    const Row rows[] = {
        {QualityPreset::High, true, 320, 180, "shadows, full scale"},
        {QualityPreset::Medium, true, 320, 180, "shadows, full scale, no multisampling"},
        {QualityPreset::Low, false, 224, 126, "no shadows, 70 % in each direction"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const RenderQuality q = RenderQuality::For(r.preset);
        // Only the first row opens the window and builds the scene. The later rows switch the
        // quality on the running renderer, so the test also covers changing presets between
        // frames.
        if (!render) {
            Build(&q);
            if (!render->isOpen()) return;
        }
        render->SetQuality(q);
        Draw();
        const RenderStats& s = render->stats();
        EXPECT_EQ(s.shadowDrawCalls > 0, r.shadowPass);
        EXPECT_EQ(s.shadowCasters > 0, r.shadowPass);
        EXPECT_EQ(s.targetWidth, r.targetWidth);
        EXPECT_EQ(s.targetHeight, r.targetHeight);
        // The picture handed out is always the surface's full size.
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 180);
    }
}

// Draws the same scene with and without shadows and compares two spots: one that the cube must
// darken and one that must not change.
TEST_F(QualityScene, TheCubeShadowsTheGroundOnlyWithShadowsOn) {
    const RenderQuality high = RenderQuality::For(QualityPreset::High);
    Build(&high);
    if (!render->isOpen()) return;
    Draw();
    const Vec2 spot = ShadowSpot();
    const Rgba shaded = At(spot.x, spot.y);
    const Rgba open = At(0.15f, 0.85f); // ground near the camera, far from the cube's shadow
    // A copy of High with one switch changed, so scale and multisampling stay equal and a
    // difference between the pictures comes from the shadows alone.
    RenderQuality off = high;
    off.shadows = false;
    render->SetQuality(off);
    Draw();
    const Rgba unshaded = At(spot.x, spot.y);
    const Rgba openOff = At(0.15f, 0.85f);
    EXPECT_LT(shaded.r + 60, unshaded.r) << "no shadow where the cube blocks the sun";
    // No acne: open ground reads the same with shadows on and off.
    EXPECT_TRUE(Near(open, openOff, 2));
}

TEST_F(QualityScene, TheShadowTouchesTheCubeAndOpenGroundIsCleanEverywhere) {
    const RenderQuality high = RenderQuality::For(QualityPreset::High);
    Build(&high);
    if (!render->isOpen()) return;
    Draw();
    // Draw refills pixels, so the picture with shadows is copied before the second one replaces
    // it.
    std::vector<uint8_t> on = pixels;
    RenderQuality off = high;
    off.shadows = false;
    render->SetQuality(off);
    Draw();
    // Every ground pixel that changed got darker (nothing lit up, nothing speckled), and the
    // darkened ones form the shadow; the cube itself keeps its lit faces.
    int darker = 0, lighter = 0;
    // At this point pixels holds the picture without shadows and on the one with them, so a
    // positive difference means the shadows darkened that pixel. Green stands for the whole
    // colour, and differences up to 8 count as equal.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const int d = int(pixels[i + 1]) - int(on[i + 1]);
        if (d > 8) ++darker;
        if (d < -8) ++lighter;
    }
    EXPECT_GT(darker, 100);
    EXPECT_EQ(lighter, 0);
    // No peter-panning: right at the foot of the cube, on its shadow side, the ground is shaded.
    const Vec3 toLight = -sun->transform().forward();
    // Dropping y leaves the direction along the ground in which the shadow falls. Here that is (1,
    // 0, 0), so the foot point below becomes (0.6, 0, 0).
    Vec3 flat{-toLight.x, 0, -toLight.z};
    flat = flat.normalized();
    Camera* cam = Camera::main();
    const Vec3 foot = Vec3{0, 0, 0} + flat * 0.6f; // 0.1 m past the cube's half width
    const Vec3 sp = cam->WorldToScreenPoint(foot);
    // Pixel rows are stored from the top, so the upward screen y is turned round: screen y 0 is
    // row height - 1.
    const int x = int(sp.x), y = height - 1 - int(sp.y);
    const uint8_t* lit = &pixels[(size_t(y) * width + x) * 4];
    const uint8_t* dark = &on[(size_t(y) * width + x) * 4];
    EXPECT_LT(int(dark[0]) + 40, int(lit[0])) << "the shadow starts away from the cube";
}

TEST_F(QualityScene, HighSmoothsEdgesWithMultisampling) {
    const RenderQuality high = RenderQuality::For(QualityPreset::High);
    Build(&high);
    if (!render->isOpen()) return;
    // Turned by 30 degrees so that its outline is not lined up with the pixel grid, which gives
    // multisampling partly covered pixels to blend.
    cube->transform().SetEulerAngles({0, 30, 0});
    Draw();
    if (render->stats().msaaSamples < 2) GTEST_SKIP() << "the context offers no multisampling";
    // Reads pixels anew at each call, so the count for the smoothed picture has to be taken before
    // the next Draw.
    auto shades = [&] {
        // Distinct colours along one row across the cube's slanted edges.
        std::set<int> s;
        const int y = height / 2;
        for (int x = 0; x < width; ++x) {
            Rgba p = Pixel(x, y);
            // Packs the three channels into one int, 8 bits each, so that the set counts whole
            // colours.
            s.insert(p.r << 16 | p.g << 8 | p.b);
        }
        return s.size();
    };
    const size_t smooth = shades();
    // This is High with only the samples turned off, not the Medium preset, so that nothing else
    // can change the number of colours.
    RenderQuality medium = high;
    medium.msaaSamples = 0;
    render->SetQuality(medium);
    Draw();
    EXPECT_EQ(render->stats().msaaSamples, 0);
    EXPECT_GT(smooth, shades()) << "edge pixels between the cube and the ground";
}

TEST_F(QualityScene, LowDrawDistanceDropsWhatHighStillShows) {
    const RenderQuality high = RenderQuality::For(QualityPreset::High);
    Build(&high);
    if (!render->isOpen()) return;
    auto* rs = engine.CreateObject("Settings")->AddComponent<RenderSettings>();
    rs->fog = true;
    rs->fogColor = {1, 0, 1, 1}; // the camera's background: full fog looks like the sky
    struct Row {
        float fogEnd, towerAt;
        bool shownAtLow;
        const char* why;
    };
    // The camera stands at z -8, so the towers are 308, 208 and 43 m ahead. With the fog ending at
    // 400, Low's reach must therefore end between the first two; with the fog ending at 40, the
    // tower must stay.
    const Row rows[] = {
        {400, 300, false, "inside the fog, beyond Low's shorter reach"},
        {400, 200, true, "near enough for Low too"},
        {40, 35, true, "a small scene in its own fog keeps all of it"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        rs->fogStartDistance = r.fogEnd / 4, rs->fogEndDistance = r.fogEnd;
        GameObject* tower =
            AddMesh("Tower", Mesh::Find("cube"), Solid({0, 0, 1, 1}), {0, 4, r.towerAt}, {2, 2, 2});
        render->SetQuality(high);
        Draw();
        // The ground and the cube are counted too, so Low is checked against High's count rather
        // than a fixed number; a dropped tower makes it exactly one less.
        const int shown = render->stats().objects;
        render->SetQuality(RenderQuality::For(QualityPreset::Low));
        Draw();
        EXPECT_EQ(render->stats().objects, r.shownAtLow ? shown : shown - 1);
        engine.Destroy(tower);
        // Runs a frame after Destroy, before the next row adds its tower. A tower left at 300
        // would be counted by High but not by Low and spoil the second row.
        engine.Frame(1.0 / 60);
    }
}

// Without a window or a chosen quality the counts must show no shadow pass, a 1280 x 720 target
// and unreduced particles. Setting a quality afterwards must change them, although nothing can be
// drawn.
TEST(RenderQualityHeadless, NoWindowAndNoChoiceCountsAsBefore) {
    Engine e;
    auto& r = e.GetSystem<RenderSystem>();
    GameObject* cam = e.CreateObject("Camera");
    cam->AddComponent<Camera>();
    e.CreateObject("Sun")->AddComponent<Light>()->transform().SetEulerAngles({50, 0, 0});
    GameObject* o = e.CreateObject("Cube");
    o->transform().SetPosition({0, 0, 5});
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Find("cube");
    o->AddComponent<MeshRenderer>();
    auto* ps = e.CreateObject("Smoke")->AddComponent<ParticleSystem>();
    ps->emissionRate = 100;
    // 30 frames of 1/30 s make one second, so a rate of 100 gives 100 particles.
    for (int i = 0; i < 30; ++i) e.Frame(1.0 / 30);
    EXPECT_EQ(ps->particleCount(), 100) << "every particle emitted";
    const RenderStats& s = r.stats();
    EXPECT_EQ(s.shadowDrawCalls, 0);
    EXPECT_EQ(s.targetWidth, 1280);
    EXPECT_EQ(s.targetHeight, 720);
    // Once a quality is chosen the counts follow it, window or not.
    r.SetQuality(RenderQuality::For(QualityPreset::Low));
    e.Frame(1.0 / 60);
    // 1280 x 0.7 = 896, Low's scale applied to the default width.
    EXPECT_EQ(r.stats().targetWidth, 896);
    EXPECT_EQ(r.stats().shadowDrawCalls, 0);
    r.SetQuality(RenderQuality::For(QualityPreset::High));
    e.Frame(1.0 / 60);
    EXPECT_GT(r.stats().shadowDrawCalls, 0);
}

TEST_F(QualityScene, OpeningWithoutAChoicePicksByTheRendererAndSaysSoOnce) {
    // Lines logged earlier would be counted below, so the log is emptied before Build opens the
    // window.
    log::Clear();
    Build(nullptr);
    if (!render->isOpen()) return;
    int lines = 0;
    for (const LogLine& l : log::Lines())
        if (l.tag == "render" && l.value.rfind("quality ", 0) == 0) {
            ++lines;
            EXPECT_NE(l.value.find(std::string(QualityPresetName(render->quality().preset))),
                      std::string::npos)
                << l.value;
        }
    EXPECT_EQ(lines, 1);
    // This machine's renderer decides which.
    std::string name;
    // The renderer's name is taken from the log line tagged context, so the expected preset is
    // worked out from what the opened context reported and the test holds on any machine.
    for (const LogLine& l : log::Lines())
        if (l.tag == "context") name = l.value;
    EXPECT_EQ(render->quality().preset, FirstStartPreset(name)) << name;
}

TEST_F(QualityScene, AChoiceMadeBeforeTheWindowOpensIsKept) {
    log::Clear();
    const RenderQuality high = RenderQuality::For(QualityPreset::High);
    Build(&high);
    if (!render->isOpen()) return;
    EXPECT_EQ(render->quality().preset, QualityPreset::High);
    // rfind with position 0 can only match at the start, so this asks that no line begins with the
    // words logged for an automatic pick.
    for (const LogLine& l : log::Lines()) EXPECT_NE(l.value.rfind("quality ", 0), 0u) << l.value;
}

TEST_F(QualityScene, AScaleChosenAloneKeepsTheFirstStartPick) {
    log::Clear();
    render = &engine.GetSystem<RenderSystem>();
    // Sets the scale alone, before the window opens; this must not count as choosing a preset. No
    // preset in the table above draws at 0.6, so finding 0.6 at the end shows that the pick did
    // not overwrite it.
    render->SetRenderScale(0.6f);
    Build(nullptr);
    if (!render->isOpen()) return;
    std::string name;
    for (const LogLine& l : log::Lines())
        if (l.tag == "context") name = l.value;
    EXPECT_EQ(render->quality().preset, FirstStartPreset(name)) << "the renderer still picks the preset";
    EXPECT_FLOAT_EQ(render->quality().renderScale, 0.6f) << "at the player's scale";
}

// One second at a rate of 100 would give 100 particles; Low must halve that to 50. The lifetime of
// 5 s outlasts the run, so none expire and the count equals the number emitted.
TEST_F(QualityScene, LowEmitsFewerParticlesWhileDrawing) {
    const RenderQuality low = RenderQuality::For(QualityPreset::Low);
    Build(&low);
    if (!render->isOpen()) return;
    auto* ps = engine.CreateObject("Smoke")->AddComponent<ParticleSystem>();
    ps->emissionRate = 100;
    ps->startLifetime = 5;
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 30);
    EXPECT_EQ(ps->particleCount(), 50);
}

/// A sky over flat ground that ends at the fog.
class SkyScene : public test::OffscreenScene {
  protected:
    // Sets Medium before opening, so the picture does not depend on which preset this machine's
    // renderer would get. It also draws, so pixels is filled when it returns, unless the window
    // failed to open.
    void Build(Color fog, Vec3 sunAngles) {
        render = &engine.GetSystem<RenderSystem>();
        render->SetQuality(RenderQuality::For(QualityPreset::Medium));
        Open(320, 180);
        if (!render->isOpen()) return;
        AddCamera({0, 2, 0}, {-10, 0, 0}, {1, 0, 1, 1}); // a magenta clear colour must never show
        // The fog is full at 400 and the ground reaches 1500 m each way, so where the far plane
        // cuts the land at 900 it already has the pure fog colour.
        Camera::main()->farClipPlane = 900;
        AddLight(sunAngles);
        auto* rs = engine.CreateObject("Settings")->AddComponent<RenderSettings>();
        rs->fog = true;
        rs->fogColor = fog;
        rs->fogStartDistance = 50, rs->fogEndDistance = 400;
        rs->sky = true;
        AddMesh("Ground", Mesh::Find("quad"), Solid({0.3f, 0.5f, 0.2f, 1}), {0, 0, 0}, {3000, 3000, 1})
            ->transform()
            .SetEulerAngles({90, 0, 0});
        Draw();
    }
    // The clear colour is (255, 0, 255); the loose limits also catch pixels where it is slightly
    // blended.
    bool AnyMagenta() const {
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] > 200 && pixels[i + 1] < 60 && pixels[i + 2] > 200) return true;
        return false;
    }
};

TEST_F(SkyScene, TheHorizonIsTheFogColourAndTheSkyDeepensAbove) {
    const Color fog{0.58f, 0.74f, 0.92f, 1};
    Build(fog, {40, 0, 0}); // the sun behind the camera
    if (!render->isOpen()) return;
    EXPECT_FALSE(AnyMagenta());
    // Find the horizon: the row where the ground (fogged) meets the sky.
    Camera* cam = Camera::main();
    // A point at the camera's own height projects onto the horizon line. It lies beyond the far
    // plane, which does not matter because only its screen position is used.
    const Vec3 far = cam->WorldToScreenPoint({0, 2, 2000});
    // With the camera tilted up 10 degrees and a 60 degree view, the horizon falls at about row
    // 117 of 180.
    const int horizon = height - 1 - int(far.y);
    // Stops the test here if the row is too near the top, since the checks below read pixels next
    // to it.
    ASSERT_GT(horizon, 5);
    EXPECT_TRUE(Near(Pixel(width / 2, horizon + 2), ToRgba(fog), 3)) << "fogged land at the horizon";
    // The tolerance is wider than for the land because the sky may already begin to deepen one row
    // above the horizon.
    EXPECT_TRUE(Near(Pixel(width / 2, horizon - 1), ToRgba(fog), 8)) << "sky just above it";
    const Rgba top = Pixel(width / 2, 0);
    EXPECT_LT(top.r, ToRgba(fog).r - 30) << "deeper overhead";
}

TEST_F(SkyScene, TheSunShowsAsADiscAndANightSkyHasStars) {
    // Yaw 180 makes the light travel towards -z, so its disc stands 15 degrees up in front of the
    // camera, which looks up by 10. The disc thus appears a little above the middle of the
    // picture.
    Build({0.04f, 0.06f, 0.14f, 1}, {15, 180, 0}); // dark: night; the moon low ahead
    if (!render->isOpen()) return;
    EXPECT_FALSE(AnyMagenta());
    int bright = 0, stars = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba p = Pixel(x, y);
            // The disc needs all channels above 180. Stars need more than 45 and are counted only
            // in the top third; the fog colour is about (10, 15, 36), so plain sky of that colour
            // is not taken for a star.
            if (p.r > 180 && p.g > 180 && p.b > 180)
                ++bright;
            else if (p.r > 45 && p.g > 45 && p.b > 45 && y < height / 3)
                ++stars;
        }
    EXPECT_GT(bright, 3) << "the disc";
    EXPECT_GT(stars, 3) << "stars overhead";
}

} // namespace
} // namespace fr
