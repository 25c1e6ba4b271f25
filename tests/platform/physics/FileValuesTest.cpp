// Values a scene or template file may not hold are refused with the file, the place in it and why:
// numbers that only look right, a name of the wrong type, and settings no body, collider or camera
// can work with.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"

namespace fr {
namespace {

// Each row is well-formed JSON with one bad value, so parsing must succeed and the refusal has to
// come from BuildObjects. The format row shows why a number is checked before it is narrowed:
// 4294967297 is 2^32 + 1, whose low 32 bits are 1, the very version that is accepted.
TEST(FileValues, NonsenseIsRefusedWithTheFileThePlaceAndWhy) {
    struct Row {
        const char* text;
        // Matched as a substring, so a message pointing deeper passes too: "at /objects/0/scale"
        // is also found in "at /objects/0/scale/1".
        const char* at;    ///< where the message points
        const char* piece; ///< of what it says
        // Labels the row in the test's output through SCOPED_TRACE; it is never compared with the
        // message.
        const char* why;
    } rows[] = {
        {R"({"format": 4294967297, "objects": []})", "at /format", "expected format version 1",
         "a format that overflows an int (read as 1 before)"},
        {R"({"format": 1, "objects": [{"name": 5}]})", "at /objects/0/name",
         "expected a string, got an integer",
         "a name of the wrong type (the JSON library's bare message before)"},
        {R"({"format": 1, "name": ["Scene"], "objects": []})", "at /name", "expected a string",
         "the file's own name of the wrong type"},
        {R"({"format": 1, "objects": [{"name": "Car", "components": [{"type": "RigidBody", "mass": 0}]}]})",
         "at /objects/0/components/0/mass",
         "RigidBody.mass: a body moved by forces needs a mass above 0 (got 0)", "a dynamic body of no mass"},
        {R"({"format": 1, "objects": [{"name": "Car", "components": [{"type": "RigidBody", "mass": -5}]}]})",
         "at /objects/0/components/0/mass", "(got -5)", "a dynamic body of negative mass"},
        {R"({"format": 1, "objects": [{"name": "Flat", "scale": [1, 0, 1]}]})", "at /objects/0/scale",
         "a scale of 0", "a zero scale"},
        {R"({"format": 1, "objects": [{"name": "Eye", "components": [{"type": "Camera", "nearClipPlane": 50, "farClipPlane": 10}]}]})",
         "at /objects/0/components/0/nearClipPlane",
         "the near plane (50) must lie in front of the camera and before the far plane (10)",
         "the near plane past the far plane"},
        {R"({"format": 1, "objects": [{"name": "Eye", "components": [{"type": "Camera", "nearClipPlane": 0}]}]})",
         "at /objects/0/components/0/nearClipPlane", "the near plane (0)", "a near plane at the eye"},
        {R"({"format": 1, "objects": [{"name": "Ramp", "components": [{"type": "MeshCollider",
             "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, 1, 7]}]}]})",
         "at /objects/0/components/0/triangles", "index 2 names vertex 7, but there are 3 vertices",
         "a triangle index past the vertices (a warning without the file, at the first physics step, "
         "before)"},
        {R"({"format": 1, "objects": [{"name": "Ramp", "components": [{"type": "MeshCollider",
             "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, -1, 2]}]}]})",
         "at /objects/0/components/0/triangles", "names vertex -1", "a negative triangle index"},
        {R"({"format": 1, "objects": [{"name": "Ramp", "components": [{"type": "MeshCollider",
             "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, 1]}]}]})",
         "at /objects/0/components/0/triangles", "holds 2 indices, not three a triangle", "half a triangle"},
    };
    // Every row gets its own engine, object list and error string, so the checks for emptiness
    // below speak of that row alone.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Engine e;
        std::vector<GameObject*> staged;
        std::string error;
        Json doc;
        // The name given here and to BuildObjects is the one the message must start with. A parse
        // failure ends the whole test, as there would be no document to build from.
        ASSERT_TRUE(ParseJsonText(r.text, "bad.json", doc, error)) << error;
        EXPECT_FALSE(BuildObjects(e, doc, "bad.json", nullptr, staged, error));
        // With a start position of 0, rfind can match only at index 0, which makes this a test of
        // how the message begins.
        EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(r.at), std::string::npos) << error;
        EXPECT_NE(error.find(r.piece), std::string::npos) << error;
        // A refusal must leave the caller no object pointers, even where the object's name is good
        // and the bad value sits in one of its components.
        EXPECT_TRUE(staged.empty());
        EXPECT_TRUE(e.objects().empty()) << "nothing of the file stays";
    }
}

TEST(FileValues, WhatTheRulesAllowStillLoadsAndCopiesAreNotHeldToThem) {
    // These values lie close to the refused ones. Mass 0 passes because isKinematic is true, and a
    // scale of -1 because only 0 is refused. The lone index 9 is neither a multiple of three
    // indices nor within a vertex list, yet it passes because sharedMesh names a mesh.
    const char* good = R"({"format": 1, "objects": [
        {"name": "Gate", "scale": [-1, 2, 0.5], "components": [{"type": "RigidBody", "mass": 0, "isKinematic": true}]},
        {"name": "Eye", "components": [{"type": "Camera", "nearClipPlane": 0.01, "farClipPlane": 5000}]},
        {"name": "Ramp", "components": [{"type": "MeshCollider", "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]],
                                         "triangles": [0, 1, 2]}]},
        {"name": "Crate", "components": [{"type": "MeshCollider", "sharedMesh": "cube", "triangles": [9]}]}]})";
    Engine e;
    Json doc;
    std::vector<GameObject*> staged;
    std::string error;
    ASSERT_TRUE(ParseJsonText(good, "good.json", doc, error)) << error;
    // Must hold before going on, since the staged objects are handed to Commit next.
    ASSERT_TRUE(BuildObjects(e, doc, "good.json", nullptr, staged, error))
        << "a mirroring scale, a kinematic body without mass, a named mesh that replaces the lists: "
        << error;
    e.Commit(staged);

    // The game may shrink an object to nothing or empty a body while it runs; a copy keeps that.
    GameObject* shrunk = e.CreateObject("Shrunk");
    // Set directly on the object, without passing through JSON: a zero scale and a zero mass, both
    // of which the test above sees refused when they come from a file.
    shrunk->transform().SetLocalScale({0, 0, 0});
    shrunk->AddComponent<RigidBody>()->mass = 0;
    GameObject* copy = e.Instantiate(*shrunk);
    // The copy is dereferenced below, so a null one has to end the test here.
    ASSERT_NE(copy, nullptr);
    // Exact comparison is sound, as 0 has an exact floating-point form and a copied value is not
    // recomputed.
    EXPECT_EQ(copy->transform().localScale().x, 0);
    EXPECT_EQ(copy->GetComponent<RigidBody>()->mass, 0);
}

} // namespace
} // namespace fr
