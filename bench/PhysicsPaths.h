#pragma once
// Benchmarks only: switches the physics back to the paths it took before the step costs were cut
// (fast bodies traced through the whole world, every body against every track mesh collider by
// collider, vehicles with several turned contact passes a step), so one run measures both. Goes
// once the comparison is recorded.
#include "platform/core/Engine.h"
#include "platform/physics/CompoundMeshAlgorithm.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/RigidBody.h"

inline void UseOldPhysicsPaths(fr::Engine& e, bool old) {
    e.GetSystem<fr::PhysicsWorld>().impl().oldTracing = old;
    fr::phys::CompoundMeshAlgorithm::alwaysFull = old;
    if (old)
        for (fr::RigidBody* b : e.FindObjectsOfType<fr::RigidBody>()) b->quickContacts = false;
}
