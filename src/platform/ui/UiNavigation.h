#pragma once
// Keyboard and controller play of the interface: one button holds the focus (drawn with a ring),
// the arrows, Tab (Shift+Tab back) and the d-pad move it, Enter, Space and A press it, calling the
// same handler with the button's name as a click would. Only buttons a pointer could reach count:
// active, interactable, navigable and not covered by another widget at their centre.
//
// The focus appears when a key or the controller is the last device used and a button can take
// it, and goes when a pointer is pressed or the button leaves; the first button in scene order
// takes it first.
#include <vector>

#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/render/Draw2D.h"

namespace fr {

class Button;
class InputSystem;
class UiSystem;

/// A button laid out this frame, with its rect on screen (pixels).
struct NavTarget {
    Button* button;
    Rect2D rect;
};

class UiNavigation {
  public:
    /// Reads this frame's keys and controller buttons: moves the focus or presses the focused button.
    void Update(const std::vector<NavTarget>& targets, const UiSystem& ui, const InputSystem& input);
    /// The focused button, or null.
    Button* focused() const;
    /// Drops the focus (a new scene).
    void Clear();
    /// Drops the focus until a key or the controller is used again.
    void PointerPressed();

    /// The target nearest `from` in direction `dir` (screen pixels, y down), favouring ones in line
    /// with it; -1 if none lies that way.
    static int Nearest(const std::vector<Rect2D>& rects, int from, Vec2 dir);

  private:
    Handle<Button> focused_;
    bool pointed_ = false; ///< a pointer was pressed and the input has not yet latched it as the last device
    std::vector<NavTarget> reach_; ///< this frame's reachable targets (kept: a frame allocates nothing)
    std::vector<Rect2D> rects_;
};

} // namespace fr
