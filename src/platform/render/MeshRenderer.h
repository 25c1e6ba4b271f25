#pragma once
// Draws the object's MeshFilter mesh with a material; switched off with the component's enabled
// flag (or by deactivating the object).
#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace fr {

class MeshFilter;

class MeshRenderer : public Component {
  public:
    MaterialPtr sharedMaterial; ///< may be shared with other renderers (they batch together)

    /// The renderer's own material: on first call a copy of the shared one replaces it, so
    /// changes affect this renderer only (and it no longer batches with the others).
    Material* material() {
        if (!ownsMaterial_) {
            sharedMaterial = sharedMaterial ? sharedMaterial->Clone() : std::make_shared<Material>();
            ownsMaterial_ = true;
        }
        return sharedMaterial.get();
    }
    void SetSharedMaterial(MaterialPtr m) {
        sharedMaterial = std::move(m);
        ownsMaterial_ = false;
    }
    /// World-space bounds of the drawn mesh (empty at the object's position without a mesh).
    Bounds bounds() const;
    /// The object's MeshFilter, looked up once and kept while it lives; null without one.
    MeshFilter* meshFilter() const;

    void OnEnable() override;
    void OnDisable() override;

  private:
    bool ownsMaterial_ = false;
    mutable Handle<MeshFilter> filter_;
};

} // namespace fr
