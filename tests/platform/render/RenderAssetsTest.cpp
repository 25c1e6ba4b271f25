/*
 * Checks who shares meshes, materials and textures: copies of an object, scenes loaded from files,
 * and a renderer that asks for its own material. Sharing is tested by comparing pointers, not
 * contents. File tests wrap component JSON in a small scene with WriteScene() and load it at once.
 * Bad asset names must fail the load with an error that says where they stand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/Engine.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace fr {

namespace {
// Takes the inside of a JSON component list and wraps it in a scene with one object named A. Each
// call overwrites the same file, so load a scene before writing the next.
std::string WriteScene(const std::string& components) {
    // a file per test process: ctest runs the cases side by side
    std::string path =
        std::string(FR_TEST_BIN_DIR) + "/render_assets_scene_" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"format": 1, "objects": [{"id": "a", "name": "A", "components": [)"
                        << components << "]}]}";
    return path;
}
} // namespace

TEST(RenderAssets, CopiesShareMeshMaterialAndTextureMadeInCode) {
    Engine e;
    GameObject* o = e.CreateObject("Original");
    auto mesh = Mesh::Quad(2);
    auto mat = std::make_shared<Material>();
    const uint8_t px[4] = {1, 2, 3, 4};
    mat->mainTexture = Texture::FromRGBA(1, 1, px);
    o->AddComponent<MeshFilter>()->sharedMesh = mesh;
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    GameObject* copy = e.Instantiate(*o);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetComponent<MeshFilter>()->sharedMesh, mesh);
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->sharedMaterial, mat) << "shared, so copies batch";
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->sharedMaterial->mainTexture, mat->mainTexture);
}

TEST(RenderAssets, IdenticalInlineMaterialsInFilesShareOneObject) {
    Engine e;
    std::string error;
    std::string comps = R"({"type": "MeshFilter", "mesh": "cube"},
        {"type": "MeshRenderer", "material": {"color": [0.1, 0.2, 0.3, 1], "mainTexture": "checker"}})";
    ASSERT_TRUE(e.LoadSceneNow(WriteScene(comps), &error)) << error;
    // Holding this pointer keeps the material alive through the second load, so the later
    // comparison cannot match a new object at a reused address.
    MaterialPtr first = e.Find("A")->GetComponent<MeshRenderer>()->sharedMaterial;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->color, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(first->mainTexture, Texture::Find("checker"));
    ASSERT_TRUE(e.LoadSceneNow(WriteScene(comps), &error)) << error;
    EXPECT_EQ(e.Find("A")->GetComponent<MeshRenderer>()->sharedMaterial, first);
}

TEST(RenderAssets, RendererMaterialCopyLeavesTheSharedOneAlone) {
    Engine e;
    auto shared = std::make_shared<Material>();
    auto* r = e.CreateObject("A")->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(shared);
    // The first material() call copies the shared material and puts the copy in its place on this
    // renderer; the red goes into the copy, and the original stays white.
    r->material()->color = {1, 0, 0, 1};
    EXPECT_EQ(shared->color, Color::white());
    EXPECT_NE(r->sharedMaterial, shared);
    EXPECT_EQ(r->material(), r->sharedMaterial.get()) << "copied once";
}

TEST(RenderAssets, BadAssetNamesInFilesAreRefusedWithThePath) {
    struct Row {
        const char* components;
        const char* expect;
        const char* why;
    };
    // Each row holds a single faulty component. An unknown field such as "colour" is refused like
    // a missing asset, so a misspelling does not silently leave the default in place.
    const Row rows[] = {
        {R"({"type": "MeshFilter", "mesh": "teapot"})", "unknown mesh", "unknown built-in"},
        {R"({"type": "MeshFilter", "mesh": 3})", "mesh name", "wrong type"},
        {R"({"type": "MeshRenderer", "material": {"mainTexture": "nope.png"}})", "nope.png",
         "missing texture"},
        {R"({"type": "MeshRenderer", "material": {"colour": [1, 0, 0]}})", "colour", "misspelt field"},
        {R"({"type": "MeshRenderer", "material": "NoSuchMaterial"})", "NoSuchMaterial",
         "missing material file"},
        {R"({"type": "MeshRenderer", "material": "../settings/build"})", "bad material name", "climbs out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Engine e;
        std::string error;
        EXPECT_FALSE(e.LoadSceneNow(WriteScene(row.components), &error));
        EXPECT_NE(error.find(row.expect), std::string::npos) << error;
        // The error must also carry the place in the file; with one component a row, the index is
        // 0.
        EXPECT_NE(error.find("components/0"), std::string::npos) << error;
    }
}

} // namespace fr
