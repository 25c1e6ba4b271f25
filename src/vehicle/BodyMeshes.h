#pragma once
// The garage vehicles' low-poly models, built in code when the program starts and registered as
// named meshes for the templates: "<Model> Body" (a few thousand vertices, dense enough to dent
// smoothly), "<Model> Hull" (the same shape at a low density, for the convex body collider), and
// windows, lamps, panels, wheels and trim. Models are Hatchback, Coupe, Pickup, Offroader, Hover.
//
// Each body is a loft: cross-sections along z, each a superellipse whose width narrows above the
// belt line (the glasshouse), with wheel arches cut up from the sills and rounded ends.
#include <string>
#include <vector>

#include "platform/render/Mesh.h"

namespace fr {

class BodyMeshes {
  public:
    /// One cross-section key of a loft, metres in the vehicle's frame (x right, y up, z forward).
    struct Key {
        float z;         ///< position along the vehicle
        float bottom;    ///< underside height
        float top;       ///< roof (or bonnet) height
        float width;     ///< half width below the belt line
        float roofWidth; ///< half width at the top
        float belt;      ///< height where the glasshouse starts narrowing
    };
    struct Arch {
        float z, radius, top; ///< wheel position, arch radius and the arch's highest point
    };
    struct Loft {
        std::vector<Key> keys; ///< front to back or back to front; sorted when built
        std::vector<Arch> arches;
        float squareness = 0.35f; ///< superellipse power: 1 round, towards 0 boxy
        float endRound = 0.12f;   ///< m of rounding at each end

        /// The surface at z (clamped to the keys) and angle theta around the section (0 right, pi/2 top).
        Vec3 Surface(float z, float theta) const;
        /// Outward normal there.
        Vec3 Normal(float z, float theta) const;
        /// Angle on the right side (left with `left`) at which the surface reaches height fraction h (0..1).
        float ThetaAt(float h, bool left) const;
        float frontZ() const;
        float backZ() const;
        Key At(float z) const;
    };

    /// The loft as a closed mesh: `rings` sections along z, `around` points each, rounded ends.
    static MeshPtr BuildLoft(const Loft& l, int rings, int around);
    /// A patch of the surface (z0..z1, theta0..theta1) lifted `lift` m off it, centred on `centre`.
    static MeshPtr BuildPatch(const Loft& l, float z0, float z1, float theta0, float theta1, int nz, int nt,
                              float lift, Vec3 centre);
    /// A box with rounded edges, centred on the origin.
    static MeshPtr RoundedBox(Vec3 size, float radius, int segments = 4);
    /// A tyre of unit diameter and unit width about the y axis, with tread blocks.
    static MeshPtr Tyre(int treads = 20);
    /// A rim of unit diameter and unit width about the y axis, with spokes.
    static MeshPtr Rim(int spokes = 5);
    /// Tubes between consecutive point pairs, merged into one mesh.
    static MeshPtr Tubes(const std::vector<std::pair<Vec3, Vec3>>& segments, float radius, int sides = 8);

    /// Every model's meshes, registered by name (done once; kept for the program's life).
    static void RegisterAll();
};

} // namespace fr
