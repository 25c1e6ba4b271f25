/*
 * Checks the finished picture of small scenes, pixel by pixel, and the renderer's counts of
 * objects and draw calls. Most tests place a camera and a few meshes, run one frame and compare
 * chosen points with colours worked out by hand, so positions, distances and sample points belong
 * together and must be changed together. Unlit materials are used where lighting would blur the
 * expected value. One test runs without a window to show that gathering and batching still work
 * there.
 */
#include "RenderTestUtil.h"
#include "platform/render/RenderSettings.h"

namespace fr::test {

namespace {

class SceneAtSize : public OffscreenScene {
  protected:
    void SetUp() override {} // each test opens its own size
};

struct SizeRow {
    int w, h;
    const char* why;
};

} // namespace

// A red cube lit head-on by a white light, centred in the view, on any aspect ratio.
TEST_F(SceneAtSize, RedCubeCentredUnderWhiteLight) {
    const SizeRow rows[] = {
        {1280, 720, "the reference landscape size"},
        {540, 1170, "a 1080x2340 phone held upright, at half resolution"},
        {360, 800, "a 720x1600 phone held upright, at half resolution"},
    };
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.why);
        // Each row gets its own engine and window, because the size is fixed on opening. The
        // fixture's engine stays unopened and only its pixel buffer and size are used, so the
        // frame is read through r instead of Draw.
        Engine e;
        auto& r = e.GetSystem<RenderSystem>();
        WindowDef def;
        def.width = row.w, def.height = row.h, def.offscreen = true;
        if (!r.Open(def)) GTEST_SKIP() << "no offscreen GLES 3 context";
        r.SetKeepLastFrame(true);
        GameObject* cam = e.CreateObject("Camera");
        cam->transform().SetPosition({0, 0, -4});
        cam->AddComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
        e.CreateObject("Light")->AddComponent<Light>();
        GameObject* cube = e.CreateObject("Cube");
        cube->AddComponent<MeshFilter>()->sharedMesh = Mesh::Find("cube");
        cube->AddComponent<MeshRenderer>()->SetSharedMaterial(Solid({1, 0, 0, 1}));
        e.Frame(1.0 / 60.0);
        ASSERT_TRUE(r.ReadPixels(pixels, width, height));
        EXPECT_EQ(width, row.w);
        EXPECT_EQ(height, row.h);
        EXPECT_TRUE(Near(At(0.5f, 0.5f), {255, 0, 0}, 3)) << "centre";
        // The view is narrowest at 360 x 800: at the cube's front, 3.5 m away, half its width is
        // 3.5 x tan 30 x 0.45 = 0.91 m. The cube reaches only 0.5 m, so the corners stay
        // background there too.
        EXPECT_TRUE(Near(At(0.02f, 0.02f), {0, 0, 255}, 3)) << "top-left corner is background";
        EXPECT_TRUE(Near(At(0.98f, 0.98f), {0, 0, 255}, 3)) << "bottom-right corner is background";
        // The cube is 1 m at 3.5 m: about 15% of the view height; it fills the centre band only.
        EXPECT_TRUE(Near(At(0.5f, 0.5f + 0.05f), {255, 0, 0}, 3));
        EXPECT_TRUE(Near(At(0.5f, 0.5f + 0.2f), {0, 0, 255}, 3));
    }
}

TEST_F(OffscreenScene, UnlitFacesAwayFromTheLightShowOnlyAmbient) {
    AddCamera({0, 0, -4});
    AddLight({0, 180, 0}); // shining along -z: the visible face is in shadow
    RenderSettings* rs = engine.CreateObject("Settings")->AddComponent<RenderSettings>();
    rs->ambientLight = {0.25f, 0.25f, 0.25f, 1};
    AddMesh("Cube", Mesh::Find("cube"), Solid({1, 1, 1, 1}), {0, 0, 0});
    Draw();
    // A quarter of white is 0.25 x 255 = 63.75, so about 64; light leaking onto the averted face
    // would make it brighter.
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {64, 64, 64}, 3));
}

TEST_F(OffscreenScene, MirroredObjectsShowTheirOutsideAndAreLitTheSame) {
    AddCamera({0, 0, -4}, {}, {0, 0, 0, 1});
    AddLight({30, 20, 0});
    AddMesh("Left", Mesh::Find("cube"), Solid({1, 1, 1, 1}), {-1, 0, 0}, {0.8f, 0.8f, 0.8f});
    // The negative x scale reverses the winding of the triangles. Unless culling takes that into
    // account, the front faces vanish and the inside shows.
    AddMesh("Right", Mesh::Find("cube"), Solid({1, 1, 1, 1}), {1, 0, 0}, {-0.8f, 0.8f, 0.8f});
    Draw();
    // Half a metre from each centre towards the camera axis sits the same (front) face.
    Rgba left = At(0.5f - 0.9f / 4.6188f / (16.0f / 9.0f), 0.5f);
    // At 4 m the view is 2 x 4 x tan 30 = 4.6188 m high and 16/9 of that wide. Metres divided by
    // that width become picture fractions: 0.5 - 0.11 = 0.39 for the left point and 0.5 + 0.13 =
    // 0.63 for this one.
    Rgba right = At(0.5f + 1.1f / 4.6188f / (16.0f / 9.0f), 0.5f);
    EXPECT_GT(right.r, 40) << "not culled as if inside out";
    EXPECT_TRUE(Near(left, right, 3));
}

TEST_F(OffscreenScene, FarObjectsTakeTheFogColour) {
    AddCamera({0, 0, 0}, {}, {0, 0, 0, 1});
    AddLight();
    RenderSettings* rs = engine.CreateObject("Settings")->AddComponent<RenderSettings>();
    rs->fog = true;
    rs->fogColor = {0.6f, 0.7f, 0.8f, 1};
    rs->fogStartDistance = 10;
    rs->fogEndDistance = 100;
    // Near cube on the left, a wall far away behind everything.
    AddMesh("Near", Mesh::Find("cube"), Solid({1, 0, 0, 1}, true), {-1.5f, 0, 5});
    // At 400 m the view is about 462 m high and 821 m wide, so a wall of 1000 m fills everything
    // behind the near cube.
    AddMesh("Far", Mesh::Find("cube"), Solid({1, 0, 0, 1}, true), {0, 0, 400}, {1000, 1000, 1});
    Draw();
    EXPECT_TRUE(Near(At(0.9f, 0.5f), ToRgba(rs->fogColor), 3)) << "beyond the fog end: all fog";
    // The cube's front is 4.5 m away, where the view is about 9.2 m wide. Fraction 0.35 is thus x
    // = -1.39, inside the cube's span from -2 to -1.
    EXPECT_TRUE(Near(At(0.35f, 0.5f), {255, 0, 0}, 3)) << "before the fog start: no fog";
}

TEST_F(OffscreenScene, ExponentialFogHalfWay) {
    AddCamera({0, 0, 0});
    RenderSettings* rs = engine.CreateObject("Settings")->AddComponent<RenderSettings>();
    rs->fog = true;
    rs->fogMode = FogMode::Exponential;
    rs->fogColor = {1, 1, 1, 1};
    // The fog lets through exp(-density x distance); at 20 m that is exp(-ln 2) = 0.5, so a black
    // wall in white fog reads about 128.
    rs->fogDensity = std::log(2.0f) / 20.0f; // half fog at 20 m
    AddMesh("Wall", Mesh::Find("quad"), Solid({0, 0, 0, 1}, true), {0, 0, 20}, {1, 1, 1});
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {128, 128, 128}, 4));
}

TEST_F(OffscreenScene, TransparentObjectsBlendBackToFront) {
    AddCamera({0, 0, -5}, {}, {0, 0, 0, 1});
    // Two overlapping half-transparent quads: the nearer one must be blended last.
    AddMesh("NearGreen", Mesh::Find("quad"), Solid({0, 1, 0, 0.5f}, true, true), {0, 0, 0}, {4, 4, 1});
    // The far quad is added last on purpose. Drawing in the order of creation would blend red over
    // green and give (128, 64, 0) instead.
    AddMesh("FarRed", Mesh::Find("quad"), Solid({1, 0, 0, 0.5f}, true, true), {0, 0, 1}, {4, 4, 1});
    Draw();
    // black -> red at 0.5 -> (128, 0, 0); then green at 0.5 -> (64, 128, 0)
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {64, 128, 0}, 3));
}

TEST_F(OffscreenScene, OpaqueDepthWinsWhateverTheOrder) {
    AddCamera({0, 0, -5});
    AddMesh("Far", Mesh::Find("quad"), Solid({1, 0, 0, 1}, true), {0, 0, 2}, {4, 4, 1});
    AddMesh("Near", Mesh::Find("quad"), Solid({0, 1, 0, 1}, true), {0, 0, 0}, {1, 1, 1});
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {0, 255, 0}, 2));
    // This point is 1.15 m above the centre at the near quad's distance, past its half size of
    // 0.5. On the far quad it is 1.6 m up, inside the half size of 2, so red must show.
    EXPECT_TRUE(Near(At(0.5f, 0.3f), {255, 0, 0}, 2));
}

TEST_F(OffscreenScene, TextureMadeInCodeIsSampledTopRowFirst) {
    AddCamera({0, 0, -1});
    // 2x2: top row red, green; bottom row blue, white.
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto tex = Texture::FromRGBA(2, 2, px);
    // Point filtering keeps the four texels pure; smooth filtering would mix neighbours near the
    // middle, where the samples are taken.
    tex->filterMode = FilterMode::Point;
    auto mat = Solid({1, 1, 1, 1}, true);
    mat->mainTexture = tex;
    AddMesh("Quad", Mesh::Find("quad"), mat, {0, 0, 0}, {3, 3, 1});
    Draw();
    EXPECT_TRUE(Near(At(0.4f, 0.4f), {255, 0, 0}, 2)) << "top-left";
    EXPECT_TRUE(Near(At(0.6f, 0.4f), {0, 255, 0}, 2)) << "top-right";
    EXPECT_TRUE(Near(At(0.4f, 0.6f), {0, 0, 255}, 2)) << "bottom-left";
    EXPECT_TRUE(Near(At(0.6f, 0.6f), {255, 255, 255}, 2)) << "bottom-right";

    // Changing pixels after the first upload shows on the next frame.
    tex->SetPixel(0, 0, {1, 1, 0, 1});
    Draw();
    EXPECT_TRUE(Near(At(0.4f, 0.4f), {255, 255, 0}, 2));
}

// The mesh carries blue on all four vertices throughout; only the material's flag decides whether
// the white material or the blue shows.
TEST_F(OffscreenScene, VertexColoursOnlyWhenTheMaterialAsksForThem) {
    AddCamera({0, 0, -1});
    auto mesh = Mesh::Quad(3);
    mesh->SetColors(std::vector<Color>(4, Color{0, 0, 1, 1}));
    auto plain = Solid({1, 1, 1, 1}, true);
    GameObject* o = AddMesh("Quad", mesh, plain, {0, 0, 0});
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {255, 255, 255}, 2));
    // The flag is changed after the mesh has been drawn once, so the next frame must pick it up
    // without the mesh being set again.
    o->GetComponent<MeshRenderer>()->material()->vertexColor = true;
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {0, 0, 255}, 2));
}

TEST_F(OffscreenScene, DisabledRendererAndInactiveObjectDrawNothing) {
    AddCamera({0, 0, -4}, {}, {0, 0, 0, 1});
    GameObject* a = AddMesh("A", Mesh::Find("cube"), Solid({1, 1, 1, 1}, true), {0, 0, 0});
    a->GetComponent<MeshRenderer>()->SetEnabled(false);
    GameObject* b = AddMesh("B", Mesh::Find("cube"), Solid({1, 1, 1, 1}, true), {0, 0, 0});
    b->SetActive(false);
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {0, 0, 0}, 1));
    // The black picture alone could also come from drawing and hiding them; the count shows that
    // neither was gathered.
    EXPECT_EQ(render->stats().objects, 0);
}

TEST_F(OffscreenScene, MeshWithABadIndexIsSkippedNotDrawn) {
    AddCamera({0, 0, -4}, {}, {0, 0, 0, 1});
    auto bad = Mesh::Quad(2);
    bad->SetTriangles({0, 1, 2, 0, 2, 7}); // vertex 7 does not exist
    AddMesh("Bad", bad, Solid({1, 1, 1, 1}, true), {0, 0, 0});
    AddMesh("Good", Mesh::Find("cube"), Solid({0, 1, 0, 1}, true), {1.5f, 0, 0}, {0.5f, 0.5f, 0.5f});
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), {0, 0, 0}, 1)) << "the bad mesh is not drawn";
    // Turns x = 1.5 m at 4 m into pixels: 1.5 / 4 / tan 30 x 90 = 58, so column 160 + 58 = 218.
    // Half the height serves for the x axis because the view angle is vertical and pixels are
    // square.
    EXPECT_TRUE(Near(Pixel(width / 2 + int(1.5f / 4 / std::tan(30 * kDeg2Rad) * height / 2), height / 2),
                     {0, 255, 0}, 2))
        << "the frame goes on";
}

// Compares the pictures byte for byte, so mesh, texture and lighting must all come back after the
// context is rebuilt, without the scene being touched.
TEST_F(OffscreenScene, LostContextIsRebuiltWithTheSamePicture) {
    AddCamera({0, 0, -4}, {}, {0.2f, 0.2f, 0.2f, 1});
    AddLight();
    auto mat = Solid({1, 1, 1, 1});
    mat->mainTexture = Texture::Find("checker");
    AddMesh("Cube", Mesh::Find("cube"), mat, {0, 0, 0}, {2, 2, 2});
    Draw();
    std::vector<uint8_t> before = pixels;
    ASSERT_TRUE(render->RebuildContext());
    Draw();
    EXPECT_EQ(before, pixels);
}

TEST_F(OffscreenScene, ScreenshotWritesTheLastFrameAsPng) {
    AddCamera({0, 0, -4}, {}, {0, 1, 0, 1});
    Draw();
    const std::string path = std::string(FR_TEST_BIN_DIR) + "/render_shot.png";
    std::string error;
    ASSERT_TRUE(render->SaveScreenshot(path, &error)) << error;
    auto back = Texture::Load(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width(), width);
    EXPECT_EQ(back->height(), height);
    // Equal pixels after loading mean that the file keeps the colours exactly and that the rows
    // were not turned upside down on the way.
    EXPECT_EQ(back->pixels(), pixels);

    // A path that cannot be written must be reported by false and a message, not by a crash or an
    // empty success.
    EXPECT_FALSE(render->SaveScreenshot("/nonexistent-dir/shot.png", &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(RenderWithoutWindow, GathersAndCountsButDrawsNothing) {
    Engine e;
    auto& r = e.GetSystem<RenderSystem>();
    GameObject* cam = e.CreateObject("Camera");
    cam->transform().SetPosition({0, 0, -10});
    cam->AddComponent<Camera>();
    // One material shared by all ten cubes; a separate one for each would split the single draw
    // call expected below.
    auto mat = std::make_shared<Material>();
    for (int i = 0; i < 10; ++i) {
        GameObject* o = e.CreateObject("Cube");
        // The cubes stand at x from -5 to 4, 10 m ahead, where the view reaches more than 10 m to
        // each side, so none is culled.
        o->transform().SetPosition({float(i) - 5, 0, 0});
        o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Find("cube");
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    }
    e.Frame(1.0 / 60.0);
    EXPECT_FALSE(r.isOpen());
    EXPECT_EQ(r.stats().objects, 10);
    EXPECT_EQ(r.stats().drawCalls, 1) << "one instanced call for one mesh and one material";
    std::string error;
    EXPECT_FALSE(r.SaveScreenshot("x.png", &error));
    EXPECT_FALSE(error.empty());
}

struct BatchRow {
    int materials;
    int meshes;
    int expectCalls;
    const char* why;
};

TEST_F(OffscreenScene, RenderersSharingMeshAndMaterialBatch) {
    const BatchRow rows[] = {
        {1, 1, 1, "one mesh, one material: one call"},
        {2, 1, 2, "two materials split the batch"},
        {2, 2, 4, "each mesh and material pair is its own call"},
    };
    for (const BatchRow& row : rows) {
        SCOPED_TRACE(row.why);
        // Clears the scene for the next row, camera included. The loop runs over a copy of the
        // list, since destroying objects while walking the engine's own list could upset the
        // iteration.
        for (GameObject* o : std::vector<GameObject*>(engine.objects())) engine.DestroyImmediate(o);
        AddCamera({0, 0, -30});
        std::vector<MaterialPtr> mats;
        for (int i = 0; i < row.materials; ++i) mats.push_back(Solid({1, float(i), 0, 1}));
        MeshPtr meshes[2] = {Mesh::Find("cube"), Mesh::Find("sphere")};
        // The mesh changes with each object but the material only with every second one. With two
        // of each, objects 0 to 3 cover all four pairs; stepping both together would give only two
        // pairs and two calls.
        for (int i = 0; i < 40; ++i)
            AddMesh("O", meshes[i % row.meshes], mats[(i / 2) % row.materials],
                    {float(i % 8) * 2 - 8, float(i / 8) * 2 - 4, float(i % 3)});
        Draw();
        EXPECT_EQ(render->stats().objects, 40);
        EXPECT_EQ(render->stats().drawCalls, row.expectCalls);
    }
}

// Each of the three hidden cubes fails in its own way: behind the camera, past the side of the
// view, and beyond the far plane. The two counts add up to the four meshes, so none is lost.
TEST_F(OffscreenScene, ObjectsOutsideTheViewAreCulled) {
    AddCamera({0, 0, 0});
    auto mat = Solid({1, 1, 1, 1});
    AddMesh("Ahead", Mesh::Find("cube"), mat, {0, 0, 10});
    AddMesh("Behind", Mesh::Find("cube"), mat, {0, 0, -10});
    AddMesh("FarLeft", Mesh::Find("cube"), mat, {-100, 0, 10});
    AddMesh("BeyondFar", Mesh::Find("cube"), mat, {0, 0, 2000});
    Draw();
    EXPECT_EQ(render->stats().objects, 1);
    EXPECT_EQ(render->stats().culled, 3);
}

} // namespace fr::test
