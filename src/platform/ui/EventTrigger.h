#pragma once
// Pointer and drag events of a widget passed to functions that game code sets, e.g. a pedal's press
// and release bound to the touch controls: trigger->onPointerDown = [this](auto&) { SetAccel(); };
// The object takes part in drags only while a drag function is set.
#include <functional>

#include "platform/core/Component.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class EventTrigger : public Component,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IDragHandler {
  public:
    using Fn = std::function<void(const PointerEventData&)>;
    Fn onPointerDown, onPointerUp, onPointerClick, onBeginDrag, onDrag, onEndDrag;

    bool handlesDrag() const { return onBeginDrag || onDrag || onEndDrag; }

    void OnPointerDown(const PointerEventData& e) override { Call(onPointerDown, e); }
    void OnPointerUp(const PointerEventData& e) override { Call(onPointerUp, e); }
    void OnPointerClick(const PointerEventData& e) override { Call(onPointerClick, e); }
    void OnBeginDrag(const PointerEventData& e) override { Call(onBeginDrag, e); }
    void OnDrag(const PointerEventData& e) override { Call(onDrag, e); }
    void OnEndDrag(const PointerEventData& e) override { Call(onEndDrag, e); }

  private:
    static void Call(const Fn& f, const PointerEventData& e) {
        if (f) {
            Fn copy = f; // the function may replace itself
            copy(e);
        }
    }
};

} // namespace fr
