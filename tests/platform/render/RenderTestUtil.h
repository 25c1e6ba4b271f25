/*
 * Gives each test its own engine, builds a scene with the Add helpers, runs a frame and hands the
 * finished picture back as bytes. Draw refills pixels, width and height, and At and Pixel read
 * that buffer, so a Draw must come before them. Near then compares colours with a tolerance, as
 * rounding may differ between renderers.
 */
#pragma once
// An engine drawing offscreen (SDL offscreen driver, GLES 3 on Mesa) and helpers to build and
// look at small scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"

namespace fr::test {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// The tolerance is inclusive and counts for each channel on its own; alpha is not compared.
inline ::testing::AssertionResult Near(Rgba got, Rgba want, int tol) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ") +-" << tol;
}

// Adding 0.5 rounds to the nearest step, so 0.25 becomes 64. Nothing is clamped, so channels must
// lie in 0 to 1.
inline Rgba ToRgba(Color c) {
    return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f), 255};
}

class OffscreenScene : public ::testing::Test {
  protected:
    // A skip here returns from Open only. Called from SetUp it keeps the test body from running,
    // but a test that calls Open itself must check isOpen before going on.
    void Open(int w, int h) {
        render = &engine.GetSystem<RenderSystem>();
        WindowDef def;
        def.width = w, def.height = h, def.offscreen = true;
        if (!render->Open(def)) GTEST_SKIP() << "no offscreen GLES 3 context on this machine";
        // The picture is read after the frame has ended, so the renderer is told to keep it.
        render->SetKeepLastFrame(true);
    }
    void SetUp() override { Open(320, 180); }

    GameObject* AddCamera(Vec3 pos, Vec3 euler = {}, Color background = {0, 0, 0, 1}) {
        GameObject* o = engine.CreateObject("Camera");
        o->transform().SetPosition(pos);
        o->transform().SetEulerAngles(euler);
        auto* c = o->AddComponent<Camera>();
        c->backgroundColor = background;
        return o;
    }
    /// A light shining along +z (onto faces that look towards -z).
    Light* AddLight(Vec3 euler = {}) {
        GameObject* o = engine.CreateObject("Light");
        o->transform().SetEulerAngles(euler);
        return o->AddComponent<Light>();
    }
    GameObject* AddMesh(const char* name, MeshPtr mesh, MaterialPtr mat, Vec3 pos, Vec3 scale = Vec3::one()) {
        GameObject* o = engine.CreateObject(name);
        o->transform().SetPosition(pos);
        o->transform().SetLocalScale(scale);
        o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(mat));
        return o;
    }
    static MaterialPtr Solid(Color c, bool unlit = false, bool transparent = false) {
        auto m = std::make_shared<Material>();
        m->color = c;
        m->unlit = unlit;
        m->transparent = transparent;
        return m;
    }
    void Draw() {
        engine.Frame(1.0 / 60.0);
        // A failed read ends Draw but not the calling test.
        ASSERT_TRUE(render->ReadPixels(pixels, width, height));
    }
    /// The pixel at a fraction of the picture (0..1 from the top-left corner).
    Rgba At(float fx, float fy) const {
        // Fraction 1 would land one past the edge, such as 320 of 320, so it is held to the last
        // pixel. Negative fractions are not caught.
        int x = std::min(int(fx * width), width - 1), y = std::min(int(fy * height), height - 1);
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    Rgba Pixel(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    Engine engine;
    // Points to a system that belongs to engine, so it must not be used after engine is gone.
    RenderSystem* render = nullptr;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

} // namespace fr::test
