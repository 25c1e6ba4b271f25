#pragma once
// Pointer events of the interface and the interfaces that components implement to receive them.
// An event goes to the nearest object, from the widget under the pointer upwards, that carries an
// enabled component implementing the matching interface; every such component on that object gets it.
#include <cstdint>
#include <string>

#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class GameObject;

/// Pointer id of the mouse; touch fingers use their own ids.
inline constexpr int64_t kMousePointerId = -1;

struct PointerEventData {
    int64_t pointerId = kMousePointerId;
    Vec2 position;            ///< screen pixels, origin top-left, y down
    Vec2 delta;               ///< screen pixels moved since the previous event of this pointer
    Vec2 pressPosition;       ///< screen pixels where the pointer went down
    Vec2 canvasPosition;      ///< canvas units of the receiver's canvas, origin bottom-left, y up
    Vec2 canvasDelta;         ///< canvas units, y up
    float scaleFactor = 1;    ///< screen pixels per canvas unit
    Handle<GameObject> hit;   ///< topmost widget under the pointer; may be empty
    Handle<GameObject> press; ///< the object that received the pointer down
    bool dragging = false;    ///< a drag has begun for this pointer
};

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};

/// Sent to the object that received the pointer down, wherever the pointer is released.
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};

/// Down and up on the same object, without a drag taken over by another object in between.
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};

/// A drag begins once a pressed pointer has moved past the drag threshold (or at once, for widgets
/// that ask so); OnDrag follows every move, OnEndDrag comes with the release.
class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}
    /// False for widgets that follow the pointer from the first pixel (sliders, scrollbars).
    virtual bool UsesDragThreshold() const { return true; }
};

/// A screen's button handler: buttons below it (or naming it) call it with their own object name.
class IButtonHandler {
  public:
    virtual ~IButtonHandler() = default;
    virtual void OnButtonClick(const std::string& buttonName) = 0;
};

} // namespace fr
