#pragma once
// A screen handler for sandboxes and scripted runs: writes each click to the developer log as
// "button" followed by the button's name, and counts them.
#include <string>

#include "platform/core/Component.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class ButtonLogger : public Component, public IButtonHandler {
  public:
    // state
    int clicks = 0;         ///< clicks seen
    std::string lastButton; ///< name of the last button clicked

    void OnButtonClick(const std::string& buttonName) override;
};

} // namespace fr
