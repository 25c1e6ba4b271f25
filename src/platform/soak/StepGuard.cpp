/*
 * Fits a box around the scene's static colliders, then tests the enabled rigid bodies against it
 * on every physics step. The fit waits for the first step after a scene load, because SceneLoaded
 * only clears a flag. Each check that fails goes through Fault, which feeds the count behind ok()
 * and the text of firstFault().
 */
#include "platform/soak/StepGuard.h"

#include <cmath>
#include <sstream>

#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

namespace fr {

void WorldBox::Add(Vec3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

namespace {

std::string Text(Vec3 v) {
    std::ostringstream os;
    os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return os.str();
}

} // namespace

WorldBox StepGuard::FitWorld() const {
    WorldBox box;
    for (Collider* c : engine_.FindObjectsOfType<Collider>()) {
        // Colliders that belong to a body can move, so they must not stretch the box their bodies
        // are tested against.
        if (!c->enabled() || c->isTrigger || c->attachedRigidbody()) continue;
        const ShapeDesc s = c->Describe();
        const Transform& t = c->transform();
        auto add = [&](Vec3 local) {
            const Vec3 p = t.TransformPoint(local);
            if (p.isFinite()) box.Add(p);
        };
        switch (s.kind) {
        case ShapeDesc::Kind::Box:
            // The three bits of k pick the corner's signs: k = 5 gives +x, -y, +z. Each corner is
            // transformed on its own, so a rotated box is still enclosed.
            for (int k = 0; k < 8; ++k)
                add(s.center + Vec3{(k & 1 ? 0.5f : -0.5f) * s.size.x, (k & 2 ? 0.5f : -0.5f) * s.size.y,
                                    (k & 4 ? 0.5f : -0.5f) * s.size.z});
            break;
        case ShapeDesc::Kind::Sphere:
        case ShapeDesc::Kind::Capsule: {
            // The cube of half side r holds a capsule along any axis: radius 0.5 and height 2 give
            // r = 1.
            const float r = std::max(s.radius, s.height * 0.5f);
            for (int k = 0; k < 8; ++k) add(s.center + Vec3{k & 1 ? r : -r, k & 2 ? r : -r, k & 4 ? r : -r});
            break;
        }
        case ShapeDesc::Kind::ConvexMesh:
        case ShapeDesc::Kind::TriangleMesh:
            if (s.vertices)
                for (const Vec3& v : *s.vertices) add(v);
            break;
        }
    }
    // Still inverted (1e30 > -1e30) when no finite point was added.
    if (box.empty()) {
        box.min = {-fallback, -fallback, -fallback};
        box.max = {fallback, fallback, fallback};
        return box;
    }
    box.min -= Vec3{sideMargin, sideMargin, sideMargin};
    box.max += Vec3{sideMargin, topMargin, sideMargin};
    return box;
}

void StepGuard::Fault(const std::string& object, const std::string& what) {
    // The count rises on every call, but only the first one builds the text.
    if (faults++ > 0) return;
    std::ostringstream os;
    os << "step " << engine_.time.stepCount << " (t = " << engine_.time.time << " s): " << object << ": "
       << what;
    firstFault_ = os.str();
}

void StepGuard::PhysicsStep(float) {
    if (fitToScene && !fitted_) {
        world = FitWorld();
        fitted_ = true;
    }
    ++steps;
    bodies = 0;
    for (RigidBody* b : engine_.FindObjectsOfType<RigidBody>()) {
        if (!b->enabled()) continue;
        ++bodies;
        ++bodySteps;
        const Vec3 p = b->position();
        const Vec3 v = b->velocity();
        const Vec3 w = b->angularVelocity();
        const std::string& name = b->gameObject().name;
        // The chain reports at most one fault per body and step. Finiteness comes first, since a
        // NaN position would also fail Contains and be reported as leaving the world.
        if (!p.isFinite()) {
            Fault(name, "position not finite " + Text(p));
        } else if (!b->rotation().isFinite()) {
            Fault(name, "rotation not finite");
        } else if (!v.isFinite()) {
            Fault(name, "velocity not finite " + Text(v));
        } else if (!w.isFinite()) {
            Fault(name, "angular velocity not finite " + Text(w));
        } else if (!world.Contains(p)) {
            Fault(name,
                  "left the world at " + Text(p) + ", world " + Text(world.min) + " to " + Text(world.max));
        } else {
            // Reached only by bodies that passed, so NaN never enters the maximum.
            maxSpeed = std::max(maxSpeed, v.magnitude());
        }
    }
}

} // namespace fr
