#pragma once
// The mesh an object draws with its MeshRenderer.
#include "platform/core/Component.h"
#include "platform/render/Mesh.h"

namespace fr {

class MeshFilter : public Component {
  public:
    MeshPtr sharedMesh; ///< may be shared with other objects (built-ins always are)

    /// The object's own editable mesh: on first call a copy of the shared one replaces it, so
    /// edits (dents, tyre marks) change this object only. Null when there is no mesh.
    Mesh* mesh() {
        if (!sharedMesh) return nullptr;
        if (!ownsMesh_) {
            sharedMesh = sharedMesh->Clone();
            ownsMesh_ = true;
        }
        return sharedMesh.get();
    }
    /// Sets a mesh the object owns from now on (no copy is made on mesh()).
    void SetOwnMesh(MeshPtr m) {
        sharedMesh = std::move(m);
        ownsMesh_ = true;
    }

  private:
    bool ownsMesh_ = false;
};

} // namespace fr
