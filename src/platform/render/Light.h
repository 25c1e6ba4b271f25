#pragma once
// A directional light shining along its object's forward axis. The first enabled one lights the
// scene; others are ignored.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace fr {

class Light : public Component {
  public:
    Color color = Color::white();
    float intensity = 1; ///< multiplies the colour, >= 0

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace fr
