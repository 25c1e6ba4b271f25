#pragma once
// A prop (cone, barrel) that clears away a little while after the player's vehicle first comes
// within 25 m; driving away again does not save it.
#include "platform/core/Component.h"
#include "platform/core/Handle.h"

namespace fr {

class DestroyOnPlayerPassBy : public Component {
  public:
    Handle<GameObject> CarLAne; ///< the player's vehicle once found (looked up again if it goes)
    float DestroyTime = 2;      ///< setting: s of game time from the pass to the removal
    bool once = false;          ///< state: the removal is scheduled

    static constexpr float kPassDistance = 25; ///< m

    void Update() override;
};

} // namespace fr
