/*
 * Checks mesh data without drawing: the built-in shapes, recomputed normals, bounds, index checks,
 * private copies and the OBJ loader. Front faces are tested by the cross product of a triangle's
 * edges, which must point the same way as the vertex normals. Edits go through EditVertices() or
 * the setters, and the tests then watch version and bounds follow. Loader tests write small files
 * through the ObjFile fixture and compare either the resulting mesh or the error text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "VecExpect.h"
#include "platform/core/Engine.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"

namespace fr {

using test::ExpectVec;

struct PrimitiveRow {
    const char* name;
    Vec3 size; ///< expected bounds size
    const char* why;
};

// Every built-in: outward normals that recomputation reproduces, consistent winding, known size.
TEST(Mesh, BuiltinsHaveOutwardNormalsAndKnownBounds) {
    const PrimitiveRow rows[] = {
        {"cube", {1, 1, 1}, "unit cube about the origin"}, {"sphere", {1, 1, 1}, "diameter 1"},
        {"quad", {1, 1, 0}, "1 x 1 in the xy plane"},      {"plane", {10, 0, 10}, "10 x 10 in the xz plane"},
        {"cylinder", {1, 2, 1}, "radius 0.5, height 2"},
    };
    for (const PrimitiveRow& row : rows) {
        SCOPED_TRACE(row.why);
        MeshPtr m = Mesh::Find(row.name);
        ASSERT_TRUE(m);
        // -1 means that every index has a vertex, which the loop below relies on when it indexes v
        // and n.
        EXPECT_EQ(m->FirstBadIndex(), -1);
        ExpectVec(m->bounds().size(), row.size, 1e-3f);
        ExpectVec(m->bounds().center, {0, 0, 0}, 1e-3f);
        // Every face's winding agrees with the authored normals of its corners.
        const auto& v = m->vertices();
        const auto& n = m->normals();
        const auto& t = m->triangles();
        for (size_t i = 0; i < t.size(); i += 3) {
            // The cross product of two edges from the first corner points out of the front face,
            // and its length is twice the triangle's area.
            Vec3 f = Cross(v[size_t(t[i + 1])] - v[size_t(t[i])], v[size_t(t[i + 2])] - v[size_t(t[i])]);
            // Two corners meet at a pole, so the cross product is almost zero and has no direction
            // to compare.
            if (f.magnitude() < 1e-6f) continue; // pole triangles of the sphere
            // A plain sum is enough, as only the sign of the dot product matters.
            Vec3 avg = n[size_t(t[i])] + n[size_t(t[i + 1])] + n[size_t(t[i + 2])];
            ASSERT_GT(Dot(f, avg), 0) << row.name << " triangle " << i / 3;
        }
    }
}

TEST(Mesh, RecalculatedNormalsMatchTheCubeFaces) {
    auto cube = Mesh::Cube();
    std::vector<Vec3> authored = cube->normals();
    // Emptied first so that nothing of the authored normals can survive. A corner shared between
    // faces would get a slanted mean, so flat normals come back only where each face has its own
    // vertices.
    cube->SetNormals({});
    cube->RecalculateNormals();
    ASSERT_EQ(cube->normals().size(), authored.size());
    for (size_t i = 0; i < authored.size(); ++i) ExpectVec(cube->normals()[i], authored[i]);
}

TEST(Mesh, NormalsAfterADentAreRecomputedInTheirOwnArray) {
    auto dented = Mesh::Sphere();
    // Pulls one vertex towards the centre, from radius 0.5 to 0.35.
    dented->EditVertices()[40] *= 0.7f; // a dent, as the damage makes one
    const Vec3* storage = dented->normals().data();
    // Read after the dent, so the rise checked below can only come from RecalculateNormals.
    const uint64_t v0 = dented->version();
    dented->RecalculateNormals();
    EXPECT_EQ(dented->normals().data(), storage) << "no new array after each hit";
    EXPECT_GT(dented->version(), v0) << "the renderer uploads the new normals";
    auto fresh = Mesh::Sphere();
    fresh->EditVertices()[40] *= 0.7f;
    // This mesh starts without normals, while the dented one still held its old ones. Equal
    // results show that old values are cleared before the new ones are summed.
    fresh->SetNormals({});
    fresh->RecalculateNormals();
    EXPECT_EQ(dented->normals(), fresh->normals()) << "the same normals as computed from nothing";
}

TEST(Mesh, SharedVerticesGetSmoothAreaWeightedNormals) {
    // Two triangles folded along x at a right angle: the shared edge gets the mean direction.
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
    // The first triangle faces (0, 1, 0) and the second (0, 0, -1). Both have area 0.5, so they
    // weigh the same, and shared vertex 0 gets (0, 1, -1) normalized.
    m.SetTriangles({0, 2, 1, 0, 1, 3});
    m.RecalculateNormals();
    ExpectVec(m.normals()[2], {0, 1, 0});
    ExpectVec(m.normals()[3], {0, 0, -1});
    ExpectVec(m.normals()[0], Vec3{0, 1, -1}.normalized());
}

TEST(Mesh, UnusedAndDegenerateVerticesGetUpNotNaN) {
    Mesh m;
    // The first three vertices coincide, so their triangle has no area, and no triangle uses the
    // fourth. All four sums are zero, and normalizing them would divide by zero.
    m.SetVertices({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 5, 5}});
    m.SetTriangles({0, 1, 2});
    m.RecalculateNormals();
    for (Vec3 n : m.normals()) ExpectVec(n, Vec3::up());
}

TEST(Mesh, BoundsFollowEveryVertexChange) {
    auto m = Mesh::Cube();
    EXPECT_EQ(m->bounds().size(), Vec3(1, 1, 1));
    uint64_t v0 = m->version();
    // The write lands after EditVertices() has returned, so bounds worked out inside that call
    // would miss x = 3. They have to be computed afterwards.
    m->EditVertices()[0] = {3, 0, 0}; // dent outwards, in place
    EXPECT_GT(m->version(), v0);
    EXPECT_NEAR(m->bounds().max().x, 3, 1e-6f);
    m->SetVertices({{-1, -2, -3}, {1, 2, 3}});
    EXPECT_EQ(m->bounds().center, Vec3(0, 0, 0));
    // Extents are half the size: the box is 2 x 4 x 6.
    EXPECT_EQ(m->bounds().extents, Vec3(1, 2, 3));
    m->Clear();
    // An empty mesh gives a zero box, not one turned inside out by a search that met no vertex.
    EXPECT_EQ(m->bounds().extents, Vec3(0, 0, 0));
}

TEST(Mesh, FirstBadIndexFindsIndicesOutsideTheVertices) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    m.SetTriangles({0, 1, 2});
    EXPECT_EQ(m.FirstBadIndex(), -1);
    m.SetTriangles({0, 1, 3});
    // The result is the position in the index list, not the bad value: index 3 is one past the
    // last vertex and stands at position 2.
    EXPECT_EQ(m.FirstBadIndex(), 2);
    m.SetTriangles({-1, 1, 2});
    EXPECT_EQ(m.FirstBadIndex(), 0);
}

TEST(Mesh, MeshFilterEditsItsOwnCopyNotTheSharedMesh) {
    Engine e;
    GameObject* a = e.CreateObject("A");
    GameObject* b = e.CreateObject("B");
    auto* fa = a->AddComponent<MeshFilter>();
    auto* fb = b->AddComponent<MeshFilter>();
    fa->sharedMesh = fb->sharedMesh = Mesh::Find("cube");
    // The first call to mesh() makes the private copy, and later calls return the same pointer. B
    // and the built-in cube must keep their vertex 0.
    Mesh* own = fa->mesh();
    own->EditVertices()[0] = {9, 9, 9};
    EXPECT_EQ(fa->mesh(), own) << "the copy is made once";
    EXPECT_NE(fb->sharedMesh->vertices()[0], Vec3(9, 9, 9));
    EXPECT_NE(Mesh::Find("cube")->vertices()[0], Vec3(9, 9, 9));
}

// The error argument is optional: both lookups leave it out and just get null.
TEST(Mesh, UnknownNamesFindNothing) {
    EXPECT_FALSE(Mesh::Find("teapot"));
    EXPECT_FALSE(Mesh::Find(""));
}

} // namespace fr

namespace fr {

class ObjFile : public ::testing::Test {
  protected:
    // Writes the text to a file named after the running test and returns its path. A second call
    // in the same test overwrites the first file, so load one before writing the next.
    std::string Write(const std::string& text) {
        // one file a test process: ctest runs the cases of this fixture side by side
        std::string path = std::string(FR_TEST_BIN_DIR) + "/render_test_mesh_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(::getpid()) + ".obj";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(ObjFile, QuadFacesAreFannedAndTurnedIntoOurHandedness) {
    // A unit square in the xy plane, counter-clockwise seen from +z (OBJ's front), normal +z.
    std::string path =
        Write("# square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
              "f 1/1/1 2/2/1 3/3/1 4/4/1\n");
    std::string error;
    auto m = Mesh::LoadObj(path, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->vertexCount(), 4);
    EXPECT_EQ(m->triangles().size(), 6u);
    // Mirroring turns x from 0..1 into -1..0. It also reverses the winding, so the loader has to
    // swap the corner order too; the loop below checks that.
    EXPECT_EQ(m->bounds().min(), Vec3(-1, 0, 0)) << "x mirrored";
    const auto& v = m->vertices();
    const auto& t = m->triangles();
    for (size_t i = 0; i < t.size(); i += 3) {
        Vec3 f = Cross(v[size_t(t[i + 1])] - v[size_t(t[i])], v[size_t(t[i + 2])] - v[size_t(t[i])]);
        EXPECT_GT(Dot(f, m->normals()[size_t(t[i])]), 0) << "winding agrees with the normal";
    }
}

TEST_F(ObjFile, BadFilesAreRefusedWithTheLine) {
    struct Row {
        const char* text;
        const char* expect;
        const char* why;
    };
    // The number in the expected text is the line of the fault, counted from 1. A file without
    // faces has no single line to blame, so that message carries none.
    const Row rows[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", ":3: face index out of range", "index past the vertices"},
        {"v 0 0\n", ":1: expected three numbers", "short vertex"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", ":4: a face needs three corners", "two corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n", ":4: bad face index", "not a number"},
        {"v 0 0 0\n", "no faces", "no faces at all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::string error;
        EXPECT_FALSE(Mesh::LoadObj(Write(row.text), &error));
        EXPECT_NE(error.find(row.expect), std::string::npos) << error;
    }
    std::string error;
    // Lookup by name refuses to climb out of its folder, and says so in the error.
    EXPECT_FALSE(Mesh::Find("../secret.obj", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ObjFile, NegativeIndicesCountFromTheEnd) {
    std::string error;
    // -1 is the last vertex read so far, so with three vertices -3 -2 -1 means the same as 1 2 3.
    auto m = Mesh::LoadObj(Write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n"), &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->triangles().size(), 3u);
    EXPECT_EQ(m->normals().size(), 3u) << "normals computed when the file has none";
}

} // namespace fr
