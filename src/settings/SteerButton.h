#pragma once
// An on-screen steering button: held, it steers the touch controls fully to its side; released,
// straight again (unless the other button is still held).
#include "platform/core/Component.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class SteerButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
  public:
    float direction = 1;  ///< setting: -1 steers left, 1 right
    int pointersDown = 0; ///< state: fingers holding it

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDisable() override;

  private:
    void Steer();
};

} // namespace fr
