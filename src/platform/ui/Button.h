#pragma once
// A push button. A click calls `onClick` with the button's object name when code has set it;
// otherwise the IButtonHandler of `handler` (when set) or of the nearest object upwards from the
// button that carries one, e.g. a screen's controller on the canvas.
#include <functional>
#include <string>

#include "platform/ui/Selectable.h"

namespace fr {

class Button : public Selectable, public IPointerClickHandler {
  public:
    // settings
    Handle<GameObject> handler; ///< object whose IButtonHandler receives the clicks; empty: search upwards
    bool navigable = true;      ///< keys and controller can focus it; false for buttons of the driving view

    std::function<void(const std::string& buttonName)> onClick; ///< set by code; replaces the handler search

    /// Clicks the button as a pointer would (does nothing when not interactable).
    void Press();
    /// The component a click goes to when onClick is empty; null if none is found.
    IButtonHandler* FindHandler() const;

    void OnPointerClick(const PointerEventData& e) override;
};

} // namespace fr
