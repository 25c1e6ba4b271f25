#pragma once
// The root of an interface. Scales with the screen from a reference resolution without letterbox:
// the canvas takes the screen's aspect ratio, so widgets anchored to an edge stay at that edge.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace fr {

class Canvas : public Component {
  public:
    // settings
    Vec2 referenceResolution{1280, 720}; ///< canvas units of the screen the layout was made for
    float matchWidthOrHeight = 0.5f;     ///< 0 scales by width, 1 by height; between: log blend
    int sortingOrder = 0;                ///< higher canvases draw on top and get pointers first

    /// Screen pixels per canvas unit for a screen of `screen` pixels.
    static float ScaleFor(Vec2 screen, Vec2 reference, float match);
    float ScaleFor(Vec2 screen) const { return ScaleFor(screen, referenceResolution, matchWidthOrHeight); }

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace fr
