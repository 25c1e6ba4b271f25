// The renderer's lists of what draws follow the scene: after any change they hold exactly the
// enabled components on active, living objects, in the order a scene-wide lookup finds them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"

namespace fr::test {
namespace {

// Builds the expected list from the scene itself. Only the enabled flag is filtered here, so the
// comparison relies on FindObjectsOfType leaving out components on inactive objects.
template <typename T>
std::vector<T*> Scanned(Engine& e) {
    std::vector<T*> out;
    for (T* c : e.FindObjectsOfType<T>())
        if (c->enabled()) out.push_back(c);
    return out;
}

// Copied into a vector so that EXPECT_EQ compares the order as well as the members.
template <typename T>
std::vector<T*> Listed(const ComponentList<T>& list) {
    return {list.begin(), list.end()};
}

/// Four cubes in a row in front of a camera, a light and a smoke puff.
struct Row {
    const char* why;
    bool renderFirst; ///< the renderer exists before the objects (else it is made afterwards)
    // Runs between two frames and gets the four cubes in the order they were created.
    std::function<void(Engine&, std::vector<GameObject*>&)> change;
    int drawn; ///< mesh renderers drawn after the change
};

// A cube counts as drawn only with both parts: the filter supplies the mesh and the renderer draws
// it.
GameObject* Cube(Engine& e, float x, Transform* parent = nullptr) {
    GameObject* o = e.CreateObject("Cube", parent);
    o->transform().SetPosition({x, 0, 0});
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Find("cube");
    o->AddComponent<MeshRenderer>();
    return o;
}

TEST(Drawables, FollowEnablingActivationAndDestruction) {
    const Row rows[] = {
        {"nothing changed", true, [](Engine&, std::vector<GameObject*>&) {}, 4},
        {"a renderer made after the scene finds what was there", false,
         [](Engine&, std::vector<GameObject*>&) {}, 4},
        {"a disabled renderer leaves", true,
         [](Engine&, std::vector<GameObject*>& o) { o[1]->GetComponent<MeshRenderer>()->SetEnabled(false); },
         3},
        {"enabled again, it comes back at its place in the scene", true,
         [](Engine&, std::vector<GameObject*>& o) {
             // Switched back on in the opposite order, 2 before 0. A list that merely appended
             // would end as 1, 3, 2, 0 instead of 0, 1, 2, 3.
             o[0]->GetComponent<MeshRenderer>()->SetEnabled(false);
             o[2]->GetComponent<MeshRenderer>()->SetEnabled(false);
             o[2]->GetComponent<MeshRenderer>()->SetEnabled(true);
             o[0]->GetComponent<MeshRenderer>()->SetEnabled(true);
         },
         4},
        {"a deactivated parent takes its child's renderer along", true,
         [](Engine& e, std::vector<GameObject*>& o) {
             // The child makes five renderers; switching off its parent removes two of them, which
             // leaves three.
             Cube(e, 6, &o[3]->transform());
             o[3]->SetActive(false);
         },
         3},
        {"a reactivated parent brings both back", true,
         [](Engine& e, std::vector<GameObject*>& o) {
             // The parent goes off and on again with no frame in between, so both its renderer and
             // the child's must be back: 4 + 1 = 5.
             Cube(e, 6, &o[3]->transform());
             o[3]->SetActive(false);
             o[3]->SetActive(true);
         },
         5},
        {"a destroyed object leaves", true, [](Engine& e, std::vector<GameObject*>& o) { e.Destroy(o[0]); },
         3},
        {"a destroyed renderer leaves, its object stays", true,
         [](Engine& e, std::vector<GameObject*>& o) { e.Destroy(o[0]->GetComponent<MeshRenderer>()); }, 3},
        {"a destroyed mesh filter leaves nothing to draw", true,
         [](Engine& e, std::vector<GameObject*>& o) { e.Destroy(o[0]->GetComponent<MeshFilter>()); }, 3},
        {"a mesh filter added after its renderer is found", true,
         [](Engine& e, std::vector<GameObject*>&) {
             GameObject* late = e.CreateObject("Late");
             late->AddComponent<MeshRenderer>();
             // This frame meets a renderer that has no mesh filter yet. The filter added
             // afterwards must still be noticed, so a failed lookup may not be remembered for
             // good.
             e.Frame(1.0 / 60.0);
             late->AddComponent<MeshFilter>()->sharedMesh = Mesh::Find("cube");
         },
         5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Engine e;
        // GetSystem makes the system on first use. Called here, it watches the components arrive;
        // left until after the cubes are made, it has to collect those already present.
        if (row.renderFirst) e.GetSystem<RenderSystem>();
        GameObject* cam = e.CreateObject("Camera");
        cam->transform().SetPosition({0, 0, -20});
        cam->AddComponent<Camera>();
        e.CreateObject("Sun")->AddComponent<Light>();
        e.CreateObject("Smoke")->AddComponent<ParticleSystem>();
        std::vector<GameObject*> cubes;
        // The cubes stand at x = -3, -1, 1 and 3, all in view of the camera 20 units back, so the
        // drawn count is not reduced by what the camera misses.
        for (int i = 0; i < 4; ++i) cubes.push_back(Cube(e, float(i) * 2 - 3));
        auto& r = e.GetSystem<RenderSystem>();
        // One frame with the untouched scene fills the lists first, so the change is tested
        // against lists already in use; the next frame lets it take effect.
        e.Frame(1.0 / 60.0);
        row.change(e, cubes);
        e.Frame(1.0 / 60.0);
        EXPECT_EQ(Listed(r.drawables().renderers), Scanned<MeshRenderer>(e));
        EXPECT_EQ(Listed(r.drawables().cameras), Scanned<Camera>(e));
        EXPECT_EQ(Listed(r.drawables().lights), Scanned<Light>(e));
        EXPECT_EQ(Listed(r.drawables().particles), Scanned<ParticleSystem>(e));
        // Checked apart from the lists, because a listed renderer need not draw: with its mesh
        // filter destroyed it stays in the list, yet only three objects are drawn.
        EXPECT_EQ(r.stats().objects, row.drawn);
    }
}

// No frame runs between the steps, so Camera::main() must answer from the current state after each
// change, not from the last drawn frame.
TEST(Drawables, TheMainCameraIsTheDeepestEnabledOne) {
    Engine e;
    e.GetSystem<RenderSystem>();
    auto* low = e.CreateObject("Low")->AddComponent<Camera>();
    auto* high = e.CreateObject("High")->AddComponent<Camera>();
    high->depth = 1;
    EXPECT_EQ(Camera::main(), high);
    high->SetEnabled(false);
    EXPECT_EQ(Camera::main(), low) << "a disabled camera does not draw";
    high->SetEnabled(true);
    low->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), high);
    // Both cameras are now on inactive objects though still enabled; the answer must be null, not
    // the last camera found.
    high->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr) << "no camera left";
}

} // namespace
} // namespace fr::test
