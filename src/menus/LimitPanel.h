#pragma once
// Keeps a scrolling panel between anchored x -500 and 10; y is left alone.
#include "platform/core/Component.h"
#include "platform/ui/RectTransform.h"

namespace fr {

class LimitPanel : public Component {
  public:
    // state
    Handle<RectTransform> recTransform; ///< the panel's own rect, taken at start

    static constexpr float kMinX = -500;
    static constexpr float kMaxX = 10;

    void Start() override { recTransform = GetComponent<RectTransform>(); }
    void Update() override;
};

} // namespace fr
