#pragma once
// Base of everything the interface draws and hit-tests: images, panels and texts.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Draw2D.h"

namespace fr {

/// What a graphic needs to emit its quads for one frame.
struct UiDrawContext {
    std::vector<Quad2D>* out = nullptr;
    Rect2D rect;           ///< the object's rect on screen, pixels
    bool clipped = false;  ///< inside a clipping scroll view
    Rect2D clip;           ///< pixels
    float scaleFactor = 1; ///< screen pixels per canvas unit
    Color tint;            ///< multiplies the colour (pressed and disabled buttons)
};

inline Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

class Graphic : public Component {
  public:
    // settings
    Color color = Color::white();
    bool raycastTarget = true; ///< takes pointer events (and hides what lies under it from them)

    virtual void Emit(const UiDrawContext& ctx) = 0;
};

} // namespace fr
