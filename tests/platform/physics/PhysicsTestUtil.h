/*
 * Gives physics tests a fresh engine per test and a short way to fill it. A test makes objects
 * with Box, Ground or MeshGround, advances them with Step, and reads the result from transforms,
 * bodies or a Recorder added to an object. FlatGrid supplies the triangles for MeshGround and also
 * serves tests that build a mesh or an engine of their own. The settings are shared between tests,
 * so the fixture's constructor resets them.
 */
#pragma once
// A small scene for each physics test: an engine, its world, and helpers to make bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace fr::test {

/// Writes every contact callback it hears as "Kind:otherObjectName" and keeps the collisions.
class Recorder : public Component {
  public:
    // Triggers and collisions share this list in the order they arrive; the vectors below hold
    // collisions only.
    std::vector<std::string> log;
    std::vector<Collision> enters, stays, exits;
    void OnTriggerEnter(Collider& c) override { log.push_back("TriggerEnter:" + c.gameObject().name); }
    void OnTriggerStay(Collider& c) override { log.push_back("TriggerStay:" + c.gameObject().name); }
    void OnTriggerExit(Collider& c) override { log.push_back("TriggerExit:" + c.gameObject().name); }
    void OnCollisionEnter(const Collision& c) override {
        log.push_back("CollisionEnter:" + c.gameObject->name);
        // Stored by value, since the reference is only lent for the callback.
        enters.push_back(c);
    }
    void OnCollisionStay(const Collision& c) override {
        log.push_back("CollisionStay:" + c.gameObject->name);
        stays.push_back(c);
    }
    void OnCollisionExit(const Collision& c) override {
        log.push_back("CollisionExit:" + c.gameObject->name);
        exits.push_back(c);
    }
    int Count(const std::string& entry) const {
        int n = 0;
        // Compares whole entries, so "CollisionEnter:Box" does not count "CollisionEnter:Box2".
        for (auto& l : log) n += l == entry;
        return n;
    }
};

/// A flat grid of cells x cells squares (two triangles each), `cell` metres wide, at height y,
/// starting at (x0, z0); faces point up.
inline void FlatGrid(int cells, float cell, float x0, float z0, float y, std::vector<Vec3>& verts,
                     std::vector<int>& tris) {
    verts.clear();
    tris.clear();
    // Makes (cells + 1)^2 vertices with z running fastest, the order that the index formula below
    // relies on.
    for (int i = 0; i <= cells; ++i)
        for (int k = 0; k <= cells; ++k) verts.push_back({x0 + float(i) * cell, y, z0 + float(k) * cell});
    // With 2 cells a row has 3 vertices, so at(1, 2) = 1 * 3 + 2 = 5.
    auto at = [&](int i, int k) { return i * (cells + 1) + k; };
    for (int i = 0; i < cells; ++i)
        for (int k = 0; k < cells; ++k) {
            // The winding goes from +z to +x, and z cross x is +y; swapping two indices would turn
            // the face down.
            tris.insert(tris.end(), {at(i, k), at(i, k + 1), at(i + 1, k)});
            tris.insert(tris.end(), {at(i + 1, k), at(i, k + 1), at(i + 1, k + 1)});
        }
}

class PhysicsTest : public ::testing::Test {
  protected:
    PhysicsTest() {
        PhysicsSettings::Get().Reset();
        engine.time.fixedDeltaTime = 0.02f;
    }

    /// A box of the given full size; mass 0 makes it static geometry.
    GameObject* Box(const std::string& name, Vec3 pos, Vec3 size, float mass = 1,
                    Transform* parent = nullptr) {
        GameObject* g = engine.CreateObject(name, parent);
        // Sets the world position, also when there is a parent.
        g->transform().SetPosition(pos);
        g->AddComponent<BoxCollider>()->size = size;
        // Without mass there is no RigidBody, so Body must not be called on such a box.
        if (mass > 0) g->AddComponent<RigidBody>()->mass = mass;
        return g;
    }
    // The centre at -0.5 puts the top at y = 0 for a height of 1; another height moves the top.
    GameObject* Ground(Vec3 size = {100, 1, 100}) { return Box("Ground", {0, -0.5f, 0}, size, 0); }
    GameObject* MeshGround(int cells, float cell, float y = 0) {
        GameObject* g = engine.CreateObject("MeshGround");
        std::vector<Vec3> v;
        std::vector<int> t;
        // Centres the grid on the origin: 20 cells of 2 m run from -20 to 20.
        float half = float(cells) * cell * 0.5f;
        FlatGrid(cells, cell, -half, -half, y, v, t);
        g->AddComponent<MeshCollider>()->SetMesh(std::move(v), std::move(t));
        return g;
    }
    void Step(int n = 1) {
        // Each frame is given exactly one fixed step of time.
        for (int i = 0; i < n; ++i) engine.Frame(engine.time.fixedDeltaTime);
    }
    static RigidBody& Body(GameObject* g) { return *g->GetComponent<RigidBody>(); }

    Engine engine;
    // Must stay declared after engine, because members are initialised in order of declaration.
    PhysicsWorld& world = engine.GetSystem<PhysicsWorld>();
};

} // namespace fr::test
