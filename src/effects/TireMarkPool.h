#pragma once
// Reuses tyre-mark strips: a strip that has faded is switched off and handed to the next wheel
// that starts one. The pool is made in full on first use and never grows past it: when every strip
// is on the ground, the oldest finished one is taken up again, so marks allocate nothing and the
// scene's object count stays flat however long a race runs.
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Handle.h"

namespace fr {

class TireMarkPool : public EngineSystem {
  public:
    static constexpr int kStrips = 64; ///< strips in the pool (a few per wheel of a busy race)

    explicit TireMarkPool(Engine& e) : engine_(e) {}

    /// Makes the whole pool, each strip with room for `length` edges (the scene's tyre-mark length),
    /// unless made already. Called as the wheels start, so the first slide of a race allocates nothing.
    void Fill(int length);
    /// A "Tire Mark" object (TireMark, MeshFilter with its own mesh, MeshRenderer) under `parent`.
    GameObject* Take(Transform* parent);
    /// A strip is finished (it fades from now on): the first to be taken up again if the pool runs dry.
    void Finished(GameObject* mark);
    /// A faded strip goes back (switched off, off its ground).
    void Release(GameObject* mark);
    /// Strips waiting for reuse.
    size_t freeCount() const { return free_.size(); }

    void SceneUnloading() override;

  private:
    GameObject* Create();

    int length_ = 0; ///< edges a strip has room for

    Engine& engine_;
    bool filled_ = false;
    std::vector<Handle<GameObject>> free_;
    std::vector<Handle<GameObject>> finished_; ///< oldest first
};

} // namespace fr
