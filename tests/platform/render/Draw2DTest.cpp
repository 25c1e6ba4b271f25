/*
 * Checks the 2D layer by drawing into an offscreen picture and reading pixels back, and checks the
 * texture data that layer samples. Scene tests queue quads directly or from overlay callbacks,
 * call Draw(), then compare Pixel() and the renderer's stats with expected values. Queued quads
 * belong to the next Draw() only, while overlays stay registered and queue theirs again each
 * frame. The TextureData tests need no renderer and look at texels, version and name lookup alone.
 */
#include "RenderTestUtil.h"

namespace fr::test {

TEST_F(OffscreenScene, QuadsAreDrawnInPixelsFromTheTopLeftOverTheScene) {
    AddCamera({0, 0, -4}, {}, {0, 0, 0, 1});
    // The scaled cube covers the middle of the picture and leaves the left side black, so (40, 60)
    // can be tested as background and (145, 90) as red.
    AddMesh("Cube", Mesh::Find("cube"), Solid({1, 0, 0, 1}, true), {0, 0, 0}, {3, 3, 3});
    Quad2D q;
    // A rect is x, y, width, height: this one covers x 10 to 39 and y 20 to 59, so (39, 59) is its
    // last pixel and (40, 60) lies just outside.
    q.rect = {10, 20, 30, 40};
    q.color = {0, 1, 0, 1};
    DrawQuad2D(q);
    Quad2D centre;
    centre.rect = {150, 80, 20, 20};
    centre.color = {0, 0, 1, 1};
    DrawQuad2D(centre);
    Draw();
    EXPECT_TRUE(Near(Pixel(10, 20), {0, 255, 0}, 1)) << "top-left corner of the quad";
    EXPECT_TRUE(Near(Pixel(39, 59), {0, 255, 0}, 1)) << "bottom-right corner of the quad";
    EXPECT_TRUE(Near(Pixel(40, 60), {0, 0, 0}, 1)) << "just outside";
    EXPECT_TRUE(Near(Pixel(160, 90), {0, 0, 255}, 1)) << "2D is drawn over the 3D scene";
    EXPECT_TRUE(Near(Pixel(145, 90), {255, 0, 0}, 1));
    EXPECT_EQ(render->stats().quads2D, 2);

    // Nothing is queued before this second draw, so (20, 30), green a frame ago, must be
    // background again.
    Draw();
    EXPECT_TRUE(Near(Pixel(20, 30), {0, 0, 0}, 1)) << "queued quads last one frame";
}

TEST_F(OffscreenScene, AlphaTexturesTintByCoverageAndBlend) {
    AddCamera({0, 0, -4}, {}, {1, 1, 1, 1});
    const uint8_t cover[4] = {255, 0, 128, 255}; // 2x2: full, none / half, full
    auto tex = Texture::FromAlpha(2, 2, cover);
    // Point filtering keeps each texel a flat 50 x 50 block of the quad, so a sample anywhere in a
    // block reads a single coverage value.
    tex->filterMode = FilterMode::Point;
    Quad2D q;
    q.rect = {0, 0, 100, 100};
    q.color = {0, 0, 0, 1};
    q.texture = tex.get();
    DrawQuad2D(q);
    Draw();
    EXPECT_TRUE(Near(Pixel(25, 25), {0, 0, 0}, 1));
    EXPECT_TRUE(Near(Pixel(75, 25), {255, 255, 255}, 1));
    // Coverage 128 of 255 is about 0.502, so black over white leaves 255 * (1 - 0.502) = 127. The
    // first row of the data is the upper one on screen.
    EXPECT_TRUE(Near(Pixel(25, 75), {127, 127, 127}, 2));
}

// No camera or mesh is added here, so the expected draw calls come from the quads alone.
TEST_F(OffscreenScene, PlainQuadsShareTheCallOfTheTexturedQuadsAroundThem) {
    const uint8_t cover[4] = {0, 0, 0, 0}; // fully transparent: only the plain quads show
    auto text = Texture::FromAlpha(2, 2, cover);
    auto icons = Texture::FromAlpha(2, 2, cover);
    struct Row {
        std::vector<const Texture*> textures; ///< one quad each, left to right
        int calls;
        const char* why;
    };
    // A plain quad must fit into a call of whatever texture, even when it comes before the first
    // textured one. In the last row the plain quad joins the text call, and only the change from
    // text to icons starts a second.
    const Row rows[] = {
        {{nullptr, text.get(), nullptr, text.get()}, 1, "panels between texts of one font"},
        {{nullptr, nullptr}, 1, "plain quads only"},
        {{text.get(), nullptr, icons.get(), nullptr}, 2, "a second texture starts a new call"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<Quad2D> quads;
        for (size_t i = 0; i < r.textures.size(); ++i) {
            Quad2D q;
            q.rect = {float(i) * 40, 0, 30, 30};
            q.color = {0, 1, 0, 1};
            q.texture = r.textures[i];
            quads.push_back(q);
        }
        render->DrawQuads2D(quads);
        Draw();
        EXPECT_EQ(render->stats().drawCalls, r.calls);
        // Sampled at quad centres: quad 2 starts at x 80, so x is 95. Green plain quads show that
        // sharing a call does not give them the texture's zero coverage.
        for (size_t i = 0; i < r.textures.size(); ++i)
            EXPECT_TRUE(Near(Pixel(int(i) * 40 + 15, 15), r.textures[i] ? Rgba{0, 0, 0} : Rgba{0, 255, 0}, 1))
                << "quad " << i;
    }
}

TEST_F(OffscreenScene, ClippedQuadsStayInsideTheirClipRect) {
    AddCamera({0, 0, -4}, {}, {0, 0, 0, 1});
    Quad2D q;
    q.rect = {0, 0, 200, 100};
    q.color = {1, 1, 0, 1};
    q.clipped = true;
    // The clip covers x 50 to 99 and y 10 to 59. Both outside samples still lie inside the quad's
    // own rect, so only clipping can make them black.
    q.clip = {50, 10, 50, 50};
    DrawQuad2D(q);
    Draw();
    EXPECT_TRUE(Near(Pixel(75, 30), {255, 255, 0}, 1));
    EXPECT_TRUE(Near(Pixel(25, 30), {0, 0, 0}, 1)) << "left of the clip";
    EXPECT_TRUE(Near(Pixel(75, 80), {0, 0, 0}, 1)) << "below the clip";
}

TEST_F(OffscreenScene, OverlaysRunInOrderEveryFrameUntilRemoved) {
    AddCamera({0, 0, -4}, {}, {0, 0, 0, 1});
    std::vector<int> calls;
    // Registered first but with order 10, so it must run after the one with order 0: the order
    // value decides, not the time of registration.
    int late = AddOverlay2D(
        [&] {
            calls.push_back(2);
            Quad2D q;
            q.rect = {0, 0, 50, 50};
            q.color = {0, 0, 1, 1};
            DrawQuad2D(q);
        },
        10);
    int early = AddOverlay2D(
        [&] {
            calls.push_back(1);
            Quad2D q;
            q.rect = {0, 0, 50, 50};
            q.color = {1, 0, 0, 1};
            DrawQuad2D(q);
        },
        0);
    Draw();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(Near(Pixel(10, 10), {0, 0, 255}, 1)) << "the later overlay draws on top";
    RemoveOverlay2D(late);
    RemoveOverlay2D(early);
    Draw();
    // Still the two calls of the first draw: neither overlay ran again once removed.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(OffscreenScene, AnOverlayMayRemoveItselfAndAddAnotherWhileItRuns) {
    AddCamera({0, 0, -4}, {}, {0, 0, 0, 1});
    std::vector<std::string> calls;
    // Captured by reference, because the id is known only after AddOverlay2D returns; it is set by
    // the time Draw() runs the callback.
    int self = 0;
    self = AddOverlay2D(
        [&] {
            calls.push_back("once");
            RemoveOverlay2D(self); // its own callback object stays alive until it returns
            // Order 5 comes after the running overlay's 0, so walking a live list would reach the
            // new one in this same frame.
            AddOverlay2D([&] { calls.push_back("added"); }, 5);
            calls.push_back("still running");
        },
        0);
    Draw();
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "still running"}))
        << "an overlay added now runs next frame";
    Draw();
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "still running", "added"}));
}

TEST_F(OffscreenScene, ScreenSizeIsTheDrawableSize) {
    EXPECT_EQ(ScreenPixelSize(), Vec2(320, 180));
    EXPECT_FLOAT_EQ(ScreenPixelScale(), 1.0f);
}

TEST(TextureData, RegionUpdatesAndBadInput) {
    auto t = Texture::Create(4, 4, TextureFormat::RGBA8);
    ASSERT_TRUE(t);
    uint64_t v = t->version();
    const uint8_t red[2 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Of the 2 x 2 block only texel (3, 3) falls inside the 4 x 4 texture; the write must drop the
    // rest and still raise the version.
    t->SetPixels(3, 3, 2, 2, red); // half outside: clipped
    EXPECT_GT(t->version(), v);
    EXPECT_EQ(t->GetPixel(3, 3), (Color{1, 0, 0, 1}));
    // A texel that was never written reads as transparent black.
    EXPECT_EQ(t->GetPixel(2, 2), (Color{0, 0, 0, 0}));
    EXPECT_FALSE(Texture::Create(0, 4, TextureFormat::RGBA8));
    EXPECT_FALSE(Texture::Create(4, 100000, TextureFormat::Alpha8));
}

TEST(TextureData, NamesStayInsideTheTexturesFolder) {
    struct Row {
        const char* name;
        bool found;
        const char* why;
    };
    const Row rows[] = {
        {"white", true, "built-in"},
        {"checker", true, "built-in"},
        {"../settings/build.json", false, "climbs out of the folder"},
        {"/etc/passwd", false, "absolute path"},
        {"missing.png", false, "no such file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string error;
        EXPECT_EQ(Texture::Find(row.name, &error) != nullptr, row.found);
        if (!row.found) {
            // A refused name must also leave a message, not just a null texture.
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace fr::test
