#pragma once
// A finished tyre-mark strip: waits its fade time, fades out over about a second and goes back to
// the strip pool. A negative fade time keeps it for the rest of the scene.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace fr {

class TireMark : public Component {
  public:
    float fadeTime = -1;       ///< s before fading starts; < 0 never fades
    bool fading = false;       ///< state
    float alpha = 1;           ///< state: 1 opaque .. 0 gone
    MeshPtr mesh;              ///< the strip's mesh
    std::vector<Color> colors; ///< its vertex colours

    /// Back to the state of a strip just laid (strips are reused from the pool).
    void ResetMark();
    void Update() override;
};

} // namespace fr
