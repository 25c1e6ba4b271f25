#pragma once
// An on/off switch: a click flips `isOn`; its check mark graphic is shown only while on.
#include <functional>

#include "platform/ui/Selectable.h"

namespace fr {

class Toggle : public Selectable, public IPointerClickHandler {
  public:
    // settings
    bool isOn = true;
    Handle<Graphic> graphic; ///< the check mark, enabled while on

    std::function<void(bool)> onValueChanged; ///< called when a click or SetIsOn changes the state

    void SetIsOn(bool on);
    void OnPointerClick(const PointerEventData& e) override;
    /// Shows or hides the check mark to match isOn (run by the interface every layout).
    void UpdateVisuals();
};

} // namespace fr
