#pragma once
// Reuses tyre-mark strips: a strip that has faded is switched off and handed to the next wheel
// that starts one, so laying marks allocates nothing once a race has warmed up.
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Handle.h"

namespace fr {

class TireMark;

class TireMarkPool : public EngineSystem {
  public:
    explicit TireMarkPool(Engine& e) : engine_(e) {}

    /// A "Tire Mark" object (TireMark, MeshFilter with its own mesh, MeshRenderer) under `parent`.
    GameObject* Take(Transform* parent);
    /// A faded strip goes back (switched off, off its ground).
    void Release(GameObject* mark);
    /// Strips waiting for reuse.
    size_t freeCount() const { return free_.size(); }

    void SceneUnloading() override { free_.clear(); }

  private:
    Engine& engine_;
    std::vector<Handle<GameObject>> free_;
};

} // namespace fr
