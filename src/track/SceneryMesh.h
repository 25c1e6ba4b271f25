#pragma once
// A faceted, vertex-coloured mesh assembled from simple solids (boxes, cones, prisms, rocks), for
// scenery drawn in one piece. Every triangle has its own vertices, so the shading stays flat.
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace fr {

class GameObject;
class Transform;
class Engine;
struct Material;

class SceneryMesh {
  public:
    /// A box of half extents `half` at `centre`, turned by `rot`.
    void Box(Vec3 centre, Vec3 half, const Quat& rot, Color c);
    /// An upright cone or pyramid with `sides` faces on a base at `base`.
    void Cone(Vec3 base, float radius, float height, int sides, Color c);
    /// An upright prism (a faceted cylinder) from `base` up.
    void Prism(Vec3 base, float radius, float height, int sides, Color c);
    /// A flat disc of `sides` facing up at `centre`.
    void Disc(Vec3 centre, float radius, int sides, Color c);
    /// A lumpy rock: an octahedron with its corners pushed in and out by `jitter` (0..1 each).
    void Rock(Vec3 centre, float size, const float jitter[6], Color c);

    bool empty() const { return verts_.empty(); }
    /// Draws the solids as a child of `parent` (world positions given); the material gets vertex colours on.
    GameObject* Make(Engine& e, const char* name, Transform* parent, const Material& look);

  private:
    void Tri(Vec3 a, Vec3 b, Vec3 c, Color col, Vec3 inside);
    std::vector<Vec3> verts_;
    std::vector<Color> colors_;
};

} // namespace fr
