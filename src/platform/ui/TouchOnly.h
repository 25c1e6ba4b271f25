#pragma once
// Shows the children of its object only while the player plays by touch (the input system's touch
// mode): on-screen pedals on a phone, nothing over the picture on a desktop played with keys or a
// controller. The first touch brings them back. Children hidden while held let go of their press.
#include "platform/core/Component.h"

namespace fr {

class TouchOnly : public Component {
  public:
    // settings
    bool invert = false; ///< show the children only when NOT playing by touch (a keyboard hint)

    // state
    bool shown = true; ///< the children are shown

    void Start() override;
    void Update() override;

  private:
    bool Wanted() const;
    void Show(bool on, bool always);
};

} // namespace fr
