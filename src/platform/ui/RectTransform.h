#pragma once
// Where a UI object sits inside its parent's rectangle. Canvas units (1 unit = 1 pixel of the
// 1280 x 720 reference screen), origin at the bottom-left, y up; the object's Transform hierarchy
// is the UI hierarchy. Objects under a canvas without a RectTransform fill their parent.
//
//   anchors: fractions of the parent's rectangle, (0, 0) its bottom-left and (1, 1) its top-right.
//   size     = (anchorMax - anchorMin) * parent size + sizeDelta
//   pivot    = the point of this rectangle (fractions of its size) placed at
//              lerp(anchorMin point, anchorMax point, pivot) + anchoredPosition
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Draw2D.h"

namespace fr {

/// An axis-aligned rectangle in canvas units: (x, y) is its bottom-left corner.
struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + w, y + h}; }
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    bool operator==(const UiRect&) const = default;
};

class RectTransform : public Component {
  public:
    // settings
    Vec2 anchorMin{0.5f, 0.5f};  ///< fraction of the parent's rect, 0..1
    Vec2 anchorMax{0.5f, 0.5f};  ///< fraction of the parent's rect, 0..1
    Vec2 pivot{0.5f, 0.5f};      ///< fraction of this rect that anchoredPosition places
    Vec2 anchoredPosition{0, 0}; ///< canvas units from the anchor reference point to the pivot
    Vec2 sizeDelta{100, 100};    ///< canvas units added to the anchored span

    /// This object's rect inside a parent rect.
    UiRect ComputeRect(const UiRect& parent) const;

    /// Last layout: the rect in canvas units and on screen (pixels, origin top-left, y down).
    const UiRect& rect() const { return rect_; }
    const Rect2D& screenRect() const { return screenRect_; }
    Vec2 screenCenter() const {
        return {screenRect_.x + screenRect_.w * 0.5f, screenRect_.y + screenRect_.h * 0.5f};
    }

    /// Anchors, pivot and position in one call (for code that builds interfaces).
    void Set(Vec2 aMin, Vec2 aMax, Vec2 piv, Vec2 pos, Vec2 size) {
        anchorMin = aMin;
        anchorMax = aMax;
        pivot = piv;
        anchoredPosition = pos;
        sizeDelta = size;
    }

  private:
    friend class UiSystem;
    friend class ScrollRect;
    UiRect rect_;
    Rect2D screenRect_;
};

} // namespace fr
