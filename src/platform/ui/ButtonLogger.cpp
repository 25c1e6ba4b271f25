/*
 * Counts a delivered click and stores its name before logging it.
 */
#include "platform/ui/ButtonLogger.h"

#include "platform/core/Log.h"

namespace fr {

void ButtonLogger::OnButtonClick(const std::string& buttonName) {
    ++clicks;
    lastButton = buttonName;
    Log("button", buttonName);
}

} // namespace fr
