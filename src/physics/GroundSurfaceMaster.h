#pragma once
// The scene's list of ground-surface types, indexed by surface type and shared with every reader.
#include <vector>

#include "physics/GroundSurface.h"
#include "platform/core/Component.h"

namespace fr {

class Collider;

class GroundSurfaceMaster : public Component {
  public:
    std::vector<GroundSurface> surfaceTypes; ///< setting: the types, by index

    /// The list published by the last master to start (one copy for the program).
    static inline std::vector<GroundSurface> surfaceTypesStatic;

    /// The published type at `index`, or null when there is none.
    static const GroundSurface* Find(int index);
    /// Grip of a surface type on a collider: 2 x its material's dynamic friction when the type uses
    /// collider friction, else the type's friction. An unknown type takes the collider's material
    /// (1 without a collider).
    static float FrictionOf(int surfaceType, const Collider* col);

    /// Publishes early too, so instances that start before the master already see the list.
    void Awake() override;
    void Start() override;
};

} // namespace fr
